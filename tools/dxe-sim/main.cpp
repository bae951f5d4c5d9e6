// dxe-sim: boots the southbridge driver in the simulated DXE firmware, drives
// the rest of boot and reports every effect the driver had.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/image/image_guard.h"
#include "host/image/pe_image.h"
#include "host/pi/value_text.h"
#include "host/scenario/expected_outcome.h"
#include "host/scenario/scenario.h"
#include "host/scenario/scenario_file.h"
#include "host/text/text_codec.h"
#include "tools/common/command_line.h"
#include "tools/common/file_io.h"

namespace {

constexpr int kExitFinding = 1;
constexpr int kExitInput = tool::kExitUsage;
// The image faulted or ran past its time.
constexpr int kExitImageStopped = 3;
// The report differs from the scenario file's expected outcome.
constexpr int kExitUnexpected = 4;

// The options that describe the platform and the timeline: a scenario file
// describes them itself.
constexpr std::array<const char *, 15> kShorthandOptions = {"--board",
                                                            "--usb",
                                                            "--setup-file",
                                                            "--no-setup",
                                                            "--device-list",
                                                            "--awaited",
                                                            "--no-pci-io",
                                                            "--no-ready-to-boot",
                                                            "--no-dxe-services",
                                                            "--no-status-code",
                                                            "--no-pcd",
                                                            "--window",
                                                            "--fail",
                                                            "--ffs",
                                                            "--fv"};

constexpr const char *kDescription =
    "Boots the Quenlar southbridge driver in a simulated DXE firmware, then installs\n"
    "DeviceListProtocol, a PCI I/O protocol and AwaitedProtocol as asked, signals the\n"
    "ready-to-boot group and reports what the driver did.";

constexpr const char *kFooter = R"(Conventions:
  An option takes its value as --opt VALUE or as --opt=VALUE. Numbers are
  decimal, or hexadecimal after 0x (010 is ten). A STATUS is any UEFI status
  name, with or without its EFI_ prefix (EFI_TIMEOUT, NOT_FOUND,
  EFI_WARN_STALE_DATA), or a number. NAME is strict UTF-8. Every error
  message names the file and the reason.

Exit status:
  0  the boot ran and its report was written (with --strict: and the report
     has no finding)
  1  --strict only: the report has a finding: the entry point returned an
     error, the report holds errors, the pool holds more than the list that
     was handed over and the driver's configuration record, or an injected
     fault never fired; each finding also goes to standard error
  2  usage or input error: a bad option or value, a file that cannot be read,
     an image that cannot be loaded, a report that cannot be written
  3  the image faulted or did not return: the boot is abandoned there, the
     report shows it as far as it went (with its stop), and a line on
     standard error tells why and at which RVA
  4  --scenario only: the report differs from the file's expected outcome;
     each difference goes to standard error, with its JSON path

Scenario files:
  --scenario FILE reads a JSON description of the platform before boot, the
  steps before and after the entry point, the faults to inject and the
  expected outcome, a part of the --json report. The options that describe
  the platform or the steps (--board to --fv) are shorthands for the same
  description and cannot be combined with it; --efi, --json, --strict and
  --image-timeout can. A file that is not JSON, or holds an unknown key or a
  value of the wrong type, is an input error (status 2) naming its JSON path.

Examples:
  Quenlar with the default Setup: the readable report, then the same as JSON:
  $ dxe-sim
  $ dxe-sim --json
  Setup switches USB port 1 off; the protocols come late:
  $ dxe-sim --usb 1,0,1,1
  $ dxe-sim --device-list after --awaited before
  Window 5 cannot be allocated, and the second CreateEventEx call times out:
  $ dxe-sim --window 5=alloc-fails --fail CreateEventEx:2:TIMEOUT
  The built PE32+ image instead of the linked driver:
  $ dxe-sim --efi QuenlarSbDxe.efi
  The driver's firmware volume, started once its dependency expression holds:
  $ dxe-sim --fv QuenlarSb.fv
  Exit status 1, as the entry point fails:
  $ dxe-sim --strict --fail CreateEventEx:2
  A platform state, steps and expected outcome from a file, on the image:
  $ dxe-sim --scenario scenarios/gap-present.json --efi QuenlarSbDxe.efi
)";

