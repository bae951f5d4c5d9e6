// Pool exhaustion at every allocation: each text of the fuzz seed list is
// converted once to count its allocations, then again with allocation k
// failing, for every k, alone and together with every later allocation.
// Whatever fails, nothing leaks or is freed twice, and what comes back is
// null or a well-formed path (a node that fills its block). The device list
// publication gets the same sweep over its own allocations.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "devpath_text/devpath_text.h"
#include "driver/driver_state.h"
#include "host/scenario/scenario.h"
#include "host/text/text_codec.h"
#include "pool_fixture.h"
#include "support/device_path.h"
#include "support/memory.h"
#include "test_bytes.h"

namespace {

std::filesystem::path SourceDir() {
  if (const char *Dir = std::getenv("QUENLAR_SOURCE_DIR")) {
    return Dir;
  }
  return std::filesystem::path(__FILE__).parent_path().parent_path();
}

// The texts of the converter's seed list: one per line, "# " lines are
// comments.
std::vector<std::u16string> SeedTexts() {
  std::ifstream List(SourceDir() / "fuzz" / "seeds" / "device_paths.txt");
  std::vector<std::u16string> Texts;
  std::string Line;
  while (std::getline(List, Line)) {
    if (!Line.empty() && Line.rfind("# ", 0) != 0) {
      text::Decoded<std::u16string> Text = text::Utf8ToUtf16(Line);
      if (!Text.Ok()) {
        ADD_FAILURE() << "seed " << Line << ": " << text::Describe(Text.Error());
        continue;
      }
      Texts.push_back(*Text);
    }
  }
  return Texts;
}

std::string Narrow(const std::u16string &Text) {
  return std::string(Text.begin(), Text.end());
}

ByteVector Concat(std::initializer_list<ByteVector> Parts) {
  ByteVector Out;
  for (const ByteVector &Part : Parts) {
    Out.insert(Out.end(), Part.begin(), Part.end());
  }
  return Out;
}

const ByteVector kEnd = HexBytes("7F FF 04 00");
const ByteVector kEndInstance = HexBytes("7F 01 04 00");
const ByteVector kPciRoot0 = HexBytes("02 01 0C 00 D0 41 03 0A 00 00 00 00");
const ByteVector kPciRoot1 = HexBytes("02 01 0C 00 D0 41 03 0A 01 00 00 00");
const ByteVector kPci81 = HexBytes("01 01 06 00 01 08");
const ByteVector kPci03 = HexBytes("01 01 06 00 03 00");

struct Failure {
  uint64_t At;
  bool Persistent;
};

std::string Describe(const std::u16string &Text, const Failure &Fail) {
  return "\"" + Narrow(Text) + "\" with allocation " + std::to_string(Fail.At) +
         (Fail.Persistent ? " and every later one" : " alone") + " failing";
}

class AllocationSweepTest : public PoolTest {
 protected:
  // Allocations that converting Text makes when none fails.
  uint64_t CountAllocations(EFI_DEVICE_PATH_PROTOCOL *(*Convert)(CONST CHAR16 *),
                            const std::u16string &Text) {
    uint64_t Before = Pool().AllocationCalls();
    PoolFree(Convert(Text.c_str()));
    return Pool().AllocationCalls() - Before;
  }

  // The converted path under Fail: null (empty) or its bytes, after checking
  // that it is well formed and fills its block, and that the pool is empty
  // once it is released.
  ByteVector PathUnder(const std::u16string &Text, const Failure &Fail) {
    Pool().FailAllocation(Fail.At, Fail.Persistent);
    EFI_DEVICE_PATH_PROTOCOL *Path = ConvertTextToDevicePath(Text.c_str());
    Pool().FailAllocation(0);
    ByteVector Bytes;
    if (Path != nullptr) {
      EXPECT_TRUE(DevicePathIsWellFormed(Path)) << Describe(Text, Fail);
      Bytes = PathBytes(Path);
      EXPECT_EQ(GetDevicePathSize(Path), Bytes.size()) << Describe(Text, Fail);
      EXPECT_EQ(Pool().BlockSize(Path), Bytes.size()) << Describe(Text, Fail);
      PoolFree(Path);
    }
    CheckPoolEmpty(Text, Fail);
    return Bytes;
  }

  ByteVector NodeUnder(const std::u16string &Text, const Failure &Fail) {
    Pool().FailAllocation(Fail.At, Fail.Persistent);
    EFI_DEVICE_PATH_PROTOCOL *Node = ConvertTextToDeviceNode(Text.c_str());
    Pool().FailAllocation(0);
    ByteVector Bytes = NodeBytes(Node);
    if (Node != nullptr) {
      EXPECT_GE(Bytes.size(), 4u) << Describe(Text, Fail);
      EXPECT_EQ(Pool().BlockSize(Node), Bytes.size()) << Describe(Text, Fail);
      PoolFree(Node);
    }
    CheckPoolEmpty(Text, Fail);
    return Bytes;
  }

