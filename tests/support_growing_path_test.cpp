// GrowingPath: a path built node by node in a buffer that doubles. Every
// node is checked as AppendDeviceNode checks it, with the same result; the
// finished path fills its pool block exactly, and the buffer takes 64 bytes,
// then twice as many each time a node does not fit.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fault_sweep.h"
#include "pool_fixture.h"
#include "support/device_path.h"
#include "support/growing_path.h"
#include "support/memory.h"
#include "test_bytes.h"

namespace {

class GrowingPathTest : public PoolTest {
 protected:
  // The result's whole pool block, which must hold exactly its path; releases it.
  ByteVector Take(EFI_DEVICE_PATH_PROTOCOL *Result) {
    if (Result == nullptr) {
      return {};
    }
    ByteVector Bytes = BytesAt(Result, Pool().BlockSize(Result));
    EXPECT_EQ(Bytes, PathBytes(Result)) << "result block larger than its path";
    PoolFree(Result);
    return Bytes;
  }

  // The nodes appended one by one from the empty path; empty for no path.
  ByteVector Grown(const std::vector<std::optional<ByteVector>> &Nodes) {
    GrowingPath Path;
    EXPECT_TRUE(GrowingPathStart(&Path));
    for (const std::optional<ByteVector> &Node : Nodes) {
      const auto *Bytes =
          Node ? reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Node->data()) : nullptr;
      const bool Kept = Path.Bytes != nullptr;
      EXPECT_EQ(GrowingPathAppendNode(&Path, Bytes) != FALSE, Kept && Path.Bytes != nullptr);
    }
    return Take(GrowingPathFinish(&Path));
  }

  // The same nodes through AppendDeviceNode, each into a pool buffer of its
  // own as a caller would hold it.
  ByteVector Appended(const std::vector<std::optional<ByteVector>> &Nodes) {
    EFI_DEVICE_PATH_PROTOCOL *Path = AppendDeviceNode(nullptr, nullptr);
    for (const std::optional<ByteVector> &Node : Nodes) {
      VOID *Copy = Node ? PoolAllocCopy(Node->size(), Node->data()) : nullptr;
      EFI_DEVICE_PATH_PROTOCOL *Longer =
          Path != nullptr
              ? AppendDeviceNode(Path, static_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Copy))
              : nullptr;
      PoolFree(Copy);
      PoolFree(Path);
      Path = Longer;
    }
    return Take(Path);
  }
};

struct GrowCase {
  const char *Name;
  std::vector<const char *> Nodes;  // null: no node
  const char *Expected;             // null: no path
};

const GrowCase kGrowCases[] = {
    {"no nodes: the end node", {}, "7F FF 04 00"},
    {"two nodes",
     {"01 01 06 00 AA BB", "03 05 08 00 11 22 33 44"},
     "01 01 06 00 AA BB 03 05 08 00 11 22 33 44 7F FF 04 00"},
    {"instance end between nodes",
     {"01 01 06 00 AA BB", "7F 01 04 00", "03 05 08 00 11 22 33 44"},
     "01 01 06 00 AA BB 7F 01 04 00 03 05 08 00 11 22 33 44 7F FF 04 00"},
    {"instance end last",
     {"01 01 06 00 AA BB", "7F 01 04 00"},
     "01 01 06 00 AA BB 7F 01 04 00 7F FF 04 00"},
    {"no node: the path unchanged",
     {"01 01 06 00 AA BB", nullptr},
     "01 01 06 00 AA BB 7F FF 04 00"},
    {"end node: the path unchanged",
     {"01 01 06 00 AA BB", "7F FF 04 00", "01 01 06 00 CC DD"},
     "01 01 06 00 AA BB 01 01 06 00 CC DD 7F FF 04 00"},
    {"terminated file path", {"04 04 08 00 41 00 00 00"}, "04 04 08 00 41 00 00 00 7F FF 04 00"},
    {"unterminated file path", {"04 04 08 00 41 00 42 00"}, nullptr},
    {"file path of header only", {"04 04 04 00"}, nullptr},
    {"end node of Length 6", {"01 01 06 00 AA BB", "7F FF 06 00 00 00"}, nullptr},
    {"node of Length 3", {"01 01 03 00"}, nullptr},
    {"node of Length 0", {"01 01 00 00"}, nullptr},
    // A refused node loses the path whole: the nodes after it do not bring it back.
    {"good nodes after a refused one",
     {"01 01 06 00 AA BB", "01 01 00 00", "01 01 06 00 CC DD"},
     nullptr},
};

TEST_F(GrowingPathTest, GivesWhatAppendDeviceNodeGives) {
  for (const GrowCase &Case : kGrowCases) {
    SCOPED_TRACE(Case.Name);
    std::vector<std::optional<ByteVector>> Nodes;
    for (const char *Node : Case.Nodes) {
      Nodes.push_back(Node != nullptr ? std::optional<ByteVector>(HexBytes(Node)) : std::nullopt);
    }
    const ByteVector Expected = Case.Expected != nullptr ? HexBytes(Case.Expected) : ByteVector{};
    EXPECT_EQ(HexText(Grown(Nodes)), HexText(Expected));
    EXPECT_EQ(HexText(Appended(Nodes)), HexText(Expected));
  }
}

