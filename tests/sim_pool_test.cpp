// The simulated pool: what every leak check in the suites rests on.
#include "host/firmware/sim_pool.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "fault_sweep.h"
#include "host/image/image_guard.h"
#include "support/firmware_tables.h"
#include "uefi/status.h"

namespace {

// A loaded image's blocks lie apart from the host's heap: a write past a
// block's end faults at once (the guard stops the image there) when it
// passes the block's padding, and a write into the padding is reported when
// the block is freed. Blocks stay aligned as the host's allocator aligns.
TEST(SimPoolTest, BlocksKeptApartFaultOrReportAWritePastTheirEnd) {
  sim::SimPool Pool;
  Pool.KeepBlocksApart();
  VOID *Block = nullptr;
  ASSERT_EQ(Pool.Allocate(EfiBootServicesData, 20, &Block), EFI_SUCCESS);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(Block) % 16, 0u);
  auto *Bytes = static_cast<volatile uint8_t *>(Block);
  EXPECT_EQ(Bytes[19], 0xAF);  // the fresh pattern, as from the host's allocator
  Bytes[19] = 0;               // its last byte is its own
  std::optional<sim::ImageStop> Stop = sim::ImageGuard::Run(0x1000, 0x1000, [&] {
    for (size_t Offset = 20; Offset < 4096; Offset++) {
      Bytes[Offset] = 0;
    }
  });
  ASSERT_TRUE(Stop);
  EXPECT_EQ(Stop->Signal, SIGSEGV);
  EXPECT_EQ(Stop->Access, reinterpret_cast<uintptr_t>(Block) + 32);  // past the padding
  EXPECT_EQ(Pool.Free(Block), EFI_SUCCESS);
  ASSERT_EQ(Pool.Errors().size(), 1u);
  EXPECT_NE(Pool.Errors()[0].find(" of 20 bytes was written past its end"), std::string::npos)
      << Pool.Errors()[0];

  ASSERT_EQ(Pool.Allocate(EfiBootServicesData, 32, &Block), EFI_SUCCESS);
  EXPECT_EQ(Pool.Free(Block), EFI_SUCCESS);  // untouched padding: no error
  EXPECT_EQ(Pool.Errors().size(), 1u);
  EXPECT_EQ(Pool.LiveBlocks(), 0u);
}

// Blocks kept apart take the lowest free pages of the pool's own space,
// which lies at the same address in every run: the same calls get the same
// addresses, whatever the host did before. Each block ends 16-byte rounded
// at the end of its pages, and one page more is its guard: 20 bytes take
// pages 0 and 1 and start 0x20 below page 1; 5,000 take pages 2 to 4; a
// freed run is taken again by the first block it holds; freed pages are
// inaccessible.
TEST(SimPoolTest, BlocksKeptApartTakeTheSameAddressesInEveryPool) {
  struct Step {
    bool Allocate;
    size_t Size;     // allocated
    size_t Index;    // freed: the block of that step
    uintptr_t Want;  // allocated: offset in the space
  };
  const Step Steps[] = {
      {true, 20, 0, 0x1000 - 0x20},    // pages 0-1
      {true, 5000, 0, 0x4000 - 5008},  // pages 2-4
      {false, 0, 0, 0},                // pages 0-1 free
      {true, 100, 0, 0x1000 - 112},    // pages 0-1 again
      {true, 4096, 0, 0x5000},         // pages 5-6: 0-1 are taken
      {false, 0, 1, 0},                // pages 2-4 free
      {true, 8000, 0, 0x4000 - 8000},  // pages 2-4 again, exactly
      {true, 0, 0, 0x8000 - 16},       // pages 7-8
  };
  for (int Run = 0; Run < 2; Run++) {
    SCOPED_TRACE(Run == 0 ? "first pool" : "second pool");
    sim::SimPool Pool;
    Pool.KeepBlocksApart();
    std::vector<VOID *> Blocks;
    for (size_t Index = 0; Index < std::size(Steps); Index++) {
      const Step &Entry = Steps[Index];
      VOID *Block = nullptr;
      if (Entry.Allocate) {
        ASSERT_EQ(Pool.Allocate(EfiBootServicesData, Entry.Size, &Block), EFI_SUCCESS);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(Block), sim::SimPool::kApartSpace + Entry.Want)
            << "step " << Index;
      } else {
        ASSERT_EQ(Pool.Free(Blocks[Entry.Index]), EFI_SUCCESS);
      }
      Blocks.push_back(Block);
    }
    auto *Freed = static_cast<volatile uint8_t *>(Blocks[6]);
    ASSERT_EQ(Pool.Free(Blocks[6]), EFI_SUCCESS);
    std::optional<sim::ImageStop> Stop =
        sim::ImageGuard::Run(0x1000, 0x1000, [&] { Freed[0] = 0; });
    ASSERT_TRUE(Stop) << "a freed block's pages are inaccessible";
    EXPECT_EQ(Stop->Access, reinterpret_cast<uintptr_t>(Freed));
    EXPECT_TRUE(Pool.Errors().empty());
  }
}

