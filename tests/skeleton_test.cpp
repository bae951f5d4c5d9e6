/*
 * Allocates 16 bytes through the boot services table, checks the pool's live block and byte
 * counts, then makes the next allocation fail before freeing the first block.
 */
#include <gtest/gtest.h>

#include "pool_fixture.h"
#include "support/firmware_tables.h"
#include "uefi/status.h"

using SimPoolTest = PoolTest;

TEST_F(SimPoolTest, TracksBlocksAndFailsOnRequest) {
  VOID *Block = nullptr;
  ASSERT_EQ(gBootServices->AllocatePool(EfiBootServicesData, 16, &Block), 0u);
  EXPECT_EQ(Pool().LiveBlocks(), 1u);
  EXPECT_EQ(Pool().LiveBytes(), 16u);
  Pool().FailAllocation(1);
  VOID *Second = nullptr;
  EXPECT_TRUE(EFI_ERROR(gBootServices->AllocatePool(EfiBootServicesData, 8, &Second)));
  EXPECT_EQ(gBootServices->FreePool(Block), 0u);
}
