// Simulated boot-services pool: tracks every live block so a test can prove
// that nothing leaked, and fails allocations on request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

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

  // Where the space of the blocks kept apart is mapped when free.
  static constexpr uintptr_t kApartSpace = 0x20000000;
  static constexpr size_t kApartSpaceSize = size_t{1} << 30;

  EFI_STATUS Allocate(EFI_MEMORY_TYPE Type, UINTN Size, VOID **Buffer);
  EFI_STATUS Free(VOID *Buffer);

  // Fail the Nth allocation from now (1 = the next one). With Persistent,
  // that one and every later allocation fail. N = 0 disarms.
  void FailAllocation(uint64_t N, bool Persistent = false);

  size_t LiveBlocks() const { return Blocks.size(); }
  size_t LiveBytes() const;
  bool Owns(const void *Buffer) const { return Blocks.count(Buffer) != 0; }
  size_t BlockSize(const void *Buffer) const;
  // Allocations attempted since construction (failed ones included), the
  // bytes they asked for, and those that FailAllocation made fail.
  uint64_t AllocationCalls() const { return Calls; }
  uint64_t BytesAsked() const { return Asked; }
  uint64_t InjectedFailures() const { return Injected; }
  // Misuse that firmware would not report: FreePool of a pointer that is not
  // a live block, or a pool type other than EfiBootServicesData.
  const std::vector<std::string> &Errors() const { return Misuse; }

  // Releases every live block (what the driver handed over, for example).
  void ReleaseAll();

 private:
  // The pages that hold a block kept apart, its guard page included.
  struct Pages {
    void *Start;
    size_t Length;
  };
  void *AllocateApart(size_t Size);
  void ReleaseBlock(const void *Block);
  // The lowest free run of Length bytes in the space, or null when none.
  unsigned char *TakePages(size_t Length);
  void GivePagesBack(unsigned char *Start, size_t Length);

  std::map<const void *, size_t> Blocks;
  std::map<const void *, Pages> ApartPages;
  // The space (mapped on the first block kept apart) and its free runs:
  // start to length, in address order, neighbours merged.
  unsigned char *Space = nullptr;
  std::map<unsigned char *, size_t> FreeRuns;
  bool Apart = false;
  std::vector<std::string> Misuse;
  uint64_t Calls = 0;
  uint64_t Asked = 0;
  uint64_t Injected = 0;
  uint64_t FailAt = 0;
  bool FailPersistent = false;
};

}  // namespace sim
