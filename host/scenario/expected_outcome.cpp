#include "host/scenario/expected_outcome.h"

#include <algorithm>

namespace sim {

namespace {

// An empty object in the outcome says "empty": a report object with keys
// differs from it, as a longer array differs from an empty one.
bool SaysEmptyButIsNot(const Json &Expected, const Json &Report) {
  return Expected.is_object() && Expected.empty() && Report.is_object() && !Report.empty();
}

std::string EmptyDifference(const std::string &Path, const Json &Report) {
  return Path + ": expected {}, the report has " + Report.dump();
}

pi::Expected<pi::Done> Compare(const Json &Expected, const Json &Report, const std::string &Path,
                               std::vector<std::string> &Differences) {
  if (Expected.is_object() && Report.is_object()) {
    for (const auto &[Key, Value] : Expected.items()) {
      // A key the report lacks is a difference like any other: a register
      // never written, a misspelt key.
      if (!Report.contains(Key)) {
        Differences.push_back(Path + "." + Key + ": expected " + Value.dump() +
                              ", the report has no such key");
        continue;
      }
      if (SaysEmptyButIsNot(Value, Report.at(Key))) {
        Differences.push_back(EmptyDifference(Path + "." + Key, Report.at(Key)));
        continue;
      }
      if (pi::Expected<pi::Done> Compared =
              Compare(Value, Report.at(Key), Path + "." + Key, Differences);
          !Compared) {
        return Compared;
      }
    }
    return pi::Done{};
  }
  if (Expected.is_array() && Report.is_array()) {
    if (Expected.size() != Report.size()) {
      Differences.push_back(Path + ": expected " + std::to_string(Expected.size()) +
                            " element(s), the report has " + std::to_string(Report.size()) + ": " +
                            Report.dump());
    }
    for (size_t Index = 0; Index < std::min(Expected.size(), Report.size()); Index++) {
      if (SaysEmptyButIsNot(Expected[Index], Report[Index])) {
        Differences.push_back(
            EmptyDifference(Path + "[" + std::to_string(Index) + "]", Report[Index]));
        continue;
      }
      if (pi::Expected<pi::Done> Compared =
              Compare(Expected[Index], Report[Index], Path + "[" + std::to_string(Index) + "]",
                      Differences);
          !Compared) {
        return Compared;
      }
    }
    return pi::Done{};
  }
  if (Expected != Report) {
    Differences.push_back(Path + ": expected " + Expected.dump() + ", the report has " +
                          Report.dump());
  }
  return pi::Done{};
}

}  // namespace

pi::Expected<std::vector<std::string>> OutcomeDifferences(const Json &Expected, const Json &Report,
                                                          const std::string &Path) {
  std::vector<std::string> Differences;
  if (pi::Expected<pi::Done> Compared = Compare(Expected, Report, Path, Differences); !Compared) {
    return Compared.Error();
  }
  return Differences;
}

}  // namespace sim
