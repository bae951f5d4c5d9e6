#include "host/scenario/expected_outcome.h"

#include <algorithm>

namespace sim {

namespace {

pi::Expected<pi::Done> Compare(const Json &Expected, const Json &Report, const std::string &Path,
                               std::vector<std::string> &Differences) {
  if (Expected.is_object() && Report.is_object()) {
    for (const auto &[Key, Value] : Expected.items()) {
      if (!Report.contains(Key)) {
        return pi::Error{.Message = Path + ": the report has no key \"" + Key + "\""};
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
