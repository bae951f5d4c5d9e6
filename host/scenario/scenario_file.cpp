#include "host/scenario/scenario_file.h"

#include <array>
#include <utility>

#include "host/firmware/service.h"
#include "host/pi/value_text.h"
#include "host/scenario/status_name.h"
#include "host/text/text_codec.h"
#include "uefi/device_list_protocol.h"

namespace sim {

namespace {

// The words of the file for its enumerations, one table each.
constexpr std::array<std::pair<std::string_view, GcdOwner>, 3> kOwners = {{
    {"none", GcdOwner::None},
    {"driver", GcdOwner::Driver},
    {"other", GcdOwner::Other},
}};

// Unlike memory types, which are looked up through GcdMemoryTypeName, the I/O types have their
// numbers written out here; GcdRange stores them in the same Type field.
constexpr std::array<std::pair<std::string_view, uint32_t>, 3> kIoTypes = {{
    {"NonExistent", 0},
    {"Reserved", 1},
    {"Io", 2},
}};

constexpr std::array<std::pair<std::string_view, ConfigTableKind>, 3> kTableKinds = {{
    {"dxe-services", ConfigTableKind::DxeServices},
    {"null", ConfigTableKind::Null},
    {"other", ConfigTableKind::Other},
}};

// Just the steps an "install" key may name. Signalling and the board name have keys of their own
// in Step, and RunEntry is placed by ParseScenarioFile, so a file cannot ask for it.
constexpr std::array<std::pair<std::string_view, BootStep>, 4> kInstallable = {{
    {"device-list", BootStep::InstallDeviceList},
    {"pci-io", BootStep::InstallPciIo},
    {"awaited", BootStep::InstallAwaited},
    {"pcd", BootStep::InstallPcd},
}};

// Looks a word up by exact, case-sensitive match; the return type follows from the table's second
// column. The known words are gathered along the way for the message: "cpu" against kOwners fails
// with "cpu" is none of none, driver, other.
template <typename Table>
auto Word(const JsonAt &At, const Table &Rows) {
  const std::string Text = At.String();
  std::string Known;
  for (const auto &Row : Rows) {
    if (Row.first == Text) {
      return Row.second;
    }
    Known += (Known.empty() ? "" : ", ") + std::string(Row.first);
  }
  At.Fail("\"" + Text + "\" is none of " + Known);
}

std::u16string Utf16(const JsonAt &At) {
  pi::Expected<std::u16string> Decoded = text::Utf8ToUtf16(At.String());
  if (!Decoded.Ok()) {
    At.Fail(Decoded.Error().Message);
  }
  return *Decoded;
}

std::vector<uint8_t> Bytes(const JsonAt &At) {
  pi::Expected<std::vector<uint8_t>> Decoded = text::HexToBytes(At.String(), " ");
  if (!Decoded.Ok()) {
    At.Fail(Decoded.Error().Message);
  }
  return *Decoded;
}

EFI_GUID Guid(const JsonAt &At) {
  std::optional<EFI_GUID> Parsed = pi::ParseGuid(At.String());
  if (!Parsed) {
    At.Fail("\"" + At.String() + "\" is not a GUID in registry format");
  }
  return *Parsed;
}

// Takes a status name or a number. A string that is no known name is refused here only if it does
// not begin with a digit; "7x" goes on to Unsigned, which judges it as a number, as does any value
// that is not a string.
EFI_STATUS Status(const JsonAt &At) {
  if (At.Value().is_string()) {
    if (std::optional<EFI_STATUS> Named = StatusFromName(At.String())) {
      return *Named;
    }
    const std::string Text = At.String();
    if (Text.empty() || Text[0] < '0' || Text[0] > '9') {
      At.Fail("\"" + Text + "\" is no status name");
    }
  }
  return At.Unsigned();
}

// The type is the index at which GcdMemoryTypeName yields the word, so there is no second table
// here to keep in step with the names.
uint32_t MemoryType(const JsonAt &At) {
  const std::string Text = At.String();
  std::string Known;
  for (uint32_t Type = 0; Type < EfiGcdMemoryTypeMaximum; Type++) {
    if (GcdMemoryTypeName(Type) == Text) {
      return Type;
    }
    Known += (Known.empty() ? "" : ", ") + GcdMemoryTypeName(Type);
  }
  At.Fail("\"" + Text + "\" is none of " + Known);
}

// Memory picks both the permitted keys and the vocabulary for "type". Capabilities and attributes
// are not among the keys of an I/O range.
GcdSpaceSpec GcdRange(const JsonAt &Item, bool Memory) {
  const JsonAt Range =
      Memory ? Item.Object({"base", "length", "type", "capabilities", "attributes", "owner"})
             : Item.Object({"base", "length", "type", "owner"});
  GcdSpaceSpec Spec;
  Spec.Base = Range["base"].Unsigned();
  Spec.Length = Range["length"].Unsigned();
  Spec.Type = Memory ? MemoryType(Range["type"]) : Word(Range["type"], kIoTypes);
  // The keys tested with Has are optional; without them the defaults of GcdSpaceSpec stand.
  if (Range.Has("capabilities")) {
    Spec.Capabilities = Range["capabilities"].Unsigned();
  }
  if (Range.Has("attributes")) {
    Spec.Attributes = Range["attributes"].Unsigned();
  }
  if (Range.Has("owner")) {
    Spec.Owner = Word(Range["owner"], kOwners);
  }
  return Spec;
}

// The data is built in a fixed order: bytes, then zero padding up to size, then the patches. With
// bytes "01 02", size 4 and a patch of "FF" at offset 2, the result is 01 02 FF 00.
VariableSpec Variable(const JsonAt &Item) {
  const JsonAt At = Item.Object({"name", "guid", "attributes", "bytes", "size", "patch"});
  VariableSpec Spec{Utf16(At["name"]),
                    Guid(At["guid"]),
                    static_cast<uint32_t>(At["attributes"].Unsigned(UINT32_MAX)),
                    {}};
  if (At.Has("bytes")) {
    Spec.Data = Bytes(At["bytes"]);
  }
  if (At.Has("size")) {
    const JsonAt Size = At["size"];
    // The limit of 1 MiB bounds the allocation that a size in the file can cause.
    const uint64_t Wanted = Size.Unsigned(1 << 20);
    // A size may extend the data but not cut it; otherwise resize would silently drop bytes the
    // file spelled out.
    if (Wanted < Spec.Data.size()) {
      Size.Fail("the variable's bytes are longer than its size");
    }
    Spec.Data.resize(Wanted, 0);
  }
  if (At.Has("patch")) {
    for (const JsonAt &Patch : At["patch"].Array()) {
      const JsonAt Change = Patch.Object({"offset", "bytes"});
      // With the offset limited to 1 MiB, the sum in the next check cannot wrap around.
      const uint64_t Offset = Change["offset"].Unsigned(1 << 20);
      const std::vector<uint8_t> New = Bytes(Change["bytes"]);
      // A patch may end exactly at the end but cannot grow the data. For 4 bytes, two bytes at
      // offset 2 fit (2 + 2 = 4), while at offset 3 they fail (5 > 4).
      if (Offset + New.size() > Spec.Data.size()) {
        Patch.Fail("the bytes end past the variable's size");
      }
      // Patches apply in file order, so where two overlap the later one wins.
      std::copy(New.begin(), New.end(), Spec.Data.begin() + static_cast<std::ptrdiff_t>(Offset));
    }
  }
  return Spec;
}

// Each key is optional, and one that is absent leaves its option as the caller had it.
void ReadPlatform(const JsonAt &Given, ScenarioOptions &Options) {
  const JsonAt At =
      Given.Object({"board", "pcd_protocol", "pcd_pointers", "status_code_protocol", "variables",
                    "configuration_table", "gcd_memory", "gcd_io", "allocation_faults"});
  if (At.Has("board")) {
    // Three cases: no key changes nothing, null turns Pcd off, and a string turns it on and names
    // the board.
    Options.Pcd = !At["board"].IsNull();
    if (Options.Pcd) {
      Options.Board = Utf16(At["board"]);
    }
  }
  if (At.Has("pcd_protocol")) {
    // The sense is inverted: false in the file sets PcdLate.
    Options.PcdLate = !At["pcd_protocol"].Bool();
  }
  if (At.Has("pcd_pointers")) {
    for (const JsonAt &Item : At["pcd_pointers"].Array()) {
      const JsonAt Pointer = Item.Object({"token", "bytes"});
      Options.PcdPointers.push_back({Pointer["token"].Unsigned(), Bytes(Pointer["bytes"])});
    }
  }
  if (At.Has("status_code_protocol")) {
    Options.StatusCode = At["status_code_protocol"].Bool();
  }
  if (At.Has("variables")) {
    // The file's variables replace the default Setup.
    Options.Setup.reset();
    for (const JsonAt &Item : At["variables"].Array()) {
      Options.Variables.push_back(Variable(Item));
    }
  }
  if (At.Has("configuration_table")) {
    // Done before the loop so that an empty array gives an empty list, which differs from a file
    // without the key, where the optional is left alone.
    Options.ConfigurationTables.emplace();
    for (const JsonAt &Item : At["configuration_table"].Array()) {
      const JsonAt Entry = Item.Object({"guid", "table"});
      Options.ConfigurationTables->push_back(
          {Guid(Entry["guid"]), Word(Entry["table"], kTableKinds)});
    }
  }
  // One loop reads both maps; the flag paired with the key selects the rules in GcdRange and the
  // list appended to.
  for (const auto &[Key, Memory] : {std::pair{"gcd_memory", true}, std::pair{"gcd_io", false}}) {
    if (At.Has(Key)) {
      for (const JsonAt &Item : At[Key].Array()) {
        (Memory ? Options.GcdMemory : Options.GcdIo).push_back(GcdRange(Item, Memory));
      }
    }
  }
  if (At.Has("allocation_faults")) {
    for (const JsonAt &Item : At["allocation_faults"].Array()) {
      const JsonAt Fault = Item.Object({"base", "status"});
      AllocationFaultSpec Spec{Fault["base"].Unsigned()};
      if (Fault.Has("status")) {
        Spec.Status = Status(Fault["status"]);
      }
      Options.AllocationFaults.push_back(Spec);
    }
  }
}

// Unknown keys are refused by Object, so a size of 1 means exactly one of the three. An empty step
// and a step with two keys both fail, which leaves no doubt about the order of actions.
TimelineStep Step(const JsonAt &Item) {
  const JsonAt At = Item.Object({"install", "signal", "set_board"});
  if (At.Value().size() != 1) {
    At.Fail("a step is one of {\"install\": ...}, {\"signal\": ...}, {\"set_board\": ...}");
  }
  if (At.Has("install")) {
    return {Word(At["install"], kInstallable), {}};
  }
  if (At.Has("signal")) {
    if (At["signal"].String() != "ready-to-boot") {
      At["signal"].Fail("the one group that can be signalled is \"ready-to-boot\"");
    }
    return {BootStep::SignalReadyToBoot, {}};
  }
  // Only "set_board" can be left here, as the other two keys have returned.
  return {BootStep::SetBoardName, Utf16(At["set_board"])};
}

void ReadTimeline(const JsonAt &At, std::vector<TimelineStep> &Steps) {
  for (const JsonAt &Item : At.Array()) {
    Steps.push_back(Step(Item));
  }
}

FaultSpec Fault(const JsonAt &Item) {
  const JsonAt At = Item.Object({"service", "call", "status"});
  const std::string Name = At["service"].String();
  std::optional<Service> Called = ServiceFromName(Name);
  // A real service that cannot be made to fail is refused just like an unknown name, with the list
  // of those that can.
  if (!Called || !CanFail(*Called)) {
    std::string Known;
    for (const std::string &Failable : FailableServiceNames()) {
      Known += (Known.empty() ? "" : ", ") + Failable;
    }
    At["service"].Fail("\"" + Name + "\" is no service that can fail; those that can: " + Known);
  }
  const uint64_t N = At["call"].Unsigned();
  if (N == 0) {
    At["call"].Fail("calls count from 1");
  }
  // Without a "status" key the chosen call fails with EFI_OUT_OF_RESOURCES.
  FaultSpec Spec{*Called, N, EFI_OUT_OF_RESOURCES};
  if (At.Has("status")) {
    Spec.Status = Status(At["status"]);
  }
  return Spec;
}

ScenarioFile ReadScenarioFile(const Json &Document) {
  const JsonAt At =
      JsonAt(Document, "$")
          .Object({"description", "platform", "before_entry", "timeline", "faults", "expect"});
  ScenarioFile File;
  if (At.Has("description")) {
    File.Description = At["description"].String();
  }
  if (At.Has("platform")) {
    ReadPlatform(At["platform"], File.Options);
  }
  std::vector<TimelineStep> Steps;
  if (At.Has("before_entry")) {
    ReadTimeline(At["before_entry"], Steps);
  }
  Steps.push_back({BootStep::RunEntry, {}});
  if (At.Has("timeline")) {
    ReadTimeline(At["timeline"], Steps);
  }
  File.Options.Steps = std::move(Steps);
  if (At.Has("faults")) {
    for (const JsonAt &Item : At["faults"].Array()) {
      File.Options.Faults.push_back(Fault(Item));
    }
  }
  if (At.Has("expect")) {
    const JsonAt Expect = At["expect"];
    if (!Expect.Value().is_object()) {
      Expect.Fail("expected an object: the part of the JSON report to compare");
    }
    File.Expected = Expect.Value();
  }
  return File;
}

}  // namespace

pi::Expected<ScenarioFile> ParseScenarioFile(std::string_view Text) {
  pi::Expected<Json> Document = ParseJsonText(Text);
  if (!Document) {
    return Document.Error();
  }
  try {
    return ReadScenarioFile(*Document);
  } catch (const JsonInputError &Error) {
    return pi::Error{.Message = Error.what()};
  }
}

}  // namespace sim
