#include "host/firmware/sim_pool.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "host/firmware/service_handlers.h"
#include "host/firmware/sim_firmware.h"
#include "host/pi/value_text.h"
#include "uefi/status.h"

// A use after free shows only in a block that is never handed out again.
#if defined(__SANITIZE_ADDRESS__)
#define QUENLAR_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define QUENLAR_SANITIZED 1
#endif
#endif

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

// Unit must not be zero. RoundUp(20, 16) gives 35 / 16 * 16 = 32; an exact multiple stays as it
// is.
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

// --- The table of live blocks ----------------------------------------------

size_t SimPool::BlockTable::Home(const void *Start) const {
  // Blocks are at least 16-byte aligned: the low bits say nothing.
  const auto Key = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(Start) >> 4);
  return static_cast<size_t>(Key * 0x9E3779B97F4A7C15ULL) & (Slots.size() - 1);
}

const SimPool::Block *SimPool::BlockTable::Find(const void *Start) const {
  if (Used == 0 || Start == nullptr) {
    return nullptr;
  }
  for (size_t At = Home(Start);; At = (At + 1) & (Slots.size() - 1)) {
    const Block &Slot = Slots[At];
    if (Slot.Start == Start) {
      return &Slot;
    }
    if (Slot.Start == nullptr) {
      return nullptr;
    }
  }
}

void SimPool::BlockTable::Insert(const Block &Entry) {
  // At most half full, so that a probe ends soon.
  if (2 * (Used + 1) > Slots.size()) {
    Grow();
  }
  size_t At = Home(Entry.Start);
  while (Slots[At].Start != nullptr) {
    At = (At + 1) & (Slots.size() - 1);
  }
  Slots[At] = Entry;
  Used++;
}

void SimPool::BlockTable::Erase(const Block *Entry) {
  // Each later block of the probe run moves back into the hole unless its
  // home lies after the hole, so that every block stays reachable from its
  // home without markers for removed ones.
  const size_t Mask = Slots.size() - 1;
  size_t Hole = static_cast<size_t>(Entry - Slots.data());
  for (size_t Next = (Hole + 1) & Mask; Slots[Next].Start != nullptr; Next = (Next + 1) & Mask) {
    const size_t Wanted = Home(Slots[Next].Start);
    if (((Next - Wanted) & Mask) >= ((Next - Hole) & Mask)) {
      Slots[Hole] = Slots[Next];
      Hole = Next;
    }
  }
  Slots[Hole] = Block{};
  Used--;
}

void SimPool::BlockTable::Grow() {
  std::vector<Block> Old(Slots.empty() ? 64 : 2 * Slots.size());
  Old.swap(Slots);
  Used = 0;
  for (const Block &Slot : Old) {
    if (Slot.Start != nullptr) {
      Insert(Slot);
    }
  }
}

void SimPool::BlockTable::Clear() {
  Slots.clear();
  Used = 0;
}

// --- The pool ---------------------------------------------------------------

SimPool::~SimPool() {
  ReleaseAll();
  for (std::vector<void *> &Kept : Reusable) {
    for (void *Start : Kept) {
      std::free(Start);
    }
  }
  if (Space != nullptr) {
    munmap(Space, kApartSpaceSize);
  }
}

void SimPool::ReuseFreedBlocks() {
#if !defined(QUENLAR_SANITIZED)
  Reusable.resize(kReuseClasses);
#endif
}