// The window states by name: the option's values and its completion.
constexpr std::array<std::pair<std::string_view, sim::WindowState>, 5> kWindowStates = {{
    {"absent", sim::WindowState::Absent},
    {"mmio", sim::WindowState::Mmio},
    {"reserved", sim::WindowState::Reserved},
    {"owned", sim::WindowState::Owned},
    {"alloc-fails", sim::WindowState::AllocFails},
}};

constexpr std::array<std::pair<std::string_view, sim::InstallTime>, 3> kInstallTimes = {{
    {"before", sim::InstallTime::Before},
    {"after", sim::InstallTime::After},
    {"never", sim::InstallTime::Never},
}};

template <typename Table>
std::vector<std::string> NamesOf(const Table &Rows) {
  std::vector<std::string> Names;
  for (const auto &Row : Rows) {
    Names.emplace_back(Row.first);
  }
  return Names;
}

std::vector<std::string> StatusNames() {
  std::vector<std::string> Names;
  for (const sim::StatusRow &Row : sim::StatusRows()) {
    Names.emplace_back(Row.Name);
  }
  return Names;
}

std::vector<std::string> WindowNumbers() {
  std::vector<std::string> Numbers;
  for (size_t Number = 1; Number <= sim::kScenarioWindows; Number++) {
    Numbers.push_back(std::to_string(Number));
  }
  return Numbers;
}

// A value that cannot be used: "OPTION: why".
struct BadValue {
  std::string Message;
};

