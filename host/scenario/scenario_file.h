// A scenario file: a JSON description of the platform before boot, the
// timeline around the entry point, the faults to inject and the expected
// outcome, read strictly into the options of one boot.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/pi/expected.h"
#include "host/scenario/scenario.h"
#include "host/scenario/strict_json.h"

namespace sim {

struct ScenarioFile {
  std::string Description;
  ScenarioOptions Options;
  // A subset of the JSON report (see expected_outcome.h); none when the file
  // expects nothing.
  std::optional<Json> Expected;
};

// The file's text as a scenario. A file that is not JSON, holds a key that
// has no meaning or a value of the wrong type or range gives an error
// naming the value's JSON path (or, for text that is not JSON, the byte).
pi::Expected<ScenarioFile> ParseScenarioFile(std::string_view Text);

}  // namespace sim
