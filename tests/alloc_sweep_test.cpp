// Pool exhaustion at every allocation: each text of the fuzz seed list is
// converted again and again with allocation N failing, N = 1, 2, 3, ...,
// until a conversion in which none failed, alone and together with every
// later allocation. Whatever fails, nothing leaks or is freed twice, and what
// comes back is null or exactly what the text gives when nothing fails: never
// a path or node that quietly lost a part. The builders and the device list
// publication get the same sweep over their own allocations.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "devpath_text/devpath_text.h"
#include "devpath_text/node_builders.h"
#include "driver/driver_state.h"
#include "fault_sweep.h"
#include "host/scenario/scenario.h"
#include "host/text/text_codec.h"
#include "node_test.h"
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
      pi::Expected<std::u16string> Text = text::Utf8ToUtf16(Line);
      if (!Text.Ok()) {
        ADD_FAILURE() << "seed " << Line << ": " << Text.Error().Message;
        continue;
      }
      Texts.push_back(*Text);
    }
  }
  return Texts;
}

const ByteVector kPci03 = HexBytes("01 01 06 00 03 00");
const ByteVector kDevicePath = Concat({kPciRoot0, kPci81, kPci03, kEnd});

constexpr Persistence kPersistences[] = {Persistence::Alone, Persistence::FromThenOn};

enum class Converter { Path, Node };

constexpr Converter kConverters[] = {Converter::Path, Converter::Node};

const char *Name(Converter Which) {
  return Which == Converter::Path ? "ConvertTextToDevicePath" : "ConvertTextToDeviceNode";
}

// What a converter gave for a text over one sweep.
struct Swept {
  ByteVector Unfailed;          // with nothing failing
  std::set<ByteVector> Failed;  // in the runs in which an allocation failed
  uint64_t Fired;               // how many runs those were
};

class AllocationSweepTest : public NodeTest {
 protected:
  // The result's bytes (empty for null), checked and released as NodeTest
  // does: the pool is empty afterwards.
  ByteVector Convert(Converter Which, const std::u16string &Text) {
    return Which == Converter::Path ? ConvertPath(Text) : ConvertNode(Text);
  }

  // No block was released twice or without being allocated.
  void CheckPoolErrors() { ASSERT_TRUE(Pool().Errors().empty()) << Pool().Errors().front(); }

  // Text converted in every run of a sweep of Kind: a run in which an
  // allocation failed gives null or the unfailed result, the last run, in
  // which none failed, gives the unfailed result.
  Swept Sweep(Converter Which, const std::u16string &Text, Persistence Kind) {
    SCOPED_TRACE(std::string(Name(Which)) + " of \"" + Narrow(Text) + "\"");
    Swept Result{Convert(Which, Text), {}, 0};
    ByteVector Bytes;
    Result.Fired = SweepFaults(
        Firmware, FaultSite::Allocations(Kind), [&] { Bytes = Convert(Which, Text); },
        [&](const InjectedFault &, bool Fired) {
          if (Fired) {
            Result.Failed.insert(Bytes);
            EXPECT_TRUE(Bytes.empty() || Bytes == Result.Unfailed)
                << "gave " << HexText(Bytes) << " instead of " << HexText(Result.Unfailed);
          } else {
            EXPECT_EQ(HexText(Bytes), HexText(Result.Unfailed)) << "with nothing failing";
          }
          CheckPoolErrors();
        });
    return Result;
  }
};

// Every seed text makes allocations in both converters, so each of its
// sweeps fails at least one.
TEST_F(AllocationSweepTest, SeedTextsConvertToTheirResultOrNull) {
  const std::vector<std::u16string> Texts = SeedTexts();
  ASSERT_GT(Texts.size(), 86u) << "the seed list is missing";
  for (const std::u16string &Text : Texts) {
    for (Converter Which : kConverters) {
      for (Persistence Kind : kPersistences) {
        EXPECT_GT(Sweep(Which, Text, Kind).Fired, 0u)
            << Name(Which) << " of \"" << Narrow(Text) << "\" made no allocation to fail"
            << (Kind == Persistence::Alone ? " alone" : " with every later one");
      }
    }
  }
}

// Texts whose conversion is whole or null: with any one of its allocations
// failing, alone or with every later one, the result is null.
struct WholeOrNullCase {
  const char *Name;
  Converter Which;
  std::u16string Text;
  ByteVector Whole;
};

