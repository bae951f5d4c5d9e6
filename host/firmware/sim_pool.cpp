#include "host/firmware/sim_pool.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/firmware/service_handlers.h"
#include "host/firmware/sim_firmware.h"
#include "uefi/status.h"

namespace sim {

namespace {
// New blocks hold this pattern, so code that relies on fresh pool memory
// being zero shows up in tests.
constexpr unsigned char kFreshPoolPattern = 0xAF;

std::string PointerText(const void *Pointer) {
  char Text[32];
  std::snprintf(Text, sizeof Text, "%p", Pointer);
  return Text;
}
}  // namespace

SimPool::~SimPool() {
  ReleaseAll();
}

EFI_STATUS SimPool::Allocate(EFI_MEMORY_TYPE Type, UINTN Size, VOID **Buffer) {
  Calls++;
  Asked += Size;
  if (Buffer == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (Type != EfiBootServicesData) {
    Misuse.push_back("AllocatePool with pool type " + std::to_string(Type));
  }
  if (FailAt != 0 && (Calls == FailAt || (FailPersistent && Calls > FailAt))) {
    Injected++;
    return EFI_OUT_OF_RESOURCES;
  }
  // malloc(0) may return null; a zero-size block still needs an identity.
  void *Block = std::malloc(Size == 0 ? 1 : Size);
  if (Block == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  std::memset(Block, kFreshPoolPattern, Size);
  Blocks[Block] = Size;
  *Buffer = Block;
  return EFI_SUCCESS;
}

EFI_STATUS SimPool::Free(VOID *Buffer) {
  auto Found = Blocks.find(Buffer);
  if (Found == Blocks.end()) {
    Misuse.push_back("FreePool of " + PointerText(Buffer) + ", which is not a live pool block");
    return EFI_INVALID_PARAMETER;
  }
  std::free(Buffer);
  Blocks.erase(Found);
  return EFI_SUCCESS;
}

void SimPool::FailAllocation(uint64_t N, bool Persistent) {
  FailAt = N == 0 ? 0 : Calls + N;
  FailPersistent = Persistent;
}

size_t SimPool::LiveBytes() const {
  size_t Total = 0;
  for (const auto &[Block, Size] : Blocks) {
    Total += Size;
  }
  return Total;
}

size_t SimPool::BlockSize(const void *Buffer) const {
  auto Found = Blocks.find(Buffer);
  return Found == Blocks.end() ? 0 : Found->second;
}

void SimPool::ReleaseAll() {
  for (const auto &[Block, Size] : Blocks) {
    std::free(const_cast<void *>(Block));
  }
  Blocks.clear();
}

// --- Handlers -----------------------------------------------------------------

EFI_STATUS ServeAllocatePool(SimFirmware &Firmware, EFI_MEMORY_TYPE Type, UINTN Size,
                             VOID **Buffer) {
  return Firmware.Pool().Allocate(Type, Size, Buffer);
}

EFI_STATUS ServeFreePool(SimFirmware &Firmware, VOID *Buffer) {
  return Firmware.Pool().Free(Buffer);
}

}  // namespace sim
