// A test fixture with the simulated firmware active and a leak check at the
// end: every test built on it must leave the pool as it found it.
#pragma once

#include <gtest/gtest.h>

#include "host/firmware/sim_firmware.h"

class PoolTest : public ::testing::Test {
 protected:
  void SetUp() override { Firmware.Activate(); }

  void TearDown() override {
    EXPECT_EQ(Pool().LiveBlocks(), 0u) << "pool blocks leaked";
    EXPECT_EQ(Pool().LiveBytes(), 0u) << "pool bytes leaked";
    for (const auto &Error : Pool().Errors()) {
      ADD_FAILURE() << Error;
    }
  }

  sim::SimPool &Pool() { return Firmware.Pool(); }

  sim::SimFirmware Firmware;
};
