// Scenario files through the strict JSON reader on arbitrary text. Besides
// surviving (no exception, no deep recursion, no read past the input):
// - an error has a message, and one that is not a syntax error names the
//   JSON path of the value ("$..."); a syntax error names a byte of the
//   text (counted from 1) or its end;
// - a file that reads has a boot timeline holding its entry point once, and
//   its expected outcome, when it has one, is an object that compares with
//   the report of the default boot (made once) without an exception.
#include <string>
#include <string_view>

#include "fuzz_common.h"
#include "host/scenario/expected_outcome.h"
#include "host/scenario/scenario.h"
#include "host/scenario/scenario_file.h"

namespace {

const sim::Json &DefaultReport() {
  static const sim::Json *Report = [] {
    sim::Scenario Booted(sim::ScenarioOptions{});
    FUZZ_CHECK(Booted.Run().Ok(), "the default boot");
    return new sim::Json(sim::Json::parse(sim::ReportJson(Booted.Report())));
  }();
  return *Report;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  const sim::Json &Report = DefaultReport();
  const std::string_view Text(reinterpret_cast<const char *>(Data), Size);
  pi::Expected<sim::ScenarioFile> File = sim::ParseScenarioFile(Text);
  if (!File.Ok()) {
    const pi::Error &Error = File.Error();
    FUZZ_CHECK(!Error.Message.empty(), "an error without a message");
    const bool Syntax = Error.Message.starts_with("not JSON: byte ");
    FUZZ_CHECK(
        Syntax || Error.Message.starts_with("$") || Error.Message.starts_with("the document has "),
        Error.Message);
    // The JSON reader counts bytes from 1, and the end of the text as one.
    FUZZ_CHECK(!Syntax || Error.Offset <= Size + 1, Error.Message);
    return 0;
  }
  FUZZ_CHECK(File->Options.Steps.has_value(), "no timeline");
  size_t Entries = 0;
  for (const sim::TimelineStep &Step : *File->Options.Steps) {
    Entries += Step.Step == sim::BootStep::RunEntry ? 1 : 0;
  }
  FUZZ_CHECK(Entries == 1, "entry points: " + std::to_string(Entries));
  if (File->Expected) {
    FUZZ_CHECK(File->Expected->is_object(), "expect");
    pi::Expected<std::vector<std::string>> Differences =
        sim::OutcomeDifferences(*File->Expected, Report);
    FUZZ_CHECK(Differences.Ok() || Differences.Error().Message.starts_with("$.expect"),
               Differences.Error().Message);
  }
  return 0;
}