TEST_F(AllocationSweepTest, AnyFailedAllocationMakesTheResultNull) {
  const WholeOrNullCase Cases[] = {
      // Whatever the allocation was for (the path's buffer, the text copy, a
      // node, the exact copy at the end): a path that silently lost a node
      // would name another device.
      {"the driver's device", Converter::Path, u"PciRoot(0x0)/Pci(0x8,0x1)/Pci(0x0,0x3)",
       kDevicePath},
      // Neither instance nor the separator between them is ever lost, so the
      // two never run together into one.
      {"two instances", Converter::Path, u"PciRoot(0x0),PciRoot(0x1)",
       Concat({kPciRoot0, kEndInstance, kPciRoot1, kEnd})},
      // A keyword node that cannot be allocated is no node at all.
      {"a keyword node", Converter::Node, u"Pci(0x8,0x1)", kPci81},
      // Nor is one whose long parameter text cannot be copied into pool: a
      // file path node named after the text would report a wrong node as a
      // success.
      {"a keyword node with long parameters", Converter::Node,
       u"Pci(" + std::u16string(kShortParamsLength, u' ') + u"0x8,0x1)", kPci81},
  };
  for (const WholeOrNullCase &Case : Cases) {
    for (Persistence Kind : kPersistences) {
      SCOPED_TRACE(Case.Name);
      const Swept Result = Sweep(Case.Which, Case.Text, Kind);
      EXPECT_EQ(HexText(Result.Unfailed), HexText(Case.Whole));
      EXPECT_GT(Result.Fired, 0u) << "no allocation to fail";
      EXPECT_EQ(Result.Failed, (std::set<ByteVector>{{}}));
    }
  }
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
    const NodeKind Kind = static_cast<NodeKind>(Index);
    Cases.push_back({Kind, text::WidenAscii(SampleParameters(Kind))});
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
      // Parameters that just fill the converter's stack copy, and some too
      // long for it.
      {NodeKind::Uri, std::u16string(kShortParamsLength, u'a')},
      {NodeKind::Pci, std::u16string(kShortParamsLength, u' ') + u"0x8,0x1"},
      {NodeKind::Uri, u"http://" + std::u16string(kShortParamsLength, u'a')},
  };
  Cases.insert(Cases.end(), More.begin(), More.end());
  return Cases;
}

class BuilderSweepTest : public AllocationSweepTest {
 protected:
  struct Built {
    EFI_STATUS Status;
    ByteVector Node;  // empty for null
  };

  // The builder run on a copy of Parameters; its node must fill its block,
  // and the pool is empty once it is released.
  Built Build(NodeBuilder Builder, const std::u16string &Parameters) {
    std::u16string Writable = Parameters;
    EFI_DEVICE_PATH_PROTOCOL *Node = nullptr;
    const EFI_STATUS Status = Builder(Writable.data(), &Node);
    Built Result{Status, NodeBytes(Node)};
    if (Node != nullptr) {
      EXPECT_EQ(Pool().BlockSize(Node), Result.Node.size());
      PoolFree(Node);
    }
    EXPECT_EQ(Pool().LiveBlocks(), 0u) << "leak";
    return Result;
  }
};

// Every builder under each of its allocations failing, alone and with every
// later one: it reports EFI_OUT_OF_RESOURCES with no node, or gives the node
// it gives when nothing fails; the node converter, which makes the builder's
// allocations and, for parameters longer than kShortParamsLength, one for
// their copy before them, gives that node or null.
TEST_F(BuilderSweepTest, EveryBuilderGivesItsNodeOrReportsTheFailedAllocation) {
  for (const BuilderCase &Case : BuilderCases()) {
    const NodeBuilderEntry &Row = NodeBuilderTable[static_cast<size_t>(Case.Kind)];
    const std::u16string Text = std::u16string(Row.Keyword) + u"(" + Case.Parameters + u")";
    SCOPED_TRACE(Narrow(Text));
    const Built Unfailed = Build(Row.Builder, Case.Parameters);
    ASSERT_EQ(Unfailed.Status, EFI_SUCCESS);
    ASSERT_FALSE(Unfailed.Node.empty());
    for (Persistence Kind : kPersistences) {
      Built Result{};
      const uint64_t Fired = SweepFaults(
          Firmware, FaultSite::Allocations(Kind),
          [&] { Result = Build(Row.Builder, Case.Parameters); },
          [&](const InjectedFault &, bool FiredNow) {
            if (Result.Status == EFI_SUCCESS) {
              EXPECT_EQ(HexText(Result.Node), HexText(Unfailed.Node));
            } else {
              EXPECT_TRUE(FiredNow) << "failed with nothing failing";
              EXPECT_EQ(Result.Status, EFI_OUT_OF_RESOURCES);
              EXPECT_TRUE(Result.Node.empty()) << HexText(Result.Node);
            }
            CheckPoolErrors();
          });
      ASSERT_GT(Fired, 0u) << "no allocation to fail";
      const Swept Converted = Sweep(Converter::Node, Text, Kind);
      EXPECT_EQ(HexText(Converted.Unfailed), HexText(Unfailed.Node));
      const uint64_t CopyAllocations = Case.Parameters.size() > kShortParamsLength ? 1 : 0;
      EXPECT_EQ(Converted.Fired, Fired + CopyAllocations);
    }
  }
}

