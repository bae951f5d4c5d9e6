// The boot services that work on the caller's memory alone: CopyMem, SetMem
// and CalculateCrc32, and Stall, which the simulation records instead of
// waiting.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "host/firmware/service_handlers.h"
#include "host/firmware/sim_firmware.h"

namespace sim {

namespace {

// CRC-32 of IEEE 802.3, as UEFI's tables use it: the polynomial 0x04C11DB7
// taken bit-reversed (0xEDB88320), a register preset to all ones, and the
// result inverted.
constexpr uint32_t kReversedPolynomial = 0xEDB88320;

constexpr std::array<uint32_t, 256> Crc32Table() {
  std::array<uint32_t, 256> Table{};
  for (uint32_t Byte = 0; Byte < Table.size(); Byte++) {
    uint32_t Remainder = Byte;
    for (int Bit = 0; Bit < 8; Bit++) {
      Remainder = (Remainder & 1) != 0 ? (Remainder >> 1) ^ kReversedPolynomial : Remainder >> 1;
    }
    Table[Byte] = Remainder;
  }
  return Table;
}

constexpr std::array<uint32_t, 256> kCrc32Table = Crc32Table();

uint32_t Crc32Of(const uint8_t *Data, size_t Size) {
  uint32_t Crc = 0xFFFFFFFF;
  for (size_t Index = 0; Index < Size; Index++) {
    Crc = (Crc >> 8) ^ kCrc32Table[(Crc ^ Data[Index]) & 0xFF];
  }
  return ~Crc;
}

}  // namespace

// --- Handlers -----------------------------------------------------------------

EFI_STATUS ServeStall(SimFirmware &Firmware, UINTN Microseconds) {
  Firmware.RecordStall(Microseconds);
  return EFI_SUCCESS;
}

EFI_STATUS ServeCalculateCrc32(SimFirmware &Firmware, VOID *Data, UINTN DataSize, UINT32 *Crc32) {
  if (Data == nullptr || Crc32 == nullptr || DataSize == 0) {
    Firmware.RecordError(RuleOwner::Uefi,
                         "CalculateCrc32 with a null Data or Crc32 pointer, or a zero DataSize");
    return EFI_INVALID_PARAMETER;
  }
  *Crc32 = Crc32Of(static_cast<const uint8_t *>(Data), DataSize);
  return EFI_SUCCESS;
}

// The buffers may overlap: the bytes land as if copied through a
// temporary. A null pointer has no bytes to give or take; the call is
// recorded and does nothing, rather than take the host down.
VOID ServeCopyMem(SimFirmware &Firmware, VOID *Destination, VOID *Source, UINTN Length) {
  if (Length == 0) {
    return;
  }
  if (Destination == nullptr || Source == nullptr) {
    Firmware.RecordError(RuleOwner::Uefi, "CopyMem of " + std::to_string(Length) +
                                              " byte(s) with a null Destination or Source");
    return;
  }
  std::memmove(Destination, Source, Length);
}

VOID ServeSetMem(SimFirmware &Firmware, VOID *Buffer, UINTN Size, UINT8 Value) {
  if (Size == 0) {
    return;
  }
  if (Buffer == nullptr) {
    Firmware.RecordError(RuleOwner::Uefi,
                         "SetMem of " + std::to_string(Size) + " byte(s) with a null Buffer");
    return;
  }
  std::memset(Buffer, Value, Size);
}

}  // namespace sim
