// The simulated pool: what every leak check in the suites rests on.
#include "host/firmware/sim_pool.h"

#include <gtest/gtest.h>

#include "uefi/status.h"

namespace {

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

}  // namespace