// What the command line gave, as text, before it shapes the scenario.
struct Given {
  std::string Board;
  bool BoardGiven = false;
  std::string Usb;
  bool UsbGiven = false;
  std::string SetupFile;
  bool SetupFileGiven = false;
  bool NoSetup = false;
  std::string DeviceList = "before";
  std::string Awaited = "after";
  bool NoPciIo = false;
  bool NoReadyToBoot = false;
  bool NoDxeServices = false;
  bool NoStatusCode = false;
  bool NoPcd = false;
  std::vector<std::string> Windows;
  std::vector<std::string> Faults;
  std::string EfiImage;
  std::string FfsFile;
  std::string FvFile;
  std::string ImageTimeout;
  std::string ScenarioFile;
  bool Json = false;
  bool Strict = false;
};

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
  text::Decoded<std::u16string> Name = text::Utf8ToUtf16(Text);
  if (!Name.Ok()) {
    throw BadValue{"--board: " + text::Describe(Name.Error())};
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

// A file that cannot be read: its name and the reason, exit status 2.
struct Unreadable {
  std::string Message;
};

std::vector<uint8_t> Contents(const std::string &Path) {
  tool::FileBytes File = tool::ReadFile(Path);
  if (!File.Ok()) {
    throw Unreadable{File.Problem};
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
  std::vector<uint8_t> File = Contents(Line.SetupFile);
  if (Usb && File.size() < 74) {
    throw BadValue{"--usb: the Setup file is too short to hold bytes 70 to 73"};
  }
  if (Usb) {
    std::copy(Usb->begin(), Usb->end(), File.begin() + 70);
  }
  return File;
}

sim::ScenarioOptions ScenarioFrom(const Given &Line) {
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
    // An unreadable image is named with its reason now; the loader reads it,
    // and refuses one too large to be a driver, when the boot starts.
    if (std::string Problem = tool::ReadableProblem(Line.EfiImage); !Problem.empty()) {
      throw Unreadable{Problem};
    }
    Options.EfiImage = Line.EfiImage;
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
    std::string Error;
    Options.Dispatch =
        sim::ReadDispatchInput(Volume ? sim::DriverContainer::Volume : sim::DriverContainer::File,
                               Volume ? Line.FvFile : Line.FfsFile, Error);
    if (!Options.Dispatch) {
      throw Unreadable{(Volume ? "--fv: " : "--ffs: ") + Error};
    }
  }
  return Options;
}

void DefineOptions(tool::CommandLine &Line, Given &Into) {
  using tool::ValueCompletion;
  Line.Value("--board", Into.Board, "NAME", "board name PCD (default \"Quenlar\")");
  Line.Value("--usb", Into.Usb, "A,B,C,D",
             "Setup bytes 70 to 73, the USB port 0-3 flags\n(default 1,1,1,1)");
  Line.Value("--setup-file", Into.SetupFile, "FILE", "use FILE as the raw Setup variable",
             ValueCompletion::FileName());
  Line.Flag("--no-setup", Into.NoSetup, "no Setup variable");
  const std::vector<std::string> Times = NamesOf(kInstallTimes);
  Line.Value("--device-list", Into.DeviceList, "WHEN",
             "DeviceListProtocol installed before or after the\n"
             "entry point, or never (default before)",
             ValueCompletion::OneOf(Times))
      ->check(tool::OneOf(Times));
  Line.Value("--awaited", Into.Awaited, "WHEN",
             "AwaitedProtocol installed before or after the PCI\n"
             "I/O protocol, or never (default after)",
             ValueCompletion::OneOf(Times))
      ->check(tool::OneOf(Times));
  Line.Flag("--no-pci-io", Into.NoPciIo, "install no PCI I/O protocol");
  Line.Flag("--no-ready-to-boot", Into.NoReadyToBoot, "do not signal the ready-to-boot group");
  Line.Flag("--no-dxe-services", Into.NoDxeServices,
            "no DXE services table in the configuration table");
  Line.Flag("--no-status-code", Into.NoStatusCode, "no status code protocol");
  Line.Flag("--no-pcd", Into.NoPcd, "no PCD protocol");
  Line.Values("--window", Into.Windows, "N=STATE",
              "state of window N (1 to 12) before boot:\n" +
                  tool::WordList(NamesOf(kWindowStates)) + "; repeatable",
              {false, {WindowNumbers(), NamesOf(kWindowStates)}, '='});
  Line.Values("--fail", Into.Faults, "SERVICE:N[:STATUS]",
              "the driver's Nth call of SERVICE fails, with STATUS\n"
              "(default EFI_OUT_OF_RESOURCES); repeatable",
              {false, {sim::FailableServiceNames(), {}, StatusNames()}, ':'});
  Line.Value("--efi", Into.EfiImage, "IMAGE",
             "run the built PE32+ image instead of the linked\ndriver",
             ValueCompletion::FileName());
  Line.Value("--ffs", Into.FfsFile, "FILE",
             "dispatch the driver of the firmware file FILE: its\nPE32 image starts once its "
             "dependency expression holds",
             ValueCompletion::FileName());
  Line.Value("--fv", Into.FvFile, "FILE", "the same for the driver of the firmware volume FILE",
             ValueCompletion::FileName());
  Line.Value("--scenario", Into.ScenarioFile, "FILE",
             "describe the platform, the steps and the expected\noutcome with the JSON file FILE "
             "(see Scenario files)",
             ValueCompletion::FileName());
  Line.Value("--image-timeout", Into.ImageTimeout, "SECONDS",
             "processor time the image's entry point may take\nbefore it is stopped as one that "
             "did not return\n(default 5)");
  Line.Flag("--json", Into.Json, "print the report as one JSON object");
  Line.Flag("--strict", Into.Strict,
            "exit with status 1 when the report has a finding\n(see Exit status)");
}

// Seconds, fractions allowed, up to a day.
std::chrono::microseconds Seconds(const std::string &Text) {
  char *End = nullptr;
  const double Value = std::strtod(Text.c_str(), &End);
  if (Text.empty() || *End != '\0' || !(Value > 0) || Value > 86400) {
    throw BadValue{"--image-timeout: \"" + Text + "\" is not a time in seconds (up to a day)"};
  }
  return std::chrono::microseconds(std::llround(Value * 1e6));
}

int Fail(const std::string &Message) {
  std::cerr << "dxe-sim: " << Message << "\n";
  return kExitInput;
}

// The scenario of a file, with the image that the command line names.
sim::ScenarioFile FromFile(tool::CommandLine &Line, const Given &Options) {
  for (const char *Name : kShorthandOptions) {
    if (Line.App().get_option(Name)->count() > 0) {
      throw BadValue{std::string(Name) + " cannot be combined with --scenario: the file " +
                     "describes the platform and the steps"};
    }
  }
  tool::FileBytes Text = tool::ReadFile(Options.ScenarioFile);
  if (!Text.Ok()) {
    throw Unreadable{Text.Problem};
  }
  sim::ScenarioFile File;
  try {
    File = sim::ParseScenarioFile(
        std::string_view(reinterpret_cast<const char *>(Text.Bytes.data()), Text.Bytes.size()));
  } catch (const sim::JsonInputError &Error) {
    throw Unreadable{Options.ScenarioFile + ": " + Error.what()};
  }
  if (!Options.EfiImage.empty()) {
    if (std::string Problem = tool::ReadableProblem(Options.EfiImage); !Problem.empty()) {
      throw Unreadable{Problem};
    }
    File.Options.EfiImage = Options.EfiImage;
  }
  return File;
}

// The differences from the expected outcome, on standard error; the exit
// status they give.
std::optional<int> CheckOutcome(const sim::ScenarioFile &File, const std::string &Path,
                                const sim::ScenarioReport &Report) {
  if (!File.Expected) {
    return std::nullopt;
  }
  std::vector<std::string> Differences;
  try {
    Differences =
        sim::OutcomeDifferences(*File.Expected, sim::Json::parse(sim::ReportJson(Report)));
  } catch (const sim::JsonInputError &Error) {
    return Fail(Path + ": " + Error.what());
  }
  if (Differences.empty()) {
    return std::nullopt;
  }
  std::cerr << "dxe-sim: " << Path << ": the report differs from the expected outcome"
            << (File.Description.empty() ? "" : " (" + File.Description + ")") << ":\n";
  for (const std::string &Difference : Differences) {
    std::cerr << "  " << Difference << "\n";
  }
  return kExitUnexpected;
}

}  // namespace

