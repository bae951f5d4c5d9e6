/*
 * Checks the device path primitives: the Length accessors, the well-formedness and size walk, node
 * creation and the two append operations. Paths are spelled as hex text and joined from a few
 * sample nodes. Inputs for the appends mostly go through the fixture into pool blocks, and results
 * are taken out as bytes and released at once. What remains at the end must be exactly the inputs,
 * unchanged, which the fixture verifies before it frees them and runs the pool's leak check.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fault_sweep.h"
#include "pool_fixture.h"
#include "support/device_path.h"
#include "support/memory.h"
#include "test_bytes.h"

namespace {

// These are hex texts, not bytes, so that Join can build both whole paths and test names from
// them.
const char *const kEnd = "7F FF 04 00";
const char *const kSixByteNode = "01 01 06 00 AA BB";
const char *const kEightByteNode = "03 05 08 00 11 22 33 44";
const char *const kInstanceEnd = "7F 01 04 00";

// Leaves a blank after the last part as well, which HexBytes skips as a separator.
std::string Join(std::initializer_list<const char *> Parts) {
  std::string Text;
  for (const char *Part : Parts) {
    Text += Part;
    Text += ' ';
  }
  return Text;
}

// Only a view: Bytes must outlive each use of the pointer. A temporary lasts until the end of the
// full expression, which is enough for a single call.
const EFI_DEVICE_PATH_PROTOCOL *AsPath(const ByteVector &Bytes) {
  return reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Bytes.data());
}

// Inputs live in pool buffers of their own, so a test sees whether an
// operation released or changed them; the fixture releases them before the
// leak check.
class DevicePathTest : public PoolTest {
 protected:
  // Ownership is checked before the contents, and both before the block is freed. The base class
  // must come last, since its leak check would otherwise count the inputs themselves.
  void TearDown() override {
    for (size_t Index = 0; Index < Inputs.size(); Index++) {
      EXPECT_TRUE(Pool().Owns(Inputs[Index])) << "input " << Index << " was released";
      EXPECT_EQ(BytesAt(Inputs[Index], InputBytes[Index].size()), InputBytes[Index])
          << "input " << Index << " was changed";
      PoolFree(Inputs[Index]);
    }
    PoolTest::TearDown();
  }

  // Keeps the bytes beside the buffer under the same index, so TearDown can tell whether an
  // operation wrote to its input.
  const EFI_DEVICE_PATH_PROTOCOL *Input(const std::string &Hex) {
    ByteVector Bytes = HexBytes(Hex);
    VOID *Buffer = PoolAllocCopy(Bytes.size(), Bytes.data());
    EXPECT_NE(Buffer, nullptr);
    Inputs.push_back(Buffer);
    InputBytes.push_back(Bytes);
    return static_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Buffer);
  }

  // The bytes of a result, which must fill its pool block exactly; releases it.
  ByteVector Take(EFI_DEVICE_PATH_PROTOCOL *Result) {
    if (Result == nullptr) {
      return {};
    }
    EXPECT_TRUE(Pool().Owns(Result));
    // Reads the whole block, not just the path, so that the comparison with the walked path
    // catches an allocation with spare bytes at its end.
    ByteVector Bytes = BytesAt(Result, Pool().BlockSize(Result));
    EXPECT_EQ(Bytes, PathBytes(Result)) << "result block larger than its path";
    PoolFree(Result);
    return Bytes;
  }

  // The two vectors run in parallel: Input adds one entry to each.
  std::vector<VOID *> Inputs;
  std::vector<ByteVector> InputBytes;
};

// The node starts one byte into the buffer, so its Length field lies at an odd offset, in bytes 3
// and 4. Setting 0x1234 must store 34 12 there and leave the type bytes before it and the 05
// behind it alone.
TEST_F(DevicePathTest, EndNodeAndLengthAccessors) {
  EXPECT_EQ(NodeBytes(&kEndEntireDevicePath), HexBytes(kEnd));
  ByteVector Bytes = HexBytes("00 01 02 03 04 05");
  auto *Node = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Bytes.data() + 1);
  SetDevicePathNodeLength(Node, 0x1234);
  EXPECT_EQ(Bytes, HexBytes("00 01 02 34 12 05"));
  EXPECT_EQ(DevicePathNodeLength(Node), 0x1234);
}

// The size counts each node's Length and the end node: two instances give 6 + 4 + 8 + 4 = 22. Zero
// can stand for a refusal because even the empty path takes 4 bytes. A file path node must end in
// two zero bytes. In the five-byte one, these are the high byte of Length and its single data
// byte, so it passes, while the header-only node ends in 04 00 and is refused.
TEST_F(DevicePathTest, WellFormednessAndSize) {
  struct Case {
    const char *Name;
    std::string Bytes;
    UINT64 Size;  // 0: not well formed
  };
  const Case Cases[] = {
      {"empty path", kEnd, 4},
      {"one node", Join({kSixByteNode, kEnd}), 10},
      {"two instances", Join({kSixByteNode, kInstanceEnd, kEightByteNode, kEnd}), 22},
      {"bytes after the end are not counted", Join({kEnd, kSixByteNode}), 4},
      {"end-of-instance walked by its Length", Join({"7F 01 06 00 00 00", kEnd}), 10},
      {"terminated file path", Join({"04 04 08 00 41 00 00 00", kEnd}), 12},
      {"file path of an empty name", Join({"04 04 06 00 00 00", kEnd}), 10},
      {"file path of five bytes ending in zeros", Join({"04 04 05 00 00", kEnd}), 9},
      {"other media node needs no terminator", Join({"04 01 06 00 41 00", kEnd}), 10},
      {"unterminated file path", Join({"04 04 08 00 41 00 42 00", kEnd}), 0},
      {"file path odd last byte", Join({"04 04 08 00 41 00 00 42", kEnd}), 0},
      {"file path of header only", Join({"04 04 04 00", kEnd}), 0},
      {"end node of Length 5", "7F FF 05 00 00", 0},
      {"end node of Length 3", "7F FF 03 00", 0},
      {"node of Length 3", Join({"01 01 03 00", kEnd}), 0},
      {"node of Length 0", Join({"01 01 00 00", kEnd}), 0},
  };
  for (const Case &C : Cases) {
    SCOPED_TRACE(C.Name);
    ByteVector Bytes = HexBytes(C.Bytes);
    EXPECT_EQ(DevicePathIsWellFormed(AsPath(Bytes)), C.Size != 0 ? TRUE : FALSE);
    EXPECT_EQ(GetDevicePathSize(AsPath(Bytes)), C.Size);
    // Both queries must leave the path as it was.
    EXPECT_EQ(Bytes, HexBytes(C.Bytes));
  }
  EXPECT_FALSE(DevicePathIsWellFormed(nullptr));
  EXPECT_EQ(GetDevicePathSize(nullptr), 0u);
}

// A node can't be shorter than its 4-byte header, and such a request must be turned down before
// the pool is asked.
TEST_F(DevicePathTest, CreateDeviceNode) {
  uint64_t CallsBefore = Pool().AllocationCalls();
  EXPECT_EQ(CreateDeviceNode(3, 1, 3), nullptr);
  EXPECT_EQ(CreateDeviceNode(3, 1, 0), nullptr);
  EXPECT_EQ(Pool().AllocationCalls(), CallsBefore) << "a short node must not allocate";

  // The block is exactly the requested size, and everything behind the header is zero.
  EFI_DEVICE_PATH_PROTOCOL *Node = CreateDeviceNode(3, 1, 8);
  ASSERT_NE(Node, nullptr);
  EXPECT_EQ(Pool().BlockSize(Node), 8u);
  EXPECT_EQ(NodeBytes(Node), HexBytes("03 01 08 00 00 00 00 00"));
  PoolFree(Node);

  Node = CreateDeviceNode(0x7F, 0xFF, 4);
  ASSERT_NE(Node, nullptr);
  EXPECT_EQ(NodeBytes(Node), HexBytes(kEnd));
  PoolFree(Node);

  // 0xFFFF is the largest value the 16-bit Length can hold; all 65531 bytes behind the header must
  // be zero.
  Node = CreateDeviceNode(4, 4, 0xFFFF);
  ASSERT_NE(Node, nullptr);
  ByteVector Bytes = NodeBytes(Node);
  EXPECT_EQ(Bytes.size(), 0xFFFFu);
  EXPECT_EQ(ByteVector(Bytes.begin() + 4, Bytes.end()), ByteVector(0xFFFF - 4, 0));
  PoolFree(Node);

  Pool().FailAllocation(1);
  EXPECT_EQ(CreateDeviceNode(3, 1, 8), nullptr);
}

// A null path counts as the empty one, so even two nulls give a new path with just an end node.
// The first path's end node is dropped, so 10 and 12 bytes join to 18, not 22.
TEST_F(DevicePathTest, AppendDevicePathJoinsBeforeTheEndNode) {
  EXPECT_EQ(Take(AppendDevicePath(nullptr, nullptr)), HexBytes(kEnd));

  const auto *First = Input(Join({kSixByteNode, kEnd}));
  const auto *Second = Input(Join({kEightByteNode, kEnd}));
  const auto *Empty = Input(kEnd);
  EXPECT_EQ(Take(AppendDevicePath(First, Second)),
            HexBytes(Join({kSixByteNode, kEightByteNode, kEnd})));
  EXPECT_EQ(Take(AppendDevicePath(nullptr, Second)), HexBytes(Join({kEightByteNode, kEnd})));
  EXPECT_EQ(Take(AppendDevicePath(First, nullptr)), HexBytes(Join({kSixByteNode, kEnd})));
  EXPECT_EQ(Take(AppendDevicePath(Empty, Second)), HexBytes(Join({kEightByteNode, kEnd})));
  EXPECT_EQ(Take(AppendDevicePath(First, Empty)), HexBytes(Join({kSixByteNode, kEnd})));
  EXPECT_EQ(Take(AppendDevicePath(Empty, Empty)), HexBytes(kEnd));
}

// Only the first path's final end node goes. Its last instance and the second path's first one
// therefore merge into a single instance, and the inner instance ends stay in place.
TEST_F(DevicePathTest, AppendDevicePathKeepsInstanceEnds) {
  const auto *First = Input(Join({kSixByteNode, kInstanceEnd, kSixByteNode, kEnd}));
  const auto *Second = Input(Join({kEightByteNode, kInstanceEnd, kEightByteNode, kEnd}));
  EXPECT_EQ(Take(AppendDevicePath(First, Second)),
            HexBytes(Join({kSixByteNode, kInstanceEnd, kSixByteNode, kEightByteNode, kInstanceEnd,
                           kEightByteNode, kEnd})));
}

// The three bad paths have an end node of the wrong Length, a node shorter than its header and a
// file path without a terminator. Each is tried on both sides and next to a null partner, so that
// the plain copy can't skip the check.
TEST_F(DevicePathTest, MalformedPathsAreNeitherCopiedNorJoined) {
  const auto *Good = Input(Join({kSixByteNode, kEnd}));
  for (const std::string &Bad : {std::string("7F FF 05 00 00"), Join({"01 01 03 00", kEnd}),
                                 Join({"04 04 06 00 41 00", kEnd})}) {
    SCOPED_TRACE(Bad);
    const auto *Malformed = Input(Bad);
    EXPECT_EQ(AppendDevicePath(Malformed, Good), nullptr);
    EXPECT_EQ(AppendDevicePath(Good, Malformed), nullptr);
    EXPECT_EQ(AppendDevicePath(Malformed, nullptr), nullptr);
    EXPECT_EQ(AppendDevicePath(nullptr, Malformed), nullptr);
    EXPECT_EQ(AppendDeviceNode(Malformed, nullptr), nullptr);
    EXPECT_EQ(AppendDeviceNode(Malformed, AsPath(HexBytes(kEightByteNode))), nullptr);
  }
}

// In a path of several instances, the node joins the last one, as it goes before the end of the
// whole path.
TEST_F(DevicePathTest, AppendDeviceNodeAddsOneCopyBeforeTheEnd) {
  const auto *Path = Input(Join({kSixByteNode, kEnd}));
  const auto *Node = Input(kEightByteNode);
  const auto *MultiInstance = Input(Join({kSixByteNode, kInstanceEnd, kSixByteNode, kEnd}));
  EXPECT_EQ(Take(AppendDeviceNode(Path, Node)),
            HexBytes(Join({kSixByteNode, kEightByteNode, kEnd})));
  EXPECT_EQ(Take(AppendDeviceNode(nullptr, Node)), HexBytes(Join({kEightByteNode, kEnd})));
  EXPECT_EQ(Take(AppendDeviceNode(Path, nullptr)), HexBytes(Join({kSixByteNode, kEnd})));
  EXPECT_EQ(Take(AppendDeviceNode(nullptr, nullptr)), HexBytes(kEnd));
  EXPECT_EQ(Take(AppendDeviceNode(MultiInstance, Node)),
            HexBytes(Join({kSixByteNode, kInstanceEnd, kSixByteNode, kEightByteNode, kEnd})));
}

// Only the node's Length bytes are copied, whatever lies behind them.
TEST_F(DevicePathTest, AppendDeviceNodeCopiesOnlyTheNodeLength) {
  // The node's Length is 6, so the four CC bytes behind it in the block must not show up in the
  // result.
  const auto *Node = Input(Join({kSixByteNode, "CC CC CC CC"}));
  EXPECT_EQ(Take(AppendDeviceNode(nullptr, Node)), HexBytes(Join({kSixByteNode, kEnd})));
}

TEST_F(DevicePathTest, AppendDeviceNodeRefusesNodesThatAreNotWholeNodes) {
  const auto *Path = Input(Join({kSixByteNode, kEnd}));
  // Each buffer is exactly as long as its Length claims (at least the header),
  // so any read beyond the node shows up under the address sanitizer.
  for (const char *Bad : {"01 01 00 00", "01 01 01 00", "01 01 02 00", "01 01 03 00",
                          "04 04 08 00 41 00 42 00", "04 04 04 00"}) {
    SCOPED_TRACE(Bad);
    const auto *Node = Input(Bad);
    EXPECT_EQ(AppendDeviceNode(Path, Node), nullptr);
    EXPECT_EQ(AppendDeviceNode(nullptr, Node), nullptr);
  }
}

// Every allocation of an append may fail; each failure gives null and leaves
// nothing behind (the leak check in TearDown covers the temporary path).
TEST_F(DevicePathTest, AllocationFailuresGiveNullWithoutLeaks) {
  const auto *Path = Input(Join({kSixByteNode, kEnd}));
  const auto *Node = Input(kEightByteNode);
  const ByteVector Expected = HexBytes(Join({kSixByteNode, kEightByteNode, kEnd}));
  EFI_DEVICE_PATH_PROTOCOL *Result = nullptr;
  const uint64_t Fired = SweepFaults(
      Firmware, FaultSite::Allocations(), [&] { Result = AppendDeviceNode(Path, Node); },
      [&](const InjectedFault &, bool FiredNow) {
        // When no fault fired, the append ran undisturbed and must give the whole path. Take also
        // releases it, which the leak check depends on.
        if (!FiredNow) {
          EXPECT_EQ(Take(Result), Expected);
          return;
        }
        EXPECT_EQ(Result, nullptr);
        // The inputs are the only blocks this test holds, so a higher count means that the failed
        // append left a temporary or partial result behind.
        EXPECT_EQ(Pool().LiveBlocks(), Inputs.size());
      });
  // Without this, a sweep that never made an allocation fail would pass unnoticed.
  EXPECT_GT(Fired, 0u) << "the append made no allocation to fail";
  // From here on every allocation fails until the reset below. Even the calls with two nulls must
  // give null, since their lone end node is a fresh pool copy too.
  Pool().FailAllocation(1, true);
  EXPECT_EQ(AppendDevicePath(Path, Path), nullptr);
  EXPECT_EQ(AppendDevicePath(Path, nullptr), nullptr);
  EXPECT_EQ(AppendDevicePath(nullptr, nullptr), nullptr);
  EXPECT_EQ(AppendDeviceNode(nullptr, nullptr), nullptr);
  Pool().FailAllocation(0);
}

}  // namespace
