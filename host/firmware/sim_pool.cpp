#include "host/firmware/sim_pool.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/firmware/service_handlers.h"
#include "host/firmware/sim_firmware.h"
#include "host/pi/value_text.h"
#include "uefi/status.h"

namespace sim {

namespace {
// New blocks hold this pattern, so code that relies on fresh pool memory
// being zero shows up in tests.
constexpr unsigned char kFreshPoolPattern = 0xAF;

// Blocks kept apart start at this alignment, as the host's allocator gives.
constexpr size_t kApartAlignment = 16;

size_t PageSize() {
  return static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

size_t RoundUp(size_t Value, size_t Unit) {
  return (Value + Unit - 1) / Unit * Unit;
}

// UEFI's memory types run from 0 to EfiUnacceptedMemoryType (15); the
// values from 0x70000000 are reserved for OEMs and operating systems, and
// pool may be of those. Persistent and unaccepted memory hold no pool.
constexpr uint32_t kMaxMemoryType = 16;
constexpr uint32_t kPersistentMemory = 14;
constexpr uint32_t kUnacceptedMemory = 15;
constexpr uint32_t kOemReservedFirst = 0x70000000;

bool PoolTypeAllowed(uint32_t Type) {
  if (Type >= kMaxMemoryType && Type < kOemReservedFirst) {
    return false;
  }
  return Type != kPersistentMemory && Type != kUnacceptedMemory;
}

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
  if (!PoolTypeAllowed(Type)) {
    Misuse.Record(RuleOwner::Uefi, "AllocatePool with pool type " + pi::HexField(uint32_t{Type}) +
                                       ", which UEFI does not allow for pool");
    return EFI_INVALID_PARAMETER;
  }
  if (Type != EfiBootServicesData) {
    // This platform's drivers keep their pool in boot services data.
    Misuse.Record(RuleOwner::Platform, "AllocatePool with pool type " + std::to_string(Type));
  }
  if (FailAt != 0 && (Calls == FailAt || (FailPersistent && Calls > FailAt))) {
    Injected++;
    return EFI_OUT_OF_RESOURCES;
  }
  // malloc(0) may return null; a zero-size block still needs an identity.
  void *Block = Apart ? AllocateApart(Size) : std::malloc(Size == 0 ? 1 : Size);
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
    Misuse.Record(RuleOwner::Uefi,
                  "FreePool of " + PointerText(Buffer) + ", which is not a live pool block");
    return EFI_INVALID_PARAMETER;
  }
  const auto Kept = ApartPages.find(Buffer);
  if (Kept != ApartPages.end()) {
    const auto *Padding = static_cast<const unsigned char *>(Buffer) + Found->second;
    const auto *End =
        static_cast<const unsigned char *>(Kept->second.Start) + Kept->second.Length - PageSize();
    for (const unsigned char *Byte = Padding; Byte < End; Byte++) {
      if (*Byte != kFreshPoolPattern) {
        Misuse.Record(RuleOwner::Uefi, "pool block " + PointerText(Buffer) + " of " +
                                           std::to_string(Found->second) +
                                           " bytes was written past its end");
        break;
      }
    }
  }
  ReleaseBlock(Buffer);
  Blocks.erase(Found);
  return EFI_SUCCESS;
}

void *SimPool::AllocateApart(size_t Size) {
  const size_t Page = PageSize();
  const size_t Held = RoundUp(Size == 0 ? 1 : Size, kApartAlignment);
  const size_t Length = RoundUp(Held, Page) + Page;
  void *Start = mmap(nullptr, Length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (Start == MAP_FAILED) {
    return nullptr;
  }
  auto *Guard = static_cast<unsigned char *>(Start) + Length - Page;
  if (mprotect(Guard, Page, PROT_NONE) != 0) {
    munmap(Start, Length);
    return nullptr;
  }
  // The padding between the block's end and the guard page keeps the fresh
  // pattern, so a write into it shows when the block is freed.
  unsigned char *Block = Guard - Held;
  std::memset(Block, kFreshPoolPattern, Held);
  ApartPages[Block] = {Start, Length};
  return Block;
}

void SimPool::ReleaseBlock(const void *Block) {
  const auto Kept = ApartPages.find(Block);
  if (Kept == ApartPages.end()) {
    std::free(const_cast<void *>(Block));
    return;
  }
  munmap(Kept->second.Start, Kept->second.Length);
  ApartPages.erase(Kept);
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
    ReleaseBlock(Block);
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
