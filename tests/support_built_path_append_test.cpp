// AppendDeviceNodeToBuiltPath: the append of a caller that built its path
// itself. Every node is checked as AppendDeviceNode checks it, with the same
// allocations and the same result; the path is taken as its caller sized it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pool_fixture.h"
#include "support/device_path.h"
#include "support/memory.h"
#include "test_bytes.h"

namespace {

class BuiltPathAppendTest : public PoolTest {
 protected:
  void TearDown() override {
    for (VOID *Buffer : Inputs) {
      PoolFree(Buffer);
    }
    PoolTest::TearDown();
  }

  // A pool copy of Hex, released by the fixture.
  const EFI_DEVICE_PATH_PROTOCOL *Input(const std::string &Hex) {
    ByteVector Bytes = HexBytes(Hex);
    VOID *Buffer = PoolAllocCopy(Bytes.size(), Bytes.data());
    EXPECT_NE(Buffer, nullptr);
    Inputs.push_back(Buffer);
    return static_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Buffer);
  }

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

  std::vector<VOID *> Inputs;
};

struct AppendCase {
  const char *Name;
  const char *Path;
  const char *Node;      // null: no node
  const char *Expected;  // null: no path
};

const AppendCase kAppendCases[] = {
    {"node before the end", "01 01 06 00 AA BB 7F FF 04 00", "03 05 08 00 11 22 33 44",
     "01 01 06 00 AA BB 03 05 08 00 11 22 33 44 7F FF 04 00"},
    {"node to the empty path", "7F FF 04 00", "01 01 06 00 AA BB", "01 01 06 00 AA BB 7F FF 04 00"},
    {"node after an instance end", "01 01 06 00 AA BB 7F 01 04 00 7F FF 04 00",
     "03 05 08 00 11 22 33 44",
     "01 01 06 00 AA BB 7F 01 04 00 03 05 08 00 11 22 33 44 7F FF 04 00"},
    {"instance end node", "01 01 06 00 AA BB 7F FF 04 00", "7F 01 04 00",
     "01 01 06 00 AA BB 7F 01 04 00 7F FF 04 00"},
    {"no node: a copy", "01 01 06 00 AA BB 7F FF 04 00", nullptr, "01 01 06 00 AA BB 7F FF 04 00"},
    {"end node: the path unchanged", "01 01 06 00 AA BB 7F FF 04 00", "7F FF 04 00",
     "01 01 06 00 AA BB 7F FF 04 00"},
    {"terminated file path", "7F FF 04 00", "04 04 08 00 41 00 00 00",
     "04 04 08 00 41 00 00 00 7F FF 04 00"},
    {"unterminated file path", "7F FF 04 00", "04 04 08 00 41 00 42 00", nullptr},
    {"file path of header only", "7F FF 04 00", "04 04 04 00", nullptr},
    {"end node of Length 6", "01 01 06 00 AA BB 7F FF 04 00", "7F FF 06 00 00 00", nullptr},
    {"node of Length 3", "7F FF 04 00", "01 01 03 00", nullptr},
    {"node of Length 0", "7F FF 04 00", "01 01 00 00", nullptr},
};

TEST_F(BuiltPathAppendTest, GivesWhatAppendDeviceNodeGivesAndTheNewSize) {
  for (const AppendCase &Case : kAppendCases) {
    SCOPED_TRACE(Case.Name);
    const auto *Path = Input(Case.Path);
    const auto *Node = Case.Node != nullptr ? Input(Case.Node) : nullptr;
    UINT64 Size = HexBytes(Case.Path).size();

    uint64_t Before = Pool().AllocationCalls();
    ByteVector Appended = Take(AppendDeviceNode(Path, Node));
    uint64_t AppendAllocations = Pool().AllocationCalls() - Before;
    Before = Pool().AllocationCalls();
    ByteVector Built = Take(AppendDeviceNodeToBuiltPath(Path, &Size, Node));
    uint64_t BuiltAllocations = Pool().AllocationCalls() - Before;

    const ByteVector Expected = Case.Expected != nullptr ? HexBytes(Case.Expected) : ByteVector{};
    EXPECT_EQ(HexText(Built), HexText(Expected));
    EXPECT_EQ(HexText(Appended), HexText(Expected));
    EXPECT_EQ(BuiltAllocations, AppendAllocations);
    EXPECT_EQ(Size, Case.Expected != nullptr ? Expected.size() : HexBytes(Case.Path).size());
  }
}

// The path is the caller's own and is not walked: a path that the caller
// vouches for is joined even where AppendDeviceNode would refuse it.
TEST_F(BuiltPathAppendTest, TakesThePathAsItsCallerSizedIt) {
  const auto *Unchecked = Input("04 04 06 00 41 00 7F FF 04 00");
  const auto *Node = Input("01 01 06 00 AA BB");
  EXPECT_EQ(AppendDeviceNode(Unchecked, Node), nullptr);
  UINT64 Size = 10;
  EXPECT_EQ(HexText(Take(AppendDeviceNodeToBuiltPath(Unchecked, &Size, Node))),
            HexText(HexBytes("04 04 06 00 41 00 01 01 06 00 AA BB 7F FF 04 00")));
  EXPECT_EQ(Size, 16u);

  // Only the first Size bytes are the path: what lies behind them is not copied.
  const auto *Longer = Input("01 01 06 00 AA BB 7F FF 04 00 CC CC");
  Size = 10;
  EXPECT_EQ(HexText(Take(AppendDeviceNodeToBuiltPath(Longer, &Size, nullptr))),
            HexText(HexBytes("01 01 06 00 AA BB 7F FF 04 00")));
  EXPECT_EQ(Size, 10u);
}

// Each allocation may fail, alone or with every later one: null, nothing left
// behind (TearDown checks the pool) and the size unchanged.
TEST_F(BuiltPathAppendTest, AllocationFailuresGiveNullAndKeepTheSize) {
  const auto *Path = Input("01 01 06 00 AA BB 7F FF 04 00");
  const auto *Node = Input("03 05 08 00 11 22 33 44");
  for (const EFI_DEVICE_PATH_PROTOCOL *Appended : {Node, static_cast<decltype(Node)>(nullptr)}) {
    for (bool Persistent : {false, true}) {
      for (uint64_t N = 1;; N++) {
        SCOPED_TRACE(std::to_string(N) + (Persistent ? " and later" : " alone"));
        UINT64 Size = 10;
        uint64_t Before = Pool().AllocationCalls();
        Pool().FailAllocation(N, Persistent);
        EFI_DEVICE_PATH_PROTOCOL *Result = AppendDeviceNodeToBuiltPath(Path, &Size, Appended);
        bool Fired = Pool().AllocationCalls() - Before >= N;
        Pool().FailAllocation(0);
        if (!Fired) {
          EXPECT_EQ(Size, Appended != nullptr ? 18u : 10u);
          EXPECT_FALSE(Take(Result).empty());
          break;
        }
        EXPECT_EQ(Result, nullptr);
        EXPECT_EQ(Size, 10u);
        EXPECT_EQ(Pool().LiveBlocks(), Inputs.size());
      }
    }
  }
}

}  // namespace
