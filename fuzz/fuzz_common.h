// Shared pieces of the fuzz targets: the simulated firmware that gives the
// firmware code its pool, the byte-to-text decoding, and checks that end the
// run with a message (libFuzzer records the input as a crash).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/firmware/sim_firmware.h"
#include "host/text/text_codec.h"
#include "support/device_path.h"
#include "support/firmware_tables.h"
#include "uefi/base_types.h"
#include "uefi/device_path.h"

namespace fuzz {

// The simulated firmware whose pool the firmware code uses, one for the
// whole run: its call log is bounded, so it lives through millions of inputs.
inline sim::SimFirmware *&CurrentFirmware() {
  static sim::SimFirmware *Instance = nullptr;
  return Instance;
}

inline void StartInput() {
  sim::SimFirmware *&Instance = CurrentFirmware();
  if (Instance == nullptr) {
    Instance = new sim::SimFirmware();
    Instance->Activate();
  }
}

inline sim::SimFirmware &Firmware() {
  return *CurrentFirmware();
}

inline sim::SimPool &Pool() {
  return Firmware().Pool();
}

[[noreturn]] inline void Fail(const char *File, int Line, const char *What,
                              const std::string &Detail) {
  std::fprintf(stderr, "%s:%d: property violated: %s\n", File, Line, What);
  if (!Detail.empty()) {
    std::fprintf(stderr, "  %s\n", Detail.c_str());
  }
  std::abort();
}

#define FUZZ_CHECK(Condition, Detail)                         \
  do {                                                        \
    if (!(Condition)) {                                       \
      ::fuzz::Fail(__FILE__, __LINE__, #Condition, (Detail)); \
    }                                                         \
  } while (0)

// Input bytes as UTF-16 code units, little-endian pairs (an odd last byte is
// dropped), cut at the first zero unit. The result holds exactly the text and
// its terminator, so a read past the terminator is a heap overflow.
inline std::vector<CHAR16> DecodeText(const uint8_t *Data, size_t Size) {
  std::vector<CHAR16> Text;
  Text.reserve(Size / 2 + 1);
  for (size_t Index = 0; Index + 1 < Size; Index += 2) {
    auto Unit = static_cast<CHAR16>(Data[Index] | (Data[Index + 1] << 8));
    if (Unit == 0) {
      break;
    }
    Text.push_back(Unit);
  }
  Text.push_back(0);
  Text.shrink_to_fit();
  return Text;
}

inline size_t NodeLength(const uint8_t *Node) {
  return static_cast<size_t>(Node[2] | (Node[3] << 8));
}

inline std::string Hex(const uint8_t *Bytes, size_t Size) {
  constexpr size_t kShown = 256;
  std::string Text = text::BytesToHex({Bytes, std::min(Size, kShown)});
  return Size > kShown ? Text + "..." : Text;
}

inline std::string Hex(const std::vector<uint8_t> &Bytes) {
  return Hex(Bytes.data(), Bytes.size());
}

// Bytes of a path up to and including its first end-of-entire-path node,
// walked by Length; only called on paths already found well formed.
inline std::vector<uint8_t> WalkedPath(const EFI_DEVICE_PATH_PROTOCOL *Path) {
  const auto *Start = reinterpret_cast<const uint8_t *>(Path);
  size_t Offset = 0;
  for (;;) {
    const uint8_t *Node = Start + Offset;
    size_t Length = NodeLength(Node);
    FUZZ_CHECK(Length >= 4, "node Length below 4 at offset " + std::to_string(Offset));
    Offset += Length;
    if (Node[0] == END_DEVICE_PATH_TYPE && Node[1] == END_ENTIRE_DEVICE_PATH_SUBTYPE) {
      return std::vector<uint8_t>(Start, Start + Offset);
    }
  }
}

// A path that a converter or toolkit operation returned: well formed, its
// measured size is what the Length walk finds, and its pool block holds
// exactly that many bytes.
inline std::vector<uint8_t> CheckReturnedPath(const EFI_DEVICE_PATH_PROTOCOL *Path) {
  FUZZ_CHECK(Pool().Owns(Path), "result is not a live pool block");
  FUZZ_CHECK(DevicePathIsWellFormed(Path), "result is not well formed");
  std::vector<uint8_t> Bytes = WalkedPath(Path);
  UINT64 Size = GetDevicePathSize(Path);
  FUZZ_CHECK(Size == Bytes.size(),
             "size " + std::to_string(Size) + ", walk " + std::to_string(Bytes.size()));
  FUZZ_CHECK(Pool().BlockSize(Path) == Size, "block of " + std::to_string(Pool().BlockSize(Path)) +
                                                 " bytes for a path of " + std::to_string(Size));
  return Bytes;
}

// The pool must be back to what it held before the input, with no misuse.
inline void CheckPoolClean(size_t BlocksBefore) {
  FUZZ_CHECK(Pool().LiveBlocks() == BlocksBefore,
             std::to_string(Pool().LiveBlocks() - BlocksBefore) + " pool blocks leaked");
  FUZZ_CHECK(Pool().Errors().empty(), Pool().Errors().front());
}

}  // namespace fuzz