// A node of Length 6 whose two data bytes are Index, for long paths whose
// every node differs.
ByteVector NumberedNode(size_t Index) {
  return {0x01, 0x01, 0x06, 0x00, static_cast<uint8_t>(Index), static_cast<uint8_t>(Index >> 8)};
}

// The pool calls of a path: the 64-byte buffer, one allocation per growth,
// the exact copy at the end; each growth releases the buffer before it, the
// end the last one.
TEST_F(GrowingPathTest, DoublesItsBufferAndEndsInOneExactCopy) {
  struct Case {
    const char *Name;
    size_t Nodes;
    uint64_t Allocations;
    std::vector<uint64_t> Capacities;  // after each growth
  };
  // Path of N six-byte nodes: 6 N + 4 bytes. 10 nodes (64 bytes) fit the first
  // buffer; 11 (70) need 128; 1,000 (6,004) need 64 doubled seven times.
  const Case Cases[] = {
      {"ten nodes", 10, 2, {}},
      {"eleven nodes", 11, 3, {128}},
      {"a thousand nodes", 1000, 9, {128, 256, 512, 1024, 2048, 4096, 8192}},
  };
  for (const Case &Entry : Cases) {
    SCOPED_TRACE(Entry.Name);
    ByteVector Expected;
    GrowingPath Path;
    const uint64_t Before = Pool().AllocationCalls();
    ASSERT_TRUE(GrowingPathStart(&Path));
    EXPECT_EQ(Path.Capacity, 64u);
    std::vector<uint64_t> Capacities;
    for (size_t Index = 0; Index < Entry.Nodes; Index++) {
      const ByteVector Node = NumberedNode(Index);
      Expected.insert(Expected.end(), Node.begin(), Node.end());
      const uint64_t Capacity = Path.Capacity;
      ASSERT_TRUE(GrowingPathAppendNode(
          &Path, reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Node.data())));
      if (Path.Capacity != Capacity) {
        Capacities.push_back(Path.Capacity);
      }
      EXPECT_EQ(Pool().LiveBlocks(), 1u) << "the old buffer is kept after a growth";
    }
    Expected.insert(Expected.end(), {0x7F, 0xFF, 0x04, 0x00});
    EXPECT_EQ(Path.Size, Expected.size());
    EXPECT_EQ(HexText(Take(GrowingPathFinish(&Path))), HexText(Expected));
    EXPECT_EQ(Path.Bytes, nullptr);
    EXPECT_EQ(Pool().AllocationCalls() - Before, Entry.Allocations);
    EXPECT_EQ(Capacities, Entry.Capacities);
  }
}

// A node that even the doubled buffer would not hold sizes the buffer
// itself: 4 bytes of end node and 65,535 of node.
TEST_F(GrowingPathTest, GrowsToANodeLargerThanTheDoubledBuffer) {
  ByteVector Node(0xFFFF, 0xAB);
  Node[0] = 0x03;
  Node[1] = 0x01;
  Node[2] = 0xFF;
  Node[3] = 0xFF;
  GrowingPath Path;
  ASSERT_TRUE(GrowingPathStart(&Path));
  ASSERT_TRUE(GrowingPathAppendNode(
      &Path, reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Node.data())));
  EXPECT_EQ(Path.Capacity, 0xFFFFu + 4u);
  EXPECT_EQ(Path.Size, 0xFFFFu + 4u);
  ByteVector Expected = Node;
  Expected.insert(Expected.end(), {0x7F, 0xFF, 0x04, 0x00});
  EXPECT_EQ(Take(GrowingPathFinish(&Path)), Expected);
}

// Each allocation may fail, alone or with every later one: the path is lost,
// later steps fail, the end gives null, and nothing stays allocated (the
// fixture checks the pool).
TEST_F(GrowingPathTest, AnyFailedAllocationLosesThePathWhole) {
  ByteVector Expected;
  for (size_t Index = 0; Index < 12; Index++) {
    const ByteVector Node = NumberedNode(Index);
    Expected.insert(Expected.end(), Node.begin(), Node.end());
  }
  Expected.insert(Expected.end(), {0x7F, 0xFF, 0x04, 0x00});
  for (Persistence Kind : {Persistence::Alone, Persistence::FromThenOn}) {
    ByteVector Result;
    // Twelve nodes: the first buffer, one growth to 128 bytes, the exact copy.
    const uint64_t Fired = SweepFaults(
        Firmware, FaultSite::Allocations(Kind),
        [&] {
          GrowingPath Path;
          bool Lost = GrowingPathStart(&Path) == FALSE;
          for (size_t Index = 0; Index < 12; Index++) {
            const ByteVector Node = NumberedNode(Index);
            const bool Kept =
                GrowingPathAppendNode(&Path, reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(
                                                 Node.data())) != FALSE;
            EXPECT_FALSE(Lost && Kept) << "a lost path came back";
            Lost = Lost || !Kept;
          }
          Result = Take(GrowingPathFinish(&Path));
        },
        [&](const InjectedFault &, bool FiredNow) {
          EXPECT_EQ(HexText(Result), FiredNow ? "" : HexText(Expected));
          EXPECT_EQ(Pool().LiveBlocks(), 0u);
        });
    EXPECT_EQ(Fired, 3u);
  }
}

}  // namespace
