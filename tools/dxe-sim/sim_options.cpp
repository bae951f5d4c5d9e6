#include "tools/dxe-sim/sim_options.h"

#include <array>
#include <string>
#include <vector>

#include "host/scenario/status_name.h"

namespace sim_tool {

namespace {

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

bool WasGiven(tool::CommandLine &Line, const char *Name) {
  return Line.App().get_option(Name)->count() > 0;
}

}  // namespace

const char *const kDescription =
    "Boots the Quenlar southbridge driver in a simulated DXE firmware, then installs\n"
    "DeviceListProtocol, a PCI I/O protocol and AwaitedProtocol as asked, signals the\n"
    "ready-to-boot group and reports what the driver did.";

const char *const kFooter = R"(Conventions:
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
  4  --scenario only: the report differs from the file's expected outcome
     (a key that the report lacks included); every difference goes to
     standard error, with its JSON path

Scenario files:
  --scenario FILE reads a JSON description of the platform before boot, the
  steps before and after the entry point, the faults to inject and the
  expected outcome, a part of the --json report. The options that describe
  the platform or the steps (--board to --fv) are shorthands for the same
  description and cannot be combined with it; --efi, --json, --strict and
  --image-timeout can. A file that is not JSON, or holds an unknown key or a
  value of the wrong type, is an input error (status 2) naming its JSON path.
  The expected outcome is a subset of the report: each key it names is
  compared, the report's other keys are not; an array must have the report's
  length, its elements compared in order the same way; an empty object or
  array means "empty", and a key that the report lacks is a difference.
  The expected outcome's "order" is a list of chains of event names of the
  timeline, each KIND, KIND:NAME or either with #N (the Nth of them):
    "order": [["gcd:AllocateMemorySpace", "mmio:write", "device_list"]]
  In a chain every event a name names comes before every event the next
  name names; another order, or a name that names none, is a difference.

Timeline:
  Every event of the boot takes one number from one counter: each step, each
  call into the driver and each call it makes through the tables (with its
  arguments and status), each notification, status code, GCD record, MMIO
  access and write the device list consumer sees. The JSON key "timeline"
  lists them in order (seq, kind, name and the event's fields); the entries
  of status_codes, gcd_calls, mmio, driver_calls and events carry the same
  "seq". --timeline prints them in the readable report, one line each.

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
  What the driver did, in order:
  $ dxe-sim --timeline
  A platform state, steps and expected outcome from a file, on the image:
  $ dxe-sim --scenario scenarios/gap-present.json --efi QuenlarSbDxe.efi
)";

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
  Line.Flag("--timeline", Into.Timeline,
            "end the readable report with the timeline: every\nevent of the boot in order, one "
            "line each (the\nJSON report always holds it, as \"timeline\")");
  Line.Flag("--strict", Into.Strict,
            "exit with status 1 when the report has a finding\n(see Exit status)");
}

void NoteGivenOptions(tool::CommandLine &Line, Given &Into) {
  Into.BoardGiven = WasGiven(Line, "--board");
  Into.UsbGiven = WasGiven(Line, "--usb");
  Into.SetupFileGiven = WasGiven(Line, "--setup-file");
  Into.ImageTimeoutGiven = WasGiven(Line, "--image-timeout");
  for (const char *Name : kShorthandOptions) {
    if (WasGiven(Line, Name)) {
      Into.ShorthandsGiven.emplace_back(Name);
    }
  }
}

}  // namespace sim_tool
