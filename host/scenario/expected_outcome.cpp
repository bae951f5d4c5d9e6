/*
 * Walks the expected value and the report side by side and collects differences as text, extending
 * the JSON path at each level. Expecting {"a": [1, 2]} of a report {"a": [1, 3], "b": 0} gives the
 * single line "$.expect.a[1]: expected 2, the report has 3".
 */
#include "host/scenario/expected_outcome.h"

#include <algorithm>

namespace sim {

namespace {

void Compare(const Json &Expected, const Json &Report, const std::string &Path,
             std::vector<std::string> &Differences) {
  if (Expected.is_object() && Report.is_object()) {
    for (const auto &[Key, Value] : Expected.items()) {
      if (!Report.contains(Key)) {
        // Thrown, not collected, so differences found so far are lost to the caller.
        throw JsonInputError(Path + ": the report has no key \"" + Key + "\"");
      }
      Compare(Value, Report.at(Key), Path + "." + Key, Differences);
    }
    return;
  }
  if (Expected.is_array() && Report.is_array()) {
    if (Expected.size() != Report.size()) {
      Differences.push_back(Path + ": expected " + std::to_string(Expected.size()) +
                            " element(s), the report has " + std::to_string(Report.size()) + ": " +
                            Report.dump());
    }
    // After a length mismatch the common leading elements are still compared, so one run shows
    // both kinds of difference.
    for (size_t Index = 0; Index < std::min(Expected.size(), Report.size()); Index++) {
      Compare(Expected[Index], Report[Index], Path + "[" + std::to_string(Index) + "]",
              Differences);
    }
    return;
  }
  // Also reached when the two sides differ in kind, such as an object against an array.
  if (Expected != Report) {
    Differences.push_back(Path + ": expected " + Expected.dump() + ", the report has " +
                          Report.dump());
  }
}

}  // namespace

std::vector<std::string> OutcomeDifferences(const Json &Expected, const Json &Report,
                                            const std::string &Path) {
  std::vector<std::string> Differences;
  Compare(Expected, Report, Path, Differences);
  return Differences;
}

}  // namespace sim
