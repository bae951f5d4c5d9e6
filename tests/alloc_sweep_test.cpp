// Pool exhaustion at every allocation: each text of the fuzz seed list is
// converted once to count its allocations, then again with allocation k
// failing, for every k, alone and together with every later allocation.
// Whatever fails, nothing leaks or is freed twice, and what comes back is
// null or exactly what the text gives when nothing fails: never a path or
// node that quietly lost a part. The device list publication gets the same
// sweep over its own allocations.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "devpath_text/devpath_text.h"
#include "devpath_text/node_builders.h"
#include "driver/driver_state.h"
#include "host/scenario/scenario.h"
#include "host/text/text_codec.h"
#include "node_test.h"
#include "pool_fixture.h"
#include "sample_nodes.h"
#include "support/device_path.h"
#include "support/memory.h"
#include "test_bytes.h"
#include "test_paths.h"
#include "test_text.h"

namespace {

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

const ByteVector kPci03 = HexBytes("01 01 06 00 03 00");
const ByteVector kDevicePath = Concat({kPciRoot0, kPci81, kPci03, kEnd});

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

TEST_F(AllocationSweepTest, SeedTextsConvertToTheirPathOrNull) {
  std::vector<std::u16string> Texts = SeedTexts();
  ASSERT_GT(Texts.size(), 86u) << "the seed list is missing";
  for (const std::u16string &Text : Texts) {
    const ByteVector Unfailed = PathUnder(Text, {0, false});
    uint64_t Count = CountAllocations(ConvertTextToDevicePath, Text);
    ASSERT_GT(Count, 0u) << Narrow(Text);
    for (uint64_t At = 1; At <= Count; At++) {
      for (bool Persistent : {false, true}) {
        ByteVector Result = PathUnder(Text, {At, Persistent});
        EXPECT_TRUE(Result.empty() || Result == Unfailed)
            << Describe(Text, {At, Persistent}) << " gave " << HexText(Result) << " instead of "
            << HexText(Unfailed);
      }
    }
  }
}

TEST_F(AllocationSweepTest, SeedTextsConvertToTheirNodeOrNull) {
  for (const std::u16string &Text : SeedTexts()) {
    const ByteVector Unfailed = NodeUnder(Text, {0, false});
    uint64_t Count = CountAllocations(ConvertTextToDeviceNode, Text);
    for (uint64_t At = 1; At <= Count; At++) {
      for (bool Persistent : {false, true}) {
        ByteVector Result = NodeUnder(Text, {At, Persistent});
        EXPECT_TRUE(Result.empty() || Result == Unfailed)
            << Describe(Text, {At, Persistent}) << " gave " << HexText(Result) << " instead of "
            << HexText(Unfailed);
      }
    }
  }
}

// The device text with each of its allocations failing in turn: whatever
// the allocation was for (the text copies, a node, a join, the end node), the
// conversion gives null. A path that silently lost a node would name another
// device.
TEST_F(AllocationSweepTest, DeviceTextUnderEachFailingAllocation) {
  const std::u16string Text = u"PciRoot(0x0)/Pci(0x8,0x1)/Pci(0x0,0x3)";
  EXPECT_EQ(PathOutcomes(Text), (std::set<ByteVector>{{}}));
  EXPECT_EQ(HexText(PathUnder(Text, {0, false})), HexText(kDevicePath));
}

// Two instances with each allocation failing: neither instance nor the
// separator between them is ever lost, so the two never run together into
// one.
TEST_F(AllocationSweepTest, InstanceSeparatorUnderEachFailingAllocation) {
  const std::u16string Text = u"PciRoot(0x0),PciRoot(0x1)";
  EXPECT_EQ(PathOutcomes(Text), (std::set<ByteVector>{{}}));
  EXPECT_EQ(HexText(PathUnder(Text, {0, false})),
            HexText(Concat({kPciRoot0, kEndInstance, kPciRoot1, kEnd})));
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

// A builder, with parameters that exercise it.
struct BuilderCase {
  NodeKind Kind;
  std::u16string Parameters;
};

// Every kind with its sample parameters, and some kinds again with
// parameters that take other paths through their builders.
std::vector<BuilderCase> BuilderCases() {
  std::vector<BuilderCase> Cases;
  for (size_t Index = 0; Index < kNodeKeywordCount; Index++) {
    const char *Sample = SampleParameters(static_cast<NodeKind>(Index));
    Cases.push_back(
        {static_cast<NodeKind>(Index), std::u16string(Sample, Sample + strlen(Sample))});
  }
  const std::vector<BuilderCase> More = {
      {NodeKind::Pci, u"0x8,0x1"},
      {NodeKind::PcCard, u"1"},
      {NodeKind::MemoryMapped, u"1,2,3"},
      {NodeKind::VenHw, u"D487DDB4-008B-11D9-AFDC-001083FFCA4D,01"},
      {NodeKind::Ctrl, u"1"},
      {NodeKind::BMC, u"1,2"},
      {NodeKind::Acpi, u"PNP0A03,1"},
      {NodeKind::PciRoot, u"1"},
      {NodeKind::AcpiEx, u"A,B,1,C,D,E"},
      {NodeKind::AcpiExp, u"A,B,C"},
      {NodeKind::AcpiAdr, u"1,2,3,4"},
      {NodeKind::Ata, u"Primary,Master,0"},
      {NodeKind::Scsi, u"1,2"},
      {NodeKind::SAS, u"1,2,3,SAS,Internal,Direct,1,0"},
      {NodeKind::NVMe, u"1,11-22"},
      {NodeKind::Sata, u"1,2,3"},
      {NodeKind::MAC, u"A1B2C3D4E5F6,1"},
      {NodeKind::ISCSI, u"iqn.x,1,0x102,CRC32C,None,CHAP_UNI,TCP"},
      {NodeKind::Uri, u"abc"},
      {NodeKind::WiFi, u"MyNet"},
      {NodeKind::VenUtf8, u""},
      {NodeKind::UartFlowCtrl, u"XonXoff"},
      {NodeKind::Uart, u"DEFAULT,DEFAULT,D,D"},
      {NodeKind::UsbClass, u"1,2,3,4,5"},
      {NodeKind::UsbWwid, u"1,2,3,\"AB\""},
      {NodeKind::Unit, u"1"},
      {NodeKind::HD, u"1,MBR,0xABCDEF,0x800,0x1000"},
      {NodeKind::Fv, u"12345678-9ABC-DEF0-1122-334455667788"},
      {NodeKind::VirtualCD, u"0x1000,0x1FFF,1"},
      {NodeKind::BBS, u"HD,Disk,0"},
  };
  Cases.insert(Cases.end(), More.begin(), More.end());
  return Cases;
}

class BuilderSweepTest : public AllocationSweepTest {
 protected:
  struct Built {
    EFI_STATUS Status;
    ByteVector Node;  // empty for null
    uint64_t Allocations;
  };

  // The builder run on a copy of Parameters with Fail armed; its node must
  // fill its block, and the pool is empty once it is released.
  Built BuildUnder(NodeBuilder Builder, const std::u16string &Parameters, const Failure &Fail) {
    std::u16string Writable = Parameters;
    EFI_DEVICE_PATH_PROTOCOL *Node = nullptr;
    uint64_t Before = Pool().AllocationCalls();
    Pool().FailAllocation(Fail.At, Fail.Persistent);
    EFI_STATUS Status = Builder(Writable.data(), &Node);
    Pool().FailAllocation(0);
    Built Result{Status, NodeBytes(Node), Pool().AllocationCalls() - Before};
    if (Node != nullptr) {
      EXPECT_EQ(Pool().BlockSize(Node), Result.Node.size());
      PoolFree(Node);
    }
    CheckPoolEmpty(Parameters, Fail);
    return Result;
  }
};

// Every builder under each of its allocations failing, alone and with every
// later one: it reports EFI_OUT_OF_RESOURCES with no node, or gives the node
// it gives when nothing fails; the node converter gives that node or null.
TEST_F(BuilderSweepTest, EveryBuilderGivesItsNodeOrReportsTheFailedAllocation) {
  for (const BuilderCase &Case : BuilderCases()) {
    const NodeBuilderEntry &Row = NodeBuilderTable[static_cast<size_t>(Case.Kind)];
    const std::u16string Text = std::u16string(Row.Keyword) + u"(" + Case.Parameters + u")";
    SCOPED_TRACE(Narrow(Text));
    const Built Unfailed = BuildUnder(Row.Builder, Case.Parameters, {0, false});
    ASSERT_EQ(Unfailed.Status, EFI_SUCCESS);
    ASSERT_FALSE(Unfailed.Node.empty());
    ASSERT_GT(Unfailed.Allocations, 0u) << "no allocation to fail";
    for (uint64_t At = 1; At <= Unfailed.Allocations; At++) {
      for (bool Persistent : {false, true}) {
        SCOPED_TRACE("allocation " + std::to_string(At) + (Persistent ? " and later" : " alone"));
        const Built Result = BuildUnder(Row.Builder, Case.Parameters, {At, Persistent});
        if (Result.Status == EFI_SUCCESS) {
          EXPECT_EQ(HexText(Result.Node), HexText(Unfailed.Node));
        } else {
          EXPECT_EQ(Result.Status, EFI_OUT_OF_RESOURCES);
          EXPECT_TRUE(Result.Node.empty()) << HexText(Result.Node);
        }
      }
    }
    uint64_t Count = CountAllocations(ConvertTextToDeviceNode, Text);
    ASSERT_GT(Count, Unfailed.Allocations);
    for (uint64_t At = 1; At <= Count; At++) {
      for (bool Persistent : {false, true}) {
        ByteVector Converted = NodeUnder(Text, {At, Persistent});
        EXPECT_TRUE(Converted.empty() || Converted == Unfailed.Node)
            << Describe(Text, {At, Persistent}) << " gave " << HexText(Converted);
      }
    }
  }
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
        // The whole device path or none: never a path short of a node.
        const std::optional<ByteVector> &Path = List.Entries->front().DevicePath;
        if (Path) {
          EXPECT_EQ(HexText(*Path), HexText(kDevicePath));
        }
      }
      // The notification has closed its event all the same.
      EXPECT_EQ(Run.Report.OpenEvents, Clean.Report.OpenEvents);
    }
  }
}

// A whole boot whose fourth allocation fails: the first node text's copy,
// inside the conversion. The device is published with a null path, not with
// a path that lacks its root node.
TEST(PublicationTest, FailedNodeOfABootPublishesANullPath) {
  sim::Scenario Boot(sim::ScenarioOptions{});
  std::string Error;
  ASSERT_TRUE(Boot.Prepare(Error)) << Error;
  Boot.Firmware().Pool().FailAllocation(4);
  Boot.InstallDeviceList();
  EXPECT_EQ(Boot.RunEntry(), EFI_SUCCESS);
  sim::ScenarioReport Report = Boot.Report();
  ASSERT_TRUE(Report.DeviceList);
  const sim::DeviceListReport &List = *Report.DeviceList;
  ASSERT_EQ(List.Count, 1);
  ASSERT_TRUE(List.Entries);
  ASSERT_EQ(List.Entries->size(), 1u);
  EXPECT_EQ(List.Entries->front().Attributes, 0x40);
  EXPECT_FALSE(List.Entries->front().DevicePath)
      << HexText(List.Entries->front().DevicePath.value_or(ByteVector{}));
}

}  // namespace
