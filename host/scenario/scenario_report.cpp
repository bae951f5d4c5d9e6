// The scenario report's findings, and the report as readable text.
#include <cstdio>
#include <set>
#include <sstream>

#include "driver/board_setup.h"
#include "host/scenario/dispatch_report.h"
#include "host/scenario/report_strings.h"
#include "host/scenario/scenario.h"
#include "host/text/text_codec.h"
#include "support/unaligned.h"

namespace sim {

namespace {

std::string Hex(uint64_t Value) {
  char Text[24];
  std::snprintf(Text, sizeof Text, "0x%llX", static_cast<unsigned long long>(Value));
  return Text;
}

// One line per node of a path, with the node in text form where this
// report knows its layout.
std::string NodeText(const uint8_t *Node, size_t Length) {
  auto Field32 = [&](size_t At) { return ReadUnaligned32(&Node[At]); };
  uint8_t Type = Node[0];
  uint8_t SubType = Node[1];
  if (Type == 0x01 && SubType == 0x01 && Length == 6) {
    return "Pci(" + Hex(Node[5]) + "," + Hex(Node[4]) + ")";
  }
  if (Type == 0x02 && SubType == 0x01 && Length == 12) {
    uint32_t Hid = Field32(4);
    uint32_t Uid = Field32(8);
    if (Hid == 0x0A0341D0) {
      return "PciRoot(" + Hex(Uid) + ")";
    }
    if (Hid == 0x0A0841D0) {
      return "PcieRoot(" + Hex(Uid) + ")";
    }
    return "Acpi(" + Hex(Hid) + "," + Hex(Uid) + ")";
  }
  if (Type == 0x7F && SubType == 0xFF) {
    return "end of path";
  }
  if (Type == 0x7F && SubType == 0x01) {
    return "end of instance";
  }
  return "node type " + Hex(Type) + " subtype " + Hex(SubType);
}

void WritePathText(std::ostringstream &Out, const std::vector<uint8_t> &Path) {
  size_t Offset = 0;
  while (Offset + 4 <= Path.size()) {
    size_t Length = ReadUnaligned16(&Path[Offset + 2]);
    std::vector<uint8_t> Node(Path.begin() + static_cast<std::ptrdiff_t>(Offset),
                              Path.begin() + static_cast<std::ptrdiff_t>(Offset + Length));
    char Line[64];
    std::snprintf(Line, sizeof Line, "      +%-3zu type 0x%02X sub 0x%02X len %-3zu ", Offset,
                  Path[Offset], Path[Offset + 1], Length);
    Out << Line << NodeText(Path.data() + Offset, Length) << "  [" << text::BytesToHex(Node, " ")
        << "]\n";
    Offset += Length;
  }
}

const char *OwnerText(GcdOwner Owner) {
  switch (Owner) {
    case GcdOwner::Driver:
      return "driver";
    case GcdOwner::Other:
      return "other";
    case GcdOwner::None:
      break;
  }
  return "-";
}

}  // namespace

PoolShare HandedOverBlocks(const DeviceListProtocol &List, const SimPool &Pool) {
  std::set<const void *> Blocks;
  auto Hold = [&](const void *Block) {
    if (Block != nullptr && Pool.Owns(Block)) {
      Blocks.insert(Block);
    }
  };
  Hold(List.List);
  // The entries that the array's block holds: it is an array of pointers.
  constexpr size_t kPointerSize = sizeof(void *);
  const size_t Held =
      List.List != nullptr && Pool.Owns(List.List) ? Pool.BlockSize(List.List) / kPointerSize : 0;
  for (size_t Index = 0; Index < std::min<size_t>(List.Count, Held); Index++) {
    const DeviceListEntry *Entry = List.List[Index];
    Hold(Entry);
    if (Entry != nullptr && Pool.Owns(Entry) && Pool.BlockSize(Entry) >= sizeof(DeviceListEntry)) {
      Hold(Entry->DevicePath);
    }
  }
  PoolShare Share;
  for (const void *Block : Blocks) {
    Share.Blocks++;
    Share.Bytes += Pool.BlockSize(Block);
  }
  return Share;
}

std::string_view FindingName(FindingKind Kind) {
  switch (Kind) {
    case FindingKind::EntryStatus:
      return "entry-status";
    case FindingKind::Errors:
      return "errors";
    case FindingKind::PoolKept:
      return "pool-kept";
    case FindingKind::FaultNotFired:
      return "fault-not-fired";
  }
  return "unknown";
}

std::vector<Finding> Findings(const ScenarioReport &Report) {
  std::vector<Finding> Found;
  if (Report.EntryRan && EFI_ERROR(Report.EntryStatus)) {
    Found.push_back(
        {FindingKind::EntryStatus, "the entry point returned " + StatusName(Report.EntryStatus)});
  }
  if (!Report.Errors.empty()) {
    Found.push_back({FindingKind::Errors, "the report holds " +
                                              std::to_string(Report.Errors.size()) +
                                              " error(s), the first: " + Report.Errors.front()});
  }
  const PoolShare Kept{Report.LiveBlocks - std::min(Report.LiveBlocks, Report.HandedOver.Blocks),
                       Report.LiveBytes - std::min(Report.LiveBytes, Report.HandedOver.Bytes)};
  if (Kept != PoolShare{} && Kept != PoolShare{1, sizeof(SbBoardConfig)}) {
    Found.push_back({FindingKind::PoolKept,
                     "the pool holds " + std::to_string(Kept.Blocks) + " block(s) of " +
                         std::to_string(Kept.Bytes) +
                         " byte(s) besides the list handed over; the driver keeps only its " +
                         std::to_string(sizeof(SbBoardConfig)) + "-byte configuration record"});
  }
  for (const FaultReport &Fault : Report.Faults) {
    if (!Fault.Fired()) {
      const std::string Service(ServiceName(Fault.Fault.Called));
      Found.push_back({FindingKind::FaultNotFired,
                       "the fault " + Service + ":" + std::to_string(Fault.Fault.N) +
                           " never fired: the driver made " + std::to_string(Fault.Calls) + " " +
                           Service + " call(s)"});
    }
  }
  return Found;
}

std::string GcdMemoryTypeName(uint32_t Type) {
  static const char *const Names[] = {"NonExistent",    "Reserved",   "SystemMemory",
                                      "MemoryMappedIo", "Persistent", "MoreReliable",
                                      "Unaccepted"};
  return Type < sizeof(Names) / sizeof(Names[0]) ? Names[Type] : "Type" + std::to_string(Type);
}

std::string ReportText(const ScenarioReport &Report) {
  std::ostringstream Out;
  Out << "Board:         " << (Report.Board ? ReportUtf8(*Report.Board) : "(no PCD protocol)")
      << "\n";
  Out << "Entry point:   "
      << (Report.EntryRan
              ? StatusName(Report.EntryStatus) + " (" + StatusHex(Report.EntryStatus) + ")"
              : std::string("not run"))
      << "\n\n";
  if (Report.Dispatch) {
    WriteDispatchText(Out, *Report.Dispatch);
  }

  Out << "Status codes (" << Report.StatusCodes.size() << ")\n";
  for (const StatusCodeRecord &Code : Report.StatusCodes) {
    Out << "  type " << Code.Type << "  value " << FieldHex(Code.Value) << "  instance "
        << Code.Instance << "\n";
  }

  Out << "\nGCD memory map, 0xFEDC0000 to 0xFEDDFFFF\n";
  Out << "  base           end            type            attributes          capabilities       "
         " owner\n";
  for (const GcdDescriptorReport &Entry : Report.GcdMemory) {
    char Line[160];
    std::snprintf(Line, sizeof Line, "  %-14s %-14s %-15s %-19s %-19s %s\n",
                  Hex(Entry.Base).c_str(), Hex(Entry.Base + Entry.Length - 1).c_str(),
                  GcdMemoryTypeName(Entry.Type).c_str(), Hex(Entry.Attributes).c_str(),
                  Hex(Entry.Capabilities).c_str(), OwnerText(Entry.Owner));
    Out << Line;
  }

  Out << "\nMMIO trace (" << Report.Mmio.size() << " accesses)\n";
  for (const MmioAccess &Access : Report.Mmio) {
    Out << "  " << (Access.Kind == MmioAccess::Op::Read ? "read  " : "write ")
        << Hex(Access.Address) << "  " << FieldHex(Access.Value) << "\n";
  }
  Out << "Indirect registers written\n";
  for (const auto &[Register, Value] : Report.IndirectRegisters) {
    Out << "  " << Hex(Register) << " = " << FieldHex(Value) << "\n";
  }

  Out << "\nDevice list: ";
  if (!Report.DeviceList) {
    Out << "consumer never installed\n";
  } else if (!Report.DeviceList->Written) {
    Out << "installed, not written\n";
  } else {
    const DeviceListReport &List = *Report.DeviceList;
    Out << "Count " << int(List.Count) << ", List " << (List.ListNull ? "null" : "set")
        << (List.ListWrittenFirst ? ", List written first" : ", List NOT written first")
        << (List.OtherBytesIntact ? "" : ", OTHER BYTES OF THE INTERFACE CHANGED") << "\n";
    if (List.Entries) {
      for (size_t Index = 0; Index < List.Entries->size(); Index++) {
        const DeviceEntryReport &Entry = (*List.Entries)[Index];
        Out << "  entry " << Index << ": attributes " << Hex(Entry.Attributes) << ", zero field "
            << Hex(Entry.Zero) << "\n";
        if (Entry.DevicePath) {
          Out << "    device path (" << Entry.DevicePath->size() << " bytes)\n";
          WritePathText(Out, *Entry.DevicePath);
        } else {
          Out << "    device path: null\n";
        }
      }
    }
  }

  WriteEventsText(Out, Report.Events);
  Out << "\nDriver events still open: " << Report.OpenEvents << "\n";
  if (Report.CallsIntoUnloadedImage != 0) {
    Out << "Notifications into the unloaded image: " << Report.CallsIntoUnloadedImage << "\n";
  }
  Out << "Pool still allocated: " << Report.LiveBlocks << " blocks, " << Report.LiveBytes
      << " bytes (handed over with the device list: " << Report.HandedOver.Blocks << " blocks, "
      << Report.HandedOver.Bytes << " bytes)\n";
  Out << "Injected faults: "
      << (Report.Faults.empty() ? "none" : std::to_string(Report.Faults.size())) << "\n";
  for (const FaultReport &Fault : Report.Faults) {
    Out << "  " << ServiceName(Fault.Fault.Called) << " call " << Fault.Fault.N << " fails with "
        << StatusName(Fault.Fault.Status) << ": "
        << (Fault.Fired() ? "fired"
                          : "never fired (only " + std::to_string(Fault.Calls) + " call(s) made)")
        << "\n";
  }
  for (const std::string &Error : Report.Errors) {
    Out << "ERROR: " << ReportUtf8(Error) << "\n";
  }
  const std::vector<Finding> Found = Findings(Report);
  Out << "Findings: " << (Found.empty() ? "none" : std::to_string(Found.size())) << "\n";
  for (const Finding &Item : Found) {
    Out << "  " << FindingName(Item.Kind) << ": " << ReportUtf8(Item.Message) << "\n";
  }
  return Out.str();
}

}  // namespace sim
