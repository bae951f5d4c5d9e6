// The scenario report's findings, and the report as readable text.
#include <cstdio>
#include <set>
#include <sstream>

#include "driver/board_setup.h"
#include "host/decode/device_path_decoder.h"
#include "host/pi/value_text.h"
#include "host/scenario/dispatch_report.h"
#include "host/scenario/report_strings.h"
#include "host/scenario/scenario.h"
#include "host/text/text_codec.h"
#include "support/unaligned.h"

namespace sim {

namespace {

// The node's text as the decoder writes it within the path; the end nodes
// by their role.
std::string NodeText(const devpath::DecodedNode &Node) {
  switch (Node.Role) {
    case devpath::NodeRole::EndOfPath:
      return "end of path";
    case devpath::NodeRole::EndOfInstance:
      return "end of instance";
    case devpath::NodeRole::Node:
      break;
  }
  return Node.Text;
}

// The path's text, then one line per node with its bytes and its text; an
// ill-formed path shows the decoder's error instead, and its nodes' bytes.
void WritePathText(std::ostringstream &Out, const std::vector<uint8_t> &Path) {
  pi::Expected<std::string> Text = devpath::DecodeDevicePathUtf8(Path);
  pi::Expected<std::vector<devpath::DecodedNode>> Nodes = devpath::DecodeDevicePathNodes(Path);
  Out << "      text: " << (Text ? *Text : "ill-formed: " + Text.Error().Message) << "\n";
  size_t Offset = 0;
  size_t Index = 0;
  while (Offset + 4 <= Path.size()) {
    size_t Length = ReadUnaligned16(&Path[Offset + 2]);
    if (Length < 4 || Offset + Length > Path.size()) {
      break;
    }
    std::vector<uint8_t> Node(Path.begin() + static_cast<std::ptrdiff_t>(Offset),
                              Path.begin() + static_cast<std::ptrdiff_t>(Offset + Length));
    char Line[64];
    std::snprintf(Line, sizeof Line, "      +%-3zu type %s sub %s len %-3zu ", Offset,
                  pi::HexField(Path[Offset]).c_str(), pi::HexField(Path[Offset + 1]).c_str(),
                  Length);
    const bool Known = Nodes && Index < Nodes->size() && (*Nodes)[Index].Offset == Offset;
    Out << Line << (Known ? NodeText((*Nodes)[Index]) : "?") << "  [" << text::BytesToHex(Node, " ")
        << "]\n";
    Offset += Length;
    Index++;
  }
}

std::string StatusText(EFI_STATUS Status) {
  return StatusName(Status) + " (" + StatusHex(Status) + ")";
}

void WriteDriverCalls(std::ostringstream &Out, const std::vector<DriverCallReport> &Calls) {
  Out << "Driver calls (" << Calls.size() << ")\n";
  for (const DriverCallReport &Call : Calls) {
    Out << "  " << DriverFunctionName(Call.Function) << ": " << StatusText(Call.Status) << "\n";
  }
}

void WriteGcdCalls(std::ostringstream &Out, const std::vector<GcdCallRecord> &Calls) {
  Out << "\nGCD calls of the driver (" << Calls.size() << ")\n";
  for (const GcdCallRecord &Call : Calls) {
    const GcdCallArguments Given = GcdCallArgumentsOf(Call);
    std::string Arguments = "base " + pi::HexNumber(Call.Base);
    if (Given.Length) {
      Arguments += " length " + pi::HexNumber(*Given.Length);
    }
    if (Given.Type) {
      Arguments += " type " + *Given.Type;
    }
    if (Given.Capabilities) {
      Arguments += " capabilities " + pi::HexNumber(*Given.Capabilities);
    }
    if (Given.Attributes) {
      Arguments += " attributes " + pi::HexNumber(*Given.Attributes);
    }
    if (Given.AllocateType) {
      Arguments += " at " + *Given.AllocateType + " alignment " + pi::HexNumber(*Given.Alignment);
    }
    char Line[160];
    std::snprintf(Line, sizeof Line, "  %-24s %-62s ",
                  std::string(ServiceName(Call.Called)).c_str(), Arguments.c_str());
    Out << Line << StatusName(Call.Status) << "\n";
  }
}

void WriteVariableCalls(std::ostringstream &Out, const std::vector<VariableCallRecord> &Calls) {
  Out << "\nVariable calls of the driver (" << Calls.size() << ")\n";
  for (const VariableCallRecord &Call : Calls) {
    Out << "  GetVariable "
        << (Call.Name ? "\"" + ReportUtf8(*Call.Name) + "\"" : std::string("(null name)")) << " "
        << (Call.Vendor ? pi::GuidText(*Call.Vendor) : std::string("(null vendor)"))
        << ", Attributes " << (Call.AttributesNull ? "null" : "set") << ", DataSize "
        << (Call.DataSize ? std::to_string(*Call.DataSize) : std::string("null")) << ", Data "
        << (Call.DataNull ? "null" : "set") << ": " << StatusName(Call.Status) << "\n";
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

// Counts the pool blocks reachable from the installed list: the pointer array, the entries and
// their device paths. Findings subtracts this share from the live pool. The set holds addresses,
// so a block that two entries point to counts once.
PoolShare HandedOverBlocks(const DeviceListProtocol &List, const SimPool &Pool) {
  std::set<const void *> Blocks;
  auto Hold = [&](const void *Block) {
    // Null and memory outside the pool, such as static data of a driver, add nothing to the share.
    if (Block != nullptr && Pool.Owns(Block)) {
      Blocks.insert(Block);
    }
  };
  Hold(List.List);
  // The entries that the array's block holds: it is an array of pointers.
  constexpr size_t kPointerSize = sizeof(void *);
  // The driver wrote Count, so it is not relied on alone. With 8-byte pointers a 24-byte block
  // holds 3 entries, and a Count of 5 still reads just 3. An array outside the pool has no known
  // size, so Held is 0 and its entries are not followed.
  const size_t Held =
      List.List != nullptr && Pool.Owns(List.List) ? Pool.BlockSize(List.List) / kPointerSize : 0;
  for (size_t Index = 0; Index < std::min<size_t>(List.Count, Held); Index++) {
    const DeviceListEntry *Entry = List.List[Index];
    Hold(Entry);
    // DevicePath is read only from a pool block large enough for a whole entry. A smaller block
    // has already been counted itself, but nothing is read from it.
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

// These words appear in both forms of the report, so renaming one changes the JSON "kind" as well.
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

// Derives what deserves attention from a finished report without changing it. ReportText and
// ReportJson each call it, which keeps their findings the same and in the same order.
std::vector<Finding> Findings(const ScenarioReport &Report) {
  std::vector<Finding> Found;
  // EntryStatus counts only if the entry point ran.
  if (Report.EntryRan && EFI_ERROR(Report.EntryStatus)) {
    Found.push_back(
        {FindingKind::EntryStatus, "the entry point returned " + StatusName(Report.EntryStatus)});
  }
  if (!Report.Errors.empty()) {
    Found.push_back({FindingKind::Errors, "the report holds " +
                                              std::to_string(Report.Errors.size()) +
                                              " error(s), the first: " + Report.Errors.front()});
  }
  // What the driver kept is the live pool less the share handed over. The std::min stops the
  // unsigned subtraction from wrapping: 2 live blocks less 3 handed over gives 0.
  const PoolShare Kept{Report.LiveBlocks - std::min(Report.LiveBlocks, Report.HandedOver.Blocks),
                       Report.LiveBytes - std::min(Report.LiveBytes, Report.HandedOver.Bytes)};
  // Two results are accepted: nothing kept, or a single block of exactly the configuration
  // record's size. With 5 live blocks and 4 handed over, the one left passes only if its byte
  // count matches too.
  if (Kept != PoolShare{} && Kept != PoolShare{1, sizeof(SbBoardConfig)}) {
    Found.push_back({FindingKind::PoolKept,
                     "the pool holds " + std::to_string(Kept.Blocks) + " block(s) of " +
                         std::to_string(Kept.Bytes) +
                         " byte(s) besides the list handed over; the driver keeps only its " +
                         std::to_string(sizeof(SbBoardConfig)) + "-byte configuration record"});
  }
  for (const FaultReport &Fault : Report.Faults) {
    // A scenario whose fault never fired did not test what it set out to. For a fault on call 3 of
    // a service called twice, the message says that 2 calls were made.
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

std::string_view DriverFunctionName(DriverFunction Function) {
  switch (Function) {
    case DriverFunction::DriverEntry:
      return "DriverEntry";
    case DriverFunction::ReserveMmioWindows:
      return "ReserveMmioWindows";
  }
  return "unknown";
}

std::string ReportText(const ScenarioReport &Report) {
  std::ostringstream Out;
  Out << "Board:         " << (Report.Board ? ReportUtf8(*Report.Board) : "(no PCD protocol)")
      << "\n";
  Out << "Entry point:   "
      << (Report.EntryRan ? StatusText(Report.EntryStatus) : std::string("not run")) << "\n";
  if (Report.Stop) {
    Out << "Image stopped: " << ReportUtf8(Report.Stop->Line) << "\n";
  }
  Out << "\n";
  if (Report.Dispatch) {
    WriteDispatchText(Out, *Report.Dispatch);
  }

  Out << "Status codes (" << Report.StatusCodes.size() << ")\n";
  for (const StatusCodeRecord &Code : Report.StatusCodes) {
    Out << "  type " << Code.Type << "  value " << pi::HexField(Code.Value) << "  instance "
        << Code.Instance << "\n";
  }

  Out << "\nGCD memory map, 0xFEDC0000 to 0xFEDDFFFF\n";
  Out << "  base           end            type            attributes          capabilities       "
         " owner\n";
  for (const GcdDescriptorReport &Entry : Report.GcdMemory) {
    char Line[160];
    std::snprintf(Line, sizeof Line, "  %-14s %-14s %-15s %-19s %-19s %s\n",
                  pi::HexNumber(Entry.Base).c_str(),
                  pi::HexNumber(Entry.Base + Entry.Length - 1).c_str(),
                  GcdMemoryTypeName(Entry.Type).c_str(), pi::HexNumber(Entry.Attributes).c_str(),
                  pi::HexNumber(Entry.Capabilities).c_str(), OwnerText(Entry.Owner));
    Out << Line;
  }
  WriteGcdCalls(Out, Report.GcdCalls);
  WriteVariableCalls(Out, Report.VariableCalls);

  Out << "\nMMIO trace (" << Report.Mmio.size() << " accesses)\n";
  for (const MmioAccess &Access : Report.Mmio) {
    Out << "  " << (Access.Kind == MmioAccess::Op::Read ? "read  " : "write ")
        << pi::HexNumber(Access.Address) << "  " << pi::HexField(Access.Value) << "\n";
  }
  Out << "Indirect registers written\n";
  for (const auto &[Register, Value] : Report.IndirectRegisters) {
    Out << "  " << pi::HexNumber(Register) << " = " << pi::HexField(Value) << "\n";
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
        Out << "  entry " << Index << ": attributes " << pi::HexNumber(Entry.Attributes)
            << ", zero field " << pi::HexNumber(Entry.Zero) << "\n";
        Out << "    record: " << EntryRecordHex(Entry.Record, " ") << "\n";
        if (Entry.DevicePath) {
          Out << "    device path (" << Entry.DevicePath->size() << " bytes)\n";
          WritePathText(Out, *Entry.DevicePath);
        } else {
          Out << "    device path: null\n";
        }
      }
    }
  }

  Out << "\n";
  WriteDriverCalls(Out, Report.DriverCalls);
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
  for (size_t Index = 0; Index < Report.Errors.size(); Index++) {
    Out << "ERROR: ";
    if (Index < Report.ErrorOwners.size()) {
      Out << RuleOwnerName(Report.ErrorOwners[Index]) << ": ";
    }
    Out << ReportUtf8(Report.Errors[Index]) << "\n";
  }
  const std::vector<Finding> Found = Findings(Report);
  Out << "Findings: " << (Found.empty() ? "none" : std::to_string(Found.size())) << "\n";
  for (const Finding &Item : Found) {
    Out << "  " << FindingName(Item.Kind) << ": " << ReportUtf8(Item.Message) << "\n";
  }
  return Out.str();
}

}  // namespace sim