  void CheckPoolEmpty(const std::u16string &Text, const Failure &Fail) {
    EXPECT_EQ(Pool().LiveBlocks(), 0u) << "leak: " << Describe(Text, Fail);
    ASSERT_TRUE(Pool().Errors().empty()) << Pool().Errors().front() << ": " << Describe(Text, Fail);
  }

  // Every distinct path that converting Text gives with one allocation
  // failing, over all of its allocations.
  std::set<ByteVector> PathOutcomes(const std::u16string &Text) {
    std::set<ByteVector> Outcomes;
    uint64_t Count = CountAllocations(ConvertTextToDevicePath, Text);
    for (uint64_t At = 1; At <= Count; At++) {
      Outcomes.insert(PathUnder(Text, {At, false}));
    }
    return Outcomes;
  }
};

TEST_F(AllocationSweepTest, SeedTextsConvertToNullOrWellFormedPaths) {
  std::vector<std::u16string> Texts = SeedTexts();
  ASSERT_GT(Texts.size(), 86u) << "the seed list is missing";
  for (const std::u16string &Text : Texts) {
    uint64_t Count = CountAllocations(ConvertTextToDevicePath, Text);
    ASSERT_GT(Count, 0u) << Narrow(Text);
    for (uint64_t At = 1; At <= Count; At++) {
      PathUnder(Text, {At, false});
      ByteVector Persistent = PathUnder(Text, {At, true});
      // Without the first two buffers (the empty path and the text copy)
      // there is nothing to convert into.
      if (At <= 2) {
        EXPECT_TRUE(Persistent.empty()) << Describe(Text, {At, true});
      }
    }
  }
}

TEST_F(AllocationSweepTest, SeedTextsConvertToNullOrWholeNodes) {
  for (const std::u16string &Text : SeedTexts()) {
    uint64_t Count = CountAllocations(ConvertTextToDeviceNode, Text);
    for (uint64_t At = 1; At <= Count; At++) {
      NodeUnder(Text, {At, false});
      NodeUnder(Text, {At, true});
    }
  }
}

// The driver's own device text under each failing allocation. A node whose
// builder cannot allocate leaves no trace; a keyword whose parameter text
// cannot be copied counts as no keyword, so its text becomes a file path
// node; a join that fails loses the path built so far, and the conversion
// goes on with the next node text.
//
// The device text with each allocation failing. A node whose builder gets no
// memory leaves no trace; a join that gets none fails the whole conversion,
// since a path that silently lost its first nodes would name another device.
// Failing every allocation from some point on therefore always gives null.
TEST_F(AllocationSweepTest, DeviceTextUnderEachFailingAllocation) {
  const std::u16string Text = u"PciRoot(0x0)/Pci(0x8,0x1)/Pci(0x0,0x3)";
  const std::set<ByteVector> Required = {
      {},                              // a join, the first end node or the text copy fails
      Concat({kPci81, kPci03, kEnd}),  // the first node is not built
      Concat({kPciRoot0, kPci03, kEnd}),
      Concat({kPciRoot0, kPci81, kEnd}),
  };
  std::set<ByteVector> Allowed = Required;
  Allowed.insert(Concat({kPciRoot0, kPci81, kPci03, kEnd}));

  std::set<ByteVector> Outcomes = PathOutcomes(Text);
  for (const ByteVector &Outcome : Outcomes) {
    EXPECT_TRUE(Allowed.count(Outcome)) << "unexpected outcome " << HexText(Outcome);
  }
  for (const ByteVector &Outcome : Required) {
    EXPECT_TRUE(Outcomes.count(Outcome)) << "never seen: " << HexText(Outcome);
  }
}

// Two instances with each allocation failing: the separator is never lost,
// so the two instances never run together into one.
TEST_F(AllocationSweepTest, InstanceSeparatorUnderEachFailingAllocation) {
  const std::u16string Text = u"PciRoot(0x0),PciRoot(0x1)";
  const std::set<ByteVector> Required = {
      {},
      Concat({kEndInstance, kPciRoot1, kEnd}),  // the first node is not built
      Concat({kPciRoot0, kEndInstance, kEnd}),  // the second node is not built
  };
  std::set<ByteVector> Allowed = Required;
  Allowed.insert(Concat({kPciRoot0, kEndInstance, kPciRoot1, kEnd}));

  std::set<ByteVector> Outcomes = PathOutcomes(Text);
  for (const ByteVector &Outcome : Outcomes) {
    EXPECT_TRUE(Allowed.count(Outcome)) << "unexpected outcome " << HexText(Outcome);
  }
  for (const ByteVector &Outcome : Required) {
    EXPECT_TRUE(Outcomes.count(Outcome)) << "never seen: " << HexText(Outcome);
  }
}

// A keyword node whose parameter text cannot be copied is no node at all:
// turning it into a file path node named after the text would report a wrong
// node as a success.
TEST_F(AllocationSweepTest, NodeWhoseParametersCannotBeCopiedIsNoNode) {
  const std::u16string Text = u"Pci(0x8,0x1)";
  std::set<ByteVector> Outcomes;
  uint64_t Count = CountAllocations(ConvertTextToDeviceNode, Text);
  for (uint64_t At = 1; At <= Count; At++) {
    Outcomes.insert(NodeUnder(Text, {At, false}));
  }
  EXPECT_EQ(Outcomes, (std::set<ByteVector>{{}}));
}

// The device list publication, with the list installed after the entry
// point so that publication runs on its own, from its notification.
class PublicationSweepTest : public ::testing::Test {
 protected:
  struct Published {
    sim::ScenarioReport Report;
    uint64_t Allocations;
  };

