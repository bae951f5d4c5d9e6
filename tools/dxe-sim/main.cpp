// dxe-sim: boots the southbridge driver in the simulated DXE firmware, drives
// the rest of boot and reports every effect the driver had.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "host/scenario/scenario.h"
#include "host/text/text_codec.h"

namespace {

constexpr const char *kUsage = R"(usage: dxe-sim [options]

Boots the Quenlar southbridge driver in a simulated DXE firmware, then
installs DeviceListProtocol, a PCI I/O protocol and AwaitedProtocol as asked,
signals the ready-to-boot group and reports what the driver did.

  --board NAME              board name PCD (default "Quenlar")
  --usb A,B,C,D             Setup bytes 70 to 73, the USB port 0-3 flags (default 1,1,1,1)
  --setup-file FILE         use FILE as the raw Setup variable
  --no-setup                no Setup variable
  --device-list WHEN        before|after|never: DeviceListProtocol installed before or
                            after the entry point, or never (default before)
  --awaited WHEN            before|after|never: AwaitedProtocol installed before or after
                            the PCI I/O protocol, or never (default after)
  --no-pci-io               install no PCI I/O protocol
  --no-ready-to-boot        do not signal the ready-to-boot group
  --no-dxe-services         no DXE services table in the configuration table
  --no-status-code          no status code protocol
  --no-pcd                  no PCD protocol
  --window N=STATE          state of window N (1 to 12) before boot: absent, mmio,
                            reserved, owned or alloc-fails
  --fail SERVICE:N[:STATUS] the driver's Nth call of SERVICE fails (with STATUS, a
                            number or a name such as EFI_NOT_FOUND; default
                            EFI_OUT_OF_RESOURCES); repeatable
  --efi IMAGE               run the built PE32+ image instead of the linked driver
  --json                    print the report as one JSON object
  --help                    this text
)";

struct UsageError {
  std::string Message;
};

// The board name PCD is a CHAR16 string: a name that is not strict UTF-8,
// or holds a NUL that would end it early, is refused rather than mended.
std::u16string Utf16(const std::string &Text) {
  text::Decoded<std::u16string> Name = text::Utf8ToUtf16(Text);
  if (!Name.Ok()) {
    throw UsageError{"--board: " + text::Describe(Name.Error())};
  }
  return *Name;
}

uint64_t ParseNumber(const std::string &Text, const std::string &Option) {
  if (Text.empty()) {
    throw UsageError{Option + ": a number is missing"};
  }
  char *End = nullptr;
  errno = 0;
  unsigned long long Value = std::strtoull(Text.c_str(), &End, 0);
  if (*End != '\0' || errno != 0 || Text[0] == '-') {
    throw UsageError{Option + ": \"" + Text + "\" is not a number"};
  }
  return Value;
}

sim::InstallTime ParseWhen(const std::string &Text, const std::string &Option) {
  if (Text == "before") {
    return sim::InstallTime::Before;
  }
  if (Text == "after") {
    return sim::InstallTime::After;
  }
  if (Text == "never") {
    return sim::InstallTime::Never;
  }
  throw UsageError{Option + ": expected before, after or never, not \"" + Text + "\""};
}

std::vector<std::string> Split(const std::string &Text, char Separator) {
  std::vector<std::string> Parts;
  std::string Part;
  std::istringstream Stream(Text);
  while (std::getline(Stream, Part, Separator)) {
    Parts.push_back(Part);
  }
  if (!Text.empty() && Text.back() == Separator) {
    Parts.emplace_back();
  }
  return Parts;
}

std::array<uint8_t, 4> ParseUsb(const std::string &Text) {
  std::vector<std::string> Parts = Split(Text, ',');
  if (Parts.size() != 4) {
    throw UsageError{"--usb: expected four values A,B,C,D"};
  }
  std::array<uint8_t, 4> Flags{};
  for (size_t Index = 0; Index < 4; Index++) {
    uint64_t Value = ParseNumber(Parts[Index], "--usb");
    if (Value > 0xFF) {
      throw UsageError{"--usb: each value is one byte (0 to 255)"};
    }
    Flags[Index] = static_cast<uint8_t>(Value);
  }
  return Flags;
}

void ParseWindow(const std::string &Text, sim::ScenarioOptions &Options) {
  size_t Equals = Text.find('=');
  if (Equals == std::string::npos) {
    throw UsageError{"--window: expected N=STATE"};
  }
  uint64_t Number = ParseNumber(Text.substr(0, Equals), "--window");
  if (Number < 1 || Number > sim::kScenarioWindows) {
    throw UsageError{"--window: N is 1 to 12"};
  }
  std::string State = Text.substr(Equals + 1);
  static const std::vector<std::pair<std::string, sim::WindowState>> States = {
      {"absent", sim::WindowState::Absent},          {"mmio", sim::WindowState::Mmio},
      {"reserved", sim::WindowState::Reserved},      {"owned", sim::WindowState::Owned},
      {"alloc-fails", sim::WindowState::AllocFails},
  };
  for (const auto &[Name, Value] : States) {
    if (Name == State) {
      Options.Windows[Number - 1] = Value;
      return;
    }
  }
  throw UsageError{"--window: STATE is absent, mmio, reserved, owned or alloc-fails"};
}