void *SimPool::AllocateReused(size_t Size) {
  const size_t Class = ReuseClass(Size);
  if (Class >= Reusable.size()) {
    return std::malloc(Size == 0 ? 1 : Size);
  }
  std::vector<void *> &Kept = Reusable[Class];
  if (Kept.empty()) {
    // Room for the largest size of the class, so that any of them can reuse it.
    return std::malloc((Class + 1) * kReuseClassBytes);
  }
  void *Start = Kept.back();
  Kept.pop_back();
  return Start;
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
  Block Entry;
  Entry.Size = Size;
  if (Apart) {
    if (!AllocateApart(Size, Entry)) {
      return EFI_OUT_OF_RESOURCES;
    }
  } else {
    // malloc(0) may return null; a zero-size block still needs an identity.
    Entry.Start = Reusable.empty() ? std::malloc(Size == 0 ? 1 : Size) : AllocateReused(Size);
    if (Entry.Start == nullptr) {
      return EFI_OUT_OF_RESOURCES;
    }
  }
  void *Start = const_cast<void *>(Entry.Start);
  std::memset(Start, kFreshPoolPattern, Size);
  Blocks.Insert(Entry);
  Bytes += Size;
  *Buffer = Start;
  return EFI_SUCCESS;
}

EFI_STATUS SimPool::Free(VOID *Buffer) {
  const Block *Found = Blocks.Find(Buffer);
  if (Found == nullptr) {
    Misuse.Record(RuleOwner::Uefi,
                  "FreePool of " + PointerText(Buffer) + ", which is not a live pool block");
    return EFI_INVALID_PARAMETER;
  }
  if (Found->Pages != nullptr) {
    const auto *Padding = static_cast<const unsigned char *>(Buffer) + Found->Size;
    const auto *End =
        static_cast<const unsigned char *>(Found->Pages) + Found->PagesLength - PageSize();
    for (const unsigned char *Byte = Padding; Byte < End; Byte++) {
      if (*Byte != kFreshPoolPattern) {
        Misuse.Record(RuleOwner::Uefi, "pool block " + PointerText(Buffer) + " of " +
                                           std::to_string(Found->Size) +
                                           " bytes was written past its end");
        break;
      }
    }
  }
  ReleaseBlock(*Found);
  Bytes -= Found->Size;
  Blocks.Erase(Found);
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

bool SimPool::AllocateApart(size_t Size, Block &Entry) {
  const size_t Page = PageSize();
  const size_t Held = RoundUp(Size == 0 ? 1 : Size, kApartAlignment);
  const size_t Length = RoundUp(Held, Page) + Page;
  unsigned char *Start = TakePages(Length);
  if (Start == nullptr) {
    return false;
  }
  // The last page stays inaccessible: the guard.
  auto *Guard = Start + Length - Page;
  if (mprotect(Start, Length - Page, PROT_READ | PROT_WRITE) != 0) {
    GivePagesBack(Start, Length);
    return false;
  }
  // The padding between the block's end and the guard page keeps the fresh
  // pattern, so a write into it shows when the block is freed.
  unsigned char *BlockStart = Guard - Held;
  std::memset(BlockStart, kFreshPoolPattern, Held);
  Entry.Start = BlockStart;
  Entry.Pages = Start;
  Entry.PagesLength = Length;
  return true;
}

void SimPool::ReleaseBlock(const Block &Entry) {
  if (Entry.Pages == nullptr) {
    const size_t Class = ReuseClass(Entry.Size);
    if (Class < Reusable.size() && Reusable[Class].size() < kReusedPerClass) {
      Reusable[Class].push_back(const_cast<void *>(Entry.Start));
    } else {
      std::free(const_cast<void *>(Entry.Start));
    }
    return;
  }
  GivePagesBack(static_cast<unsigned char *>(Entry.Pages), Entry.PagesLength);
}

void SimPool::FailAllocation(uint64_t N, bool Persistent) {
  // Allocate increments Calls before comparing, so after 5 calls N = 2 arms call 7.
  FailAt = N == 0 ? 0 : Calls + N;
  FailPersistent = Persistent;
}

size_t SimPool::BlockSize(const void *Buffer) const {
  const Block *Found = Blocks.Find(Buffer);
  return Found == nullptr ? 0 : Found->Size;
}

void SimPool::ReleaseAll() {
  Blocks.ForEach([this](const Block &Entry) { ReleaseBlock(Entry); });
  Blocks.Clear();
  Bytes = 0;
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