  // A fresh boot; publication runs with Fail (none when At is 0).
  static Published Publish(const Failure &Fail) {
    sim::ScenarioOptions Options;
    Options.DeviceList = sim::InstallTime::After;
    auto Boot = std::make_unique<sim::Scenario>(Options);
    std::string Error;
    EXPECT_TRUE(Boot->Prepare(Error)) << Error;
    EXPECT_EQ(Boot->RunEntry(), EFI_SUCCESS);
    sim::SimPool &Pool = Boot->Firmware().Pool();
    uint64_t Before = Pool.AllocationCalls();
    Pool.FailAllocation(Fail.At, Fail.Persistent);
    Boot->InstallDeviceList();
    Pool.FailAllocation(0);
    Published Result{Boot->Report(), Pool.AllocationCalls() - Before};
    CheckHandedOver(*Boot, Fail);
    return Result;
  }

  // Every live block is the configuration record the driver keeps or part
  // of the list it handed over.
  static void CheckHandedOver(sim::Scenario &Boot, const Failure &Fail) {
    sim::SimPool &Pool = Boot.Firmware().Pool();
    size_t Kept = Pool.Owns(gSbDriver.BoardConfig) ? 1 : 0;
    EXPECT_EQ(Kept, 1u);
    const DeviceListProtocol *List = Boot.Consumer()->Interface();
    size_t HandedOver = 0;
    if (List->List != nullptr) {
      HandedOver++;
      for (size_t Index = 0; Index < List->Count; Index++) {
        HandedOver++;
        const DeviceListEntry *Entry = List->List[Index];
        ASSERT_NE(Entry, nullptr) << "a published list with a missing entry";
        if (Entry->DevicePath != nullptr) {
          HandedOver++;
          EXPECT_TRUE(DevicePathIsWellFormed(Entry->DevicePath));
        }
      }
    }
    EXPECT_EQ(Pool.LiveBlocks(), Kept + HandedOver)
        << "blocks beyond the record and the list, allocation " << Fail.At
        << (Fail.Persistent ? " on" : "");
  }
};

TEST_F(PublicationSweepTest, EveryFailingAllocationLeavesAConsistentList) {
  Published Clean = Publish({0, false});
  ASSERT_TRUE(Clean.Report.DeviceList);
  ASSERT_EQ(Clean.Report.DeviceList->Count, 1);
  ASSERT_GT(Clean.Allocations, 2u);
  for (uint64_t At = 1; At <= Clean.Allocations; At++) {
    for (bool Persistent : {false, true}) {
      SCOPED_TRACE("allocation " + std::to_string(At) + (Persistent ? " and later" : " alone"));
      Published Run = Publish({At, Persistent});
      EXPECT_TRUE(Run.Report.Errors.empty()) << Run.Report.Errors.front();
      ASSERT_TRUE(Run.Report.DeviceList);
      const sim::DeviceListReport &List = *Run.Report.DeviceList;
      EXPECT_TRUE(List.Written);
      EXPECT_TRUE(List.OtherBytesIntact);
      if (List.ListNull) {
        EXPECT_EQ(List.Count, 0);
      } else {
        EXPECT_EQ(List.Count, 1);
        ASSERT_TRUE(List.Entries);
        ASSERT_EQ(List.Entries->size(), 1u);
        EXPECT_EQ(List.Entries->front().Attributes, 0x40);
        EXPECT_EQ(List.Entries->front().Zero, 0u);
      }
      // The notification has closed its event all the same.
      EXPECT_EQ(Run.Report.OpenEvents, Clean.Report.OpenEvents);
    }
  }
}

}  // namespace
