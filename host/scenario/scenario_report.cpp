// The scenario report as readable text.
#include <cstdio>
#include <sstream>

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

  Out << "\nDriver events still open: " << Report.OpenEvents << "\n";
  if (Report.CallsIntoUnloadedImage != 0) {
    Out << "Notifications into the unloaded image: " << Report.CallsIntoUnloadedImage << "\n";
  }
  Out << "Pool still allocated: " << Report.LiveBlocks << " blocks, " << Report.LiveBytes
      << " bytes\n";
  for (const std::string &Error : Report.Errors) {
    Out << "ERROR: " << Error << "\n";
  }
  return Out.str();
}

}  // namespace sim
