#include "host/firmware/sim_pool.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "host/firmware/service_handlers.h"
#include "host/firmware/sim_firmware.h"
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

std::string PointerText(const void *Pointer) {
  char Text[32];
  std::snprintf(Text, sizeof Text, "%p", Pointer);
  return Text;
}
}  // namespace

SimPool::~SimPool() {
  ReleaseAll();
  if (Space != nullptr) {
    munmap(Space, kApartSpaceSize);
  }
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
    Misuse.push_back("FreePool of " + PointerText(Buffer) + ", which is not a live pool block");
    return EFI_INVALID_PARAMETER;
  }
  const auto Kept = ApartPages.find(Buffer);
  if (Kept != ApartPages.end()) {
    const auto *Padding = static_cast<const unsigned char *>(Buffer) + Found->second;
    const auto *End =
        static_cast<const unsigned char *>(Kept->second.Start) + Kept->second.Length - PageSize();
    for (const unsigned char *Byte = Padding; Byte < End; Byte++) {
      if (*Byte != kFreshPoolPattern) {
        Misuse.push_back("pool block " + PointerText(Buffer) + " of " +
                         std::to_string(Found->second) + " bytes was written past its end");
        break;
      }
    }
  }
  ReleaseBlock(Buffer);
  Blocks.erase(Found);
  return EFI_SUCCESS;
}

unsigned char *SimPool::TakePages(size_t Length) {
  if (Space == nullptr) {
    // Inaccessible until a block takes its pages; reserved, not committed.
    void *Mapped = mmap(reinterpret_cast<void *>(kApartSpace), kApartSpaceSize, PROT_NONE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE, -1, 0);
    if (Mapped != MAP_FAILED && Mapped != reinterpret_cast<void *>(kApartSpace)) {
      munmap(Mapped, kApartSpaceSize);  // a kernel that takes the address as a hint only
      Mapped = MAP_FAILED;
    }
    if (Mapped == MAP_FAILED) {  // taken (another pool): elsewhere, same order inside
      Mapped = mmap(nullptr, kApartSpaceSize, PROT_NONE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    }
    if (Mapped == MAP_FAILED) {
      return nullptr;
    }
    Space = static_cast<unsigned char *>(Mapped);
    FreeRuns[Space] = kApartSpaceSize;
  }
  for (auto Run = FreeRuns.begin(); Run != FreeRuns.end(); ++Run) {
    if (Run->second < Length) {
      continue;
    }
    unsigned char *Start = Run->first;
    const size_t Left = Run->second - Length;
    FreeRuns.erase(Run);
    if (Left != 0) {
      FreeRuns[Start + Length] = Left;
    }
    return Start;
  }
  return nullptr;
}

void SimPool::GivePagesBack(unsigned char *Start, size_t Length) {
  // Inaccessible again, and fresh zero pages when taken next.
  if (mmap(Start, Length, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1,
           0) == MAP_FAILED) {
    mprotect(Start, Length, PROT_NONE);
  }
  auto Next = FreeRuns.lower_bound(Start);
  if (Next != FreeRuns.end() && Start + Length == Next->first) {
    Length += Next->second;
    Next = FreeRuns.erase(Next);
  }
  if (Next != FreeRuns.begin()) {
    auto Previous = std::prev(Next);
    if (Previous->first + Previous->second == Start) {
      Previous->second += Length;
      return;
    }
  }
  FreeRuns[Start] = Length;
}

void *SimPool::AllocateApart(size_t Size) {
  const size_t Page = PageSize();
  const size_t Held = RoundUp(Size == 0 ? 1 : Size, kApartAlignment);
  const size_t Length = RoundUp(Held, Page) + Page;
  unsigned char *Start = TakePages(Length);
  if (Start == nullptr) {
    return nullptr;
  }
  // The last page stays inaccessible: the guard.
  auto *Guard = Start + Length - Page;
  if (mprotect(Start, Length - Page, PROT_READ | PROT_WRITE) != 0) {
    GivePagesBack(Start, Length);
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
  GivePagesBack(static_cast<unsigned char *>(Kept->second.Start), Kept->second.Length);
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