// The device list publication, with the list installed after the entry
// point so that publication runs on its own, from its notification.
class PublicationSweepTest : public ::testing::Test {
 protected:
  struct Published {
    sim::ScenarioReport Report;
    bool Fired;  // whether the fault failed an allocation
  };

  // A fresh boot; publication runs with Fault armed (none: nothing fails).
  static Published Publish(const std::optional<InjectedFault> &Fault) {
    sim::ScenarioOptions Options;
    Options.DeviceList = sim::InstallTime::After;
    auto Boot = std::make_unique<sim::Scenario>(Options);
    pi::Expected<pi::Done> Prepared = Boot->Prepare();
    EXPECT_TRUE(Prepared.Ok()) << Prepared.Error().Message;
    EXPECT_EQ(Boot->RunEntry(), EFI_SUCCESS);
    std::optional<ArmedFault> Armed;
    if (Fault) {
      Armed.emplace(Boot->Firmware(), *Fault);
    }
    Boot->InstallDeviceList();
    bool Fired = false;
    if (Armed) {
      Armed->Disarm();
      Fired = Armed->Fired();
    }
    CheckHandedOver(*Boot);
    return {Boot->Report(), Fired};
  }

  // Every live block is the configuration record the driver keeps or part
  // of the list it handed over.
  static void CheckHandedOver(sim::Scenario &Boot) {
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
    EXPECT_EQ(Pool.LiveBlocks(), Kept + HandedOver) << "blocks beyond the record and the list";
  }

  // The list a publication left: null and empty, or its one entry with the
  // whole device path or none; with nothing failing, the whole path.
  static void CheckList(const Published &Run, const Published &Clean) {
    EXPECT_TRUE(Run.Report.Errors.empty()) << Run.Report.Errors.front();
    // The notification has closed its event all the same.
    EXPECT_EQ(Run.Report.OpenEvents, Clean.Report.OpenEvents);
    ASSERT_TRUE(Run.Report.DeviceList);
    const sim::DeviceListReport &List = *Run.Report.DeviceList;
    EXPECT_TRUE(List.Written);
    EXPECT_TRUE(List.OtherBytesIntact);
    if (List.ListNull) {
      EXPECT_TRUE(Run.Fired) << "no list with nothing failing";
      EXPECT_EQ(List.Count, 0);
      return;
    }
    EXPECT_EQ(List.Count, 1);
    ASSERT_TRUE(List.Entries);
    ASSERT_EQ(List.Entries->size(), 1u);
    EXPECT_EQ(List.Entries->front().Attributes, 0x40);
    EXPECT_EQ(List.Entries->front().Zero, 0u);
    // The whole device path or none: never a path short of a node.
    const std::optional<ByteVector> &Path = List.Entries->front().DevicePath;
    EXPECT_TRUE(Path || Run.Fired) << "no path with nothing failing";
    if (Path) {
      EXPECT_EQ(HexText(*Path), HexText(kDevicePath));
    }
  }
};

// The list, its entry and the entry's path make at least three allocations,
// so each sweep fails at least three.
TEST_F(PublicationSweepTest, EveryFailingAllocationLeavesAConsistentList) {
  const Published Clean = Publish(std::nullopt);
  ASSERT_TRUE(Clean.Report.DeviceList);
  ASSERT_EQ(Clean.Report.DeviceList->Count, 1);
  for (Persistence Kind : kPersistences) {
    const uint64_t Fired =
        SweepFaults(FaultSite::Allocations(Kind), [&](const InjectedFault &Fault) {
          SCOPED_TRACE(Describe(Fault));
          const Published Run = Publish(Fault);
          CheckList(Run, Clean);
          return Run.Fired;
        });
    EXPECT_GT(Fired, 2u);
  }
}

// A whole boot whose fourth allocation fails: after the configuration record,
// the path's buffer and the copy of its text, the first node, PciRoot(0x0).
// The device is published with a null path, not with a path that lacks its
// root node.
TEST(PublicationTest, FailedNodeOfABootPublishesANullPath) {
  sim::Scenario Boot(sim::ScenarioOptions{});
  pi::Expected<pi::Done> Prepared = Boot.Prepare();
  ASSERT_TRUE(Prepared.Ok()) << Prepared.Error().Message;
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