TEST(SimPoolTest, TracksLiveBlocksAndBytes) {
  sim::SimPool Pool;
  VOID *First = nullptr;
  VOID *Second = nullptr;
  ASSERT_EQ(Pool.Allocate(EfiBootServicesData, 16, &First), EFI_SUCCESS);
  ASSERT_EQ(Pool.Allocate(EfiBootServicesData, 0, &Second), EFI_SUCCESS);
  EXPECT_NE(First, Second);
  EXPECT_EQ(Pool.LiveBlocks(), 2u);
  EXPECT_EQ(Pool.LiveBytes(), 16u);
  EXPECT_EQ(Pool.BlockSize(First), 16u);
  EXPECT_EQ(Pool.Free(First), EFI_SUCCESS);
  EXPECT_EQ(Pool.Free(Second), EFI_SUCCESS);
  EXPECT_EQ(Pool.LiveBlocks(), 0u);
  EXPECT_TRUE(Pool.Errors().empty());
}

// Many blocks at once, freed in an order unlike the allocation order, with
// and without reuse of freed blocks: the pool knows each live block and its
// size, forgets each freed one, and hands every block out holding the fresh
// pattern, a reused one too.
TEST(SimPoolTest, KnowsEveryLiveBlockThroughManyAllocationsAndFrees) {
  for (bool Reuse : {false, true}) {
    sim::SimPool Pool;
    if (Reuse) {
      Pool.ReuseFreedBlocks();
    }
    constexpr size_t kBlocks = 300;  // past several growths of the pool's table
    std::vector<VOID *> Blocks(kBlocks, nullptr);
    size_t Bytes = 0;
    for (size_t Round = 0; Round < 2; Round++) {
      for (size_t Index = 0; Index < kBlocks; Index++) {
        const size_t Size = Index % 70;  // zero included, sizes of several classes
        ASSERT_EQ(Pool.Allocate(EfiBootServicesData, Size, &Blocks[Index]), EFI_SUCCESS);
        for (size_t Byte = 0; Byte < Size; Byte++) {
          ASSERT_EQ(static_cast<uint8_t *>(Blocks[Index])[Byte], 0xAF) << Index << " " << Byte;
        }
        std::memset(Blocks[Index], 0, Size);  // what the pattern of a reused block must undo
        Bytes += Size;
      }
      EXPECT_EQ(Pool.LiveBlocks(), kBlocks);
      EXPECT_EQ(Pool.LiveBytes(), Bytes);
      // Every 7th block in turn (7 and 300 have no common factor): each once.
      for (size_t Step = 0; Step < kBlocks; Step++) {
        const size_t Index = Step * 7 % kBlocks;
        ASSERT_TRUE(Pool.Owns(Blocks[Index])) << Index;
        ASSERT_EQ(Pool.BlockSize(Blocks[Index]), Index % 70) << Index;
        ASSERT_EQ(Pool.Free(Blocks[Index]), EFI_SUCCESS) << Index;
        EXPECT_FALSE(Pool.Owns(Blocks[Index])) << Index;
        Bytes -= Index % 70;
        EXPECT_EQ(Pool.LiveBlocks(), kBlocks - Step - 1);
        EXPECT_EQ(Pool.LiveBytes(), Bytes);
      }
    }
    EXPECT_TRUE(Pool.Errors().empty()) << "reuse " << Reuse;
  }
}

TEST(SimPoolTest, FreeOfAnUnknownPointerIsReportedNotIgnored) {
  sim::SimPool Pool;
  int NotPool = 0;
  EXPECT_EQ(Pool.Free(&NotPool), EFI_INVALID_PARAMETER);
  VOID *Block = nullptr;
  ASSERT_EQ(Pool.Allocate(EfiBootServicesData, 8, &Block), EFI_SUCCESS);
  ASSERT_EQ(Pool.Free(Block), EFI_SUCCESS);
  EXPECT_EQ(Pool.Free(Block), EFI_INVALID_PARAMETER);  // freed twice
  EXPECT_EQ(Pool.Errors().size(), 2u);
}

