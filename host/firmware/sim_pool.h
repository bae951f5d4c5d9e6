// Simulated boot-services pool: tracks every live block so a test can prove
// that nothing leaked, and fails allocations on request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/firmware/misuse_log.h"
#include "uefi/base_types.h"
#include "uefi/memory.h"

namespace sim {

class SimPool {
 public:
  SimPool() = default;
  SimPool(const SimPool &) = delete;
  SimPool &operator=(const SimPool &) = delete;
  ~SimPool();

  // A loaded image's blocks lie apart from the host's heap, each at the end
  // of pages of its own and followed by a page no one may touch: an image
  // that writes past a block faults there (and the guard reports it) instead
  // of damaging the host; a write into a block's last padding bytes is found
  // when it is freed. The linked driver's blocks come from the host's
  // allocator, where the sanitizers watch them. Set before the first block.
  //
  // The pages come from a space of the pool's own, at a fixed address when
  // it is free, and each block takes the lowest free pages that hold it: the
  // same calls get the same addresses on every run, whatever the host did
  // before. The image's code takes paths that depend on how its addresses
  // compare (a copy's direction), so its instruction count stays put.
  void KeepBlocksApart() { Apart = true; }

  // For a tool that converts texts by the million: a freed block from the
  // host's allocator is kept for a later allocation of its size class
  // instead of going back to the allocator. Sanitizer builds never reuse a
  // block, so that a use after free still shows there. Set before the first
  // block.
  void ReuseFreedBlocks();

  // Where the space of the blocks kept apart is mapped when free.
  static constexpr uintptr_t kApartSpace = 0x20000000;
  static constexpr size_t kApartSpaceSize = size_t{1} << 30;

  EFI_STATUS Allocate(EFI_MEMORY_TYPE Type, UINTN Size, VOID **Buffer);
  EFI_STATUS Free(VOID *Buffer);

  // Fail the Nth allocation from now (1 = the next one). With Persistent,
  // that one and every later allocation fail. N = 0 disarms.
  void FailAllocation(uint64_t N, bool Persistent = false);

  size_t LiveBlocks() const { return Blocks.Count(); }
  size_t LiveBytes() const { return Bytes; }
  bool Owns(const void *Buffer) const { return Blocks.Find(Buffer) != nullptr; }
  size_t BlockSize(const void *Buffer) const;
  // Allocations attempted since construction (failed ones included), the
  // bytes they asked for, and those that FailAllocation made fail.
  uint64_t AllocationCalls() const { return Calls; }
  uint64_t BytesAsked() const { return Asked; }
  uint64_t InjectedFailures() const { return Injected; }
  // Misuse that firmware would not report: FreePool of a pointer that is not
  // a live block, or a pool type other than EfiBootServicesData. A type that
  // UEFI does not allow for pool is refused (EFI_INVALID_PARAMETER) and
  // recorded.
  const std::vector<std::string> &Errors() const { return Misuse.Messages(); }
  // Whose rule each of Errors() breaks, in the same order.
  const std::vector<RuleOwner> &ErrorOwners() const { return Misuse.Owners(); }

  // Releases every live block (what the driver handed over, for example).
  void ReleaseAll();

 private:
  // A live block: its size and, for a block kept apart, the pages that
  // hold it, its guard page included (else null).
  struct Block {
    const void *Start = nullptr;
    size_t Size = 0;
    void *Pages = nullptr;
    size_t PagesLength = 0;
  };

  // The live blocks by address: open addressing in one array, so that a
  // block's bookkeeping costs no allocation of its own (a converter makes
  // and frees thousands of blocks a second).
  class BlockTable {
   public:
    size_t Count() const { return Used; }
    const Block *Find(const void *Start) const;
    void Insert(const Block &Entry);
    // Removes the block, which must be live.
    void Erase(const Block *Entry);
    template <typename Visit>
    void ForEach(Visit &&Each) const {
      for (const Block &Slot : Slots) {
        if (Slot.Start != nullptr) {
          Each(Slot);
        }
      }
    }
    void Clear();

   private:
    size_t Home(const void *Start) const;
    void Grow();

    std::vector<Block> Slots;
    size_t Used = 0;
  };

  bool AllocateApart(size_t Size, Block &Entry);
  void *AllocateReused(size_t Size);
  // The size class of a block of Size bytes: Size rounded up to its bytes.
  static size_t ReuseClass(size_t Size) { return Size == 0 ? 0 : (Size - 1) / kReuseClassBytes; }
  void ReleaseBlock(const Block &Entry);
  // The lowest free run of Length bytes in the space, or null when none.
  unsigned char *TakePages(size_t Length);
  void GivePagesBack(unsigned char *Start, size_t Length);

  // Freed blocks kept for reuse, by size class (16 bytes each).
  static constexpr size_t kReuseClassBytes = 16;
  static constexpr size_t kReuseClasses = 256;
  static constexpr size_t kReusedPerClass = 64;
  std::vector<std::vector<void *>> Reusable;

  BlockTable Blocks;
  size_t Bytes = 0;
  // The space (mapped on the first block kept apart) and its free runs:
  // start to length, in address order, neighbours merged.
  unsigned char *Space = nullptr;
  std::map<unsigned char *, size_t> FreeRuns;
  bool Apart = false;
  MisuseLog Misuse;
  uint64_t Calls = 0;
  uint64_t Asked = 0;
  uint64_t Injected = 0;
  uint64_t FailAt = 0;
  bool FailPersistent = false;
};

}  // namespace sim