EFI_STATUS ParseStatus(const std::string &Text) {
  std::optional<EFI_STATUS> Named = sim::StatusFromName(Text);
  return Named ? *Named : ParseNumber(Text, "--fail");
}

void ParseFail(const std::string &Text, sim::ScenarioOptions &Options) {
  std::vector<std::string> Parts = Split(Text, ':');
  if (Parts.size() != 2 && Parts.size() != 3) {
    throw UsageError{"--fail: expected SERVICE:N or SERVICE:N:STATUS"};
  }
  std::string Known;
  for (const std::string &Name : sim::FailableServiceNames()) {
    Known += " " + Name;
  }
  std::optional<sim::Service> Called = sim::ServiceFromName(Parts[0]);
  if (!Called) {
    throw UsageError{"--fail: unknown service \"" + Parts[0] + "\"; known:" + Known};
  }
  if (!sim::CanFail(*Called)) {
    throw UsageError{"--fail: " + Parts[0] + " cannot be made to fail; those that can:" + Known};
  }
  uint64_t N = ParseNumber(Parts[1], "--fail");
  if (N == 0) {
    throw UsageError{"--fail: N counts calls from 1"};
  }
  sim::FaultSpec Fault{*Called, N, EFI_OUT_OF_RESOURCES};
  if (Parts.size() == 3) {
    Fault.Status = ParseStatus(Parts[2]);
  }
  Options.Faults.push_back(Fault);
}

std::vector<uint8_t> ReadFile(const std::string &Path) {
  std::ifstream File(Path, std::ios::binary);
  if (!File) {
    throw UsageError{"--setup-file: cannot read " + Path};
  }
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(File), {});
}

struct Command {
  sim::ScenarioOptions Options;
  bool Json = false;
  bool Help = false;
};

Command ParseArguments(int Argc, char **Argv) {
  Command Parsed;
  std::optional<std::array<uint8_t, 4>> Usb;
  std::optional<std::vector<uint8_t>> SetupFile;
  bool NoSetup = false;
  for (int Index = 1; Index < Argc; Index++) {
    std::string Option = Argv[Index];
    auto Value = [&]() -> std::string {
      if (Index + 1 >= Argc) {
        throw UsageError{Option + " needs a value"};
      }
      return Argv[++Index];
    };
    if (Option == "--help" || Option == "-h") {
      Parsed.Help = true;
    } else if (Option == "--json") {
      Parsed.Json = true;
    } else if (Option == "--board") {
      Parsed.Options.Board = Utf16(Value());
    } else if (Option == "--usb") {
      Usb = ParseUsb(Value());
    } else if (Option == "--setup-file") {
      SetupFile = ReadFile(Value());
    } else if (Option == "--no-setup") {
      NoSetup = true;
    } else if (Option == "--device-list") {
      Parsed.Options.DeviceList = ParseWhen(Value(), Option);
    } else if (Option == "--awaited") {
      Parsed.Options.Awaited = ParseWhen(Value(), Option);
    } else if (Option == "--no-pci-io") {
      Parsed.Options.PciIo = false;
    } else if (Option == "--no-ready-to-boot") {
      Parsed.Options.ReadyToBoot = false;
    } else if (Option == "--no-dxe-services") {
      Parsed.Options.DxeServices = false;
    } else if (Option == "--no-status-code") {
      Parsed.Options.StatusCode = false;
    } else if (Option == "--no-pcd") {
      Parsed.Options.Pcd = false;
    } else if (Option == "--window") {
      ParseWindow(Value(), Parsed.Options);
    } else if (Option == "--fail") {
      ParseFail(Value(), Parsed.Options);
    } else if (Option == "--efi") {
      Parsed.Options.EfiImage = Value();
    } else {
      throw UsageError{"unknown option " + Option};
    }
  }
  if (NoSetup && (Usb || SetupFile)) {
    throw UsageError{"--no-setup cannot be combined with --usb or --setup-file"};
  }
  if (NoSetup) {
    Parsed.Options.Setup.reset();
  } else if (SetupFile) {
    if (Usb && SetupFile->size() < 74) {
      throw UsageError{"--usb: the Setup file is too short to hold bytes 70 to 73"};
    }
    if (Usb) {
      std::copy(Usb->begin(), Usb->end(), SetupFile->begin() + 70);
    }
    Parsed.Options.Setup = std::move(SetupFile);
  } else if (Usb) {
    Parsed.Options.Setup = sim::ScenarioOptions::SetupWithUsb(*Usb);
  }
  return Parsed;
}

}  // namespace

int main(int Argc, char **Argv) {
  Command Parsed;
  try {
    Parsed = ParseArguments(Argc, Argv);
  } catch (const UsageError &Error) {
    std::cerr << "dxe-sim: " << Error.Message << "\n(dxe-sim --help lists the options)\n";
    return 2;
  }
  if (Parsed.Help) {
    std::cout << kUsage;
    return 0;
  }
  sim::Scenario Boot(Parsed.Options);
  std::string Error;
  if (!Boot.Run(Error)) {
    std::cerr << "dxe-sim: " << Error << "\n";
    return 1;
  }
  sim::ScenarioReport Report = Boot.Report();
  std::cout << (Parsed.Json ? sim::ReportJson(Report) + "\n" : sim::ReportText(Report));
  return 0;
}