int main(int Argc, char **Argv) {
  tool::CommandLine Line("dxe-sim", {"[OPTION]..."}, kDescription, kFooter);
  Given Options;
  DefineOptions(Line, Options);
  if (std::optional<int> Status = Line.Parse(Argc, Argv)) {
    return *Status;
  }
  Options.BoardGiven = Line.App().get_option("--board")->count() > 0;
  Options.UsbGiven = Line.App().get_option("--usb")->count() > 0;
  Options.SetupFileGiven = Line.App().get_option("--setup-file")->count() > 0;
  sim::ScenarioOptions Scenario;
  std::optional<sim::ScenarioFile> File;
  try {
    if (!Options.ScenarioFile.empty()) {
      File = FromFile(Line, Options);
      Scenario = File->Options;
    } else {
      Scenario = sim::WithoutShorthands(ScenarioFrom(Options));
    }
    if (Line.App().get_option("--image-timeout")->count() > 0) {
      sim::ImageGuard::SetTimeLimit(Seconds(Options.ImageTimeout));
    }
  } catch (const BadValue &Error) {
    return Line.UsageError(Error.Message);
  } catch (const Unreadable &Error) {
    return Fail(Error.Message);
  }
  sim::Scenario Boot(Scenario);
  std::string Error;
  if (!Boot.Run(Error)) {
    return Fail(Error);
  }
  sim::ScenarioReport Report = Boot.Report();
  tool::StandardOutput Out;
  Out.Write(Options.Json ? sim::ReportJson(Report) + "\n" : sim::ReportText(Report));
  if (!Out.Flush()) {
    return Fail(Out.Problem());
  }
  // The report shows the boot as far as it went; the stop still fails it.
  if (Report.Stop) {
    std::cerr << "dxe-sim: " << Report.Stop->Line << "\n";
    return kExitImageStopped;
  }
  if (File) {
    if (std::optional<int> Status = CheckOutcome(*File, Options.ScenarioFile, Report)) {
      return *Status;
    }
  }
  if (!Options.Strict) {
    return 0;
  }
  const std::vector<sim::Finding> Found = sim::Findings(Report);
  for (const sim::Finding &Item : Found) {
    std::cerr << "dxe-sim: " << sim::FindingName(Item.Kind) << ": " << Item.Message << "\n";
  }
  return Found.empty() ? 0 : kExitFinding;
}
