#include "tools/dxe-sim/sim_option_rules.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "host/pi/value_text.h"
#include "host/text/text_codec.h"
#include "tools/common/file_io.h"
#include "tools/dxe-sim/sim_tool_status.h"

namespace sim_tool {

namespace {

uint64_t Number(std::string_view Text, const std::string &Option, uint64_t Max = UINT64_MAX) {
  pi::Expected<uint64_t> Parsed = pi::ParseNumber(Text, Max);
  if (!Parsed.Ok()) {
    throw BadValue{Option + ": " + Parsed.Error().Message};
  }
  return *Parsed;
}

std::vector<std::string> Split(const std::string &Text, char Separator) {
  std::vector<std::string> Parts(1);
  for (char Character : Text) {
    if (Character == Separator) {
      Parts.emplace_back();
    } else {
      Parts.back() += Character;
    }
  }
  return Parts;
}

template <typename Table>
auto Lookup(const Table &Rows, const std::string &Name) {
  auto Found =
      std::find_if(Rows.begin(), Rows.end(), [&](const auto &Row) { return Row.first == Name; });
  return Found == Rows.end() ? std::nullopt : std::optional(Found->second);
}

// The board name PCD is a CHAR16 string: a name that is not strict UTF-8,
// or holds a NUL that would end it early, is refused rather than mended.
std::u16string Board(const std::string &Text) {
  pi::Expected<std::u16string> Name = text::Utf8ToUtf16(Text);
  if (!Name.Ok()) {
    throw BadValue{"--board: " + Name.Error().Message};
  }
  return *Name;
}

std::array<uint8_t, 4> UsbFlags(const std::string &Text) {
  std::vector<std::string> Parts = Split(Text, ',');
  if (Parts.size() != 4) {
    throw BadValue{"--usb: expected four values A,B,C,D"};
  }
  std::array<uint8_t, 4> Flags{};
  for (size_t Index = 0; Index < 4; Index++) {
    Flags[Index] = static_cast<uint8_t>(Number(Parts[Index], "--usb", 0xFF));
  }
  return Flags;
}

void AddWindow(const std::string &Text, sim::ScenarioOptions &Options) {
  size_t Equals = Text.find('=');
  if (Equals == std::string::npos) {
    throw BadValue{"--window: expected N=STATE, not \"" + Text + "\""};
  }
  uint64_t Window = Number(std::string_view(Text).substr(0, Equals), "--window");
  if (Window < 1 || Window > sim::kScenarioWindows) {
    throw BadValue{"--window: N is 1 to " + std::to_string(sim::kScenarioWindows) + ", not " +
                   std::to_string(Window)};
  }
  const std::string State = Text.substr(Equals + 1);
  std::optional<sim::WindowState> Found = Lookup(kWindowStates, State);
  if (!Found) {
    throw BadValue{"--window: STATE \"" + State + "\" is none of " +
                   tool::WordList(NamesOf(kWindowStates))};
  }
  Options.Windows[Window - 1] = *Found;
}

EFI_STATUS Status(const std::string &Text) {
  if (std::optional<EFI_STATUS> Named = sim::StatusFromName(Text)) {
    return *Named;
  }
  if (Text.empty() || (Text[0] >= '0' && Text[0] <= '9')) {
    return Number(Text, "--fail: STATUS");
  }
  throw BadValue{"--fail: \"" + Text +
                 "\" is no status name: give one such as EFI_TIMEOUT or NOT_FOUND, or a number"};
}

void AddFault(const std::string &Text, sim::ScenarioOptions &Options) {
  std::vector<std::string> Parts = Split(Text, ':');
  if (Parts.size() != 2 && Parts.size() != 3) {
    throw BadValue{"--fail: expected SERVICE:N or SERVICE:N:STATUS, not \"" + Text + "\""};
  }
  std::string Known;
  for (const std::string &Name : sim::FailableServiceNames()) {
    Known += " " + Name;
  }
  std::optional<sim::Service> Called = sim::ServiceFromName(Parts[0]);
  if (!Called) {
    throw BadValue{"--fail: unknown service \"" + Parts[0] + "\"; known:" + Known};
  }
  if (!sim::CanFail(*Called)) {
    throw BadValue{"--fail: " + Parts[0] + " cannot be made to fail; those that can:" + Known};
  }
  uint64_t N = Number(Parts[1], "--fail: N");
  if (N == 0) {
    throw BadValue{"--fail: N counts calls from 1"};
  }
  sim::FaultSpec Fault{*Called, N, EFI_OUT_OF_RESOURCES};
  if (Parts.size() == 3) {
    Fault.Status = Status(Parts[2]);
  }
  Options.Faults.push_back(Fault);
}

std::vector<uint8_t> Contents(const std::string &Path, const tool::InputLimit &Limit) {
  tool::FileBytes File = tool::ReadFile(Path, Limit);
  if (!File.Ok()) {
    throw InputError{File.Problem};
  }
  return std::move(File.Bytes);
}

std::optional<std::vector<uint8_t>> Setup(const Given &Line) {
  const bool UsbGiven = Line.UsbGiven;
  if (Line.NoSetup && (UsbGiven || Line.SetupFileGiven)) {
    throw BadValue{"--no-setup cannot be combined with --usb or --setup-file"};
  }
  if (Line.NoSetup) {
    return std::nullopt;
  }
  if (!Line.SetupFileGiven) {
    return sim::ScenarioOptions::SetupWithUsb(UsbGiven ? UsbFlags(Line.Usb)
                                                       : std::array<uint8_t, 4>{1, 1, 1, 1});
  }
  std::optional<std::array<uint8_t, 4>> Usb;
  if (UsbGiven) {
    Usb = UsbFlags(Line.Usb);
  }
  std::vector<uint8_t> File = Contents(Line.SetupFile, kSetupLimit);
  if (Usb && File.size() < 74) {
    throw BadValue{"--usb: the Setup file is too short to hold bytes 70 to 73"};
  }
  if (Usb) {
    std::copy(Usb->begin(), Usb->end(), File.begin() + 70);
  }
  return File;
}

}  // namespace

sim::ScenarioOptions ShorthandScenario(const Given &Line) {
  sim::ScenarioOptions Options;
  if (Line.BoardGiven) {
    Options.Board = Board(Line.Board);
  }
  Options.Setup = Setup(Line);
  Options.DeviceList = *Lookup(kInstallTimes, Line.DeviceList);
  Options.Awaited = *Lookup(kInstallTimes, Line.Awaited);
  Options.PciIo = !Line.NoPciIo;
  Options.ReadyToBoot = !Line.NoReadyToBoot;
  Options.DxeServices = !Line.NoDxeServices;
  Options.StatusCode = !Line.NoStatusCode;
  Options.Pcd = !Line.NoPcd;
  for (const std::string &Window : Line.Windows) {
    AddWindow(Window, Options);
  }
  for (const std::string &Fault : Line.Faults) {
    AddFault(Fault, Options);
  }
  if (!Line.EfiImage.empty()) {
    Options.EfiImage = CheckedEfiImage(Line.EfiImage);
  }
  const bool Dispatched = !Line.FfsFile.empty() || !Line.FvFile.empty();
  if (Dispatched && !Line.EfiImage.empty()) {
    throw BadValue{"--efi cannot be combined with --ffs or --fv"};
  }
  if (!Line.FfsFile.empty() && !Line.FvFile.empty()) {
    throw BadValue{"--ffs and --fv exclude one another"};
  }
  if (Dispatched) {
    const bool Volume = !Line.FvFile.empty();
    const std::string &Path = Volume ? Line.FvFile : Line.FfsFile;
    const std::string Option = Volume ? "--fv: " : "--ffs: ";
    tool::FileBytes Input = tool::ReadFile(Path, kDispatchLimit);
    if (!Input.Ok()) {
      throw InputError{Option + Input.Problem};
    }
    pi::Expected<sim::FirmwareDrivers> Read = sim::ReadDispatchInput(
        Volume ? sim::DriverContainer::Volume : sim::DriverContainer::File, Path, Input.Bytes);
    if (!Read) {
      throw InputError{Option + Read.Error().Message};
    }
    Options.Dispatch = std::move(Read).Take();
  }
  return Options;
}

std::string CheckedEfiImage(const std::string &Path) {
  // An unreadable image is named with its reason now; the loader reads it,
  // and refuses one too large to be a driver, when the boot starts.
  if (std::string Problem = tool::ReadableProblem(Path); !Problem.empty()) {
    throw InputError{Problem};
  }
  return Path;
}

std::chrono::microseconds Seconds(const std::string &Text) {
  char *End = nullptr;
  const double Value = std::strtod(Text.c_str(), &End);
  if (Text.empty() || *End != '\0' || !(Value > 0) || Value > 86400) {
    throw BadValue{"--image-timeout: \"" + Text + "\" is not a time in seconds (up to a day)"};
  }
  return std::chrono::microseconds(std::llround(Value * 1e6));
}

}  // namespace sim_tool