TEST(SimPoolTest, OtherPoolTypesAreReported) {
  sim::SimPool Pool;
  VOID *Block = nullptr;
  ASSERT_EQ(Pool.Allocate(EfiRuntimeServicesData, 8, &Block), EFI_SUCCESS);
  EXPECT_EQ(Pool.Errors().size(), 1u);
  Pool.Free(Block);
}

TEST(SimPoolTest, FailsTheNthAllocationOnceOrFromThenOn) {
  const struct {
    uint64_t N;
    bool Persistent;
    std::vector<bool> Succeeds;  // the next five allocations
  } Cases[] = {
      {1, false, {false, true, true, true, true}},
      {3, false, {true, true, false, true, true}},
      {3, true, {true, true, false, false, false}},
      {0, true, {true, true, true, true, true}},
  };
  for (const auto &Case : Cases) {
    sim::SimPool Pool;
    Pool.FailAllocation(Case.N, Case.Persistent);
    for (size_t Index = 0; Index < Case.Succeeds.size(); Index++) {
      VOID *Block = nullptr;
      EFI_STATUS Status = Pool.Allocate(EfiBootServicesData, 4, &Block);
      EXPECT_EQ(Status == EFI_SUCCESS, Case.Succeeds[Index])
          << "N " << Case.N << " allocation " << Index + 1;
      if (Status != EFI_SUCCESS) {
        EXPECT_EQ(Status, EFI_OUT_OF_RESOURCES);
      }
    }
    EXPECT_EQ(Pool.AllocationCalls(), Case.Succeeds.size());
  }
}

// The fault sweep over the pool: a run of three allocations, with each
// failing in turn, alone or with every later one, until a run in which none
// failed. N counts from the arming, not from the firmware's first call.
TEST(SimPoolTest, SweepFailsEachAllocationInTurnUntilNoneFails) {
  sim::SimFirmware Firmware;
  Firmware.Activate();
  auto Allocate = [] {
    VOID *Block = nullptr;
    EFI_STATUS Status = gBootServices->AllocatePool(EfiBootServicesData, 8, &Block);
    if (Status == EFI_SUCCESS) {
      gBootServices->FreePool(Block);
    }
    return Status;
  };
  Allocate();  // before the sweep: not counted in its N
  const struct {
    Persistence Kind;
    std::vector<std::vector<bool>> Succeeded;  // per run, each allocation
  } Cases[] = {
      {Persistence::Alone,
       {{false, true, true}, {true, false, true}, {true, true, false}, {true, true, true}}},
      {Persistence::FromThenOn,
       {{false, false, false}, {true, false, false}, {true, true, false}, {true, true, true}}},
  };
  for (const auto &Case : Cases) {
    std::vector<bool> Run;
    std::vector<std::vector<bool>> Runs;
    uint64_t Fired = SweepFaults(
        Firmware, FaultSite::Allocations(Case.Kind),
        [&] {
          Run.clear();
          for (int Index = 0; Index < 3; Index++) {
            Run.push_back(Allocate() == EFI_SUCCESS);
          }
        },
        [&](const InjectedFault &Fault, bool FiredNow) {
          EXPECT_EQ(FiredNow, Fault.N <= 3) << Describe(Fault);
          EXPECT_EQ(Firmware.Pool().LiveBlocks(), 0u) << Describe(Fault);
          Runs.push_back(Run);
        });
    EXPECT_EQ(Fired, 3u);
    EXPECT_EQ(Runs, Case.Succeeded);
  }
  // Disarmed after the sweep.
  EXPECT_EQ(Allocate(), EFI_SUCCESS);
}

// A run that makes no allocation ends the sweep at once: one run, checked,
// in which nothing fired.
TEST(SimPoolTest, SweepOfARunWithoutAllocationsFiresNone) {
  sim::SimFirmware Firmware;
  Firmware.Activate();
  std::vector<std::string> Checked;
  uint64_t Fired = SweepFaults(
      Firmware, FaultSite::Allocations(Persistence::FromThenOn), [] {},
      [&](const InjectedFault &Fault, bool FiredNow) {
        EXPECT_FALSE(FiredNow);
        Checked.push_back(Describe(Fault));
      });
  EXPECT_EQ(Fired, 0u);
  EXPECT_EQ(Checked, std::vector<std::string>{"allocation 1 and every later one failing"});
}

}  // namespace
