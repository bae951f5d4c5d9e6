#include "host/scenario/expected_outcome.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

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

// One event name of an expected order: "kind", "kind:name", either with
// "#N" for the Nth such event (from 1) alone.
struct EventPattern {
  std::string Kind;
  std::optional<std::string> Name;
  std::optional<size_t> Nth;
};

pi::Expected<EventPattern> ParsePattern(const std::string &Text, const std::string &Path) {
  EventPattern Pattern;
  std::string Rest = Text;
  if (const size_t Hash = Rest.rfind('#'); Hash != std::string::npos) {
    const std::string Digits = Rest.substr(Hash + 1);
    if (Digits.empty() || Digits.size() > 6 ||
        Digits.find_first_not_of("0123456789") != std::string::npos || std::stoul(Digits) == 0) {
      return pi::Error{.Message = Path + ": \"" + Text + "\": #N counts from 1"};
    }
    Pattern.Nth = std::stoul(Digits);
    Rest.resize(Hash);
  }
  if (const size_t Colon = Rest.find(':'); Colon != std::string::npos) {
    Pattern.Name = Rest.substr(Colon + 1);
    Rest.resize(Colon);
  }
  if (Rest.empty() || (Pattern.Name && Pattern.Name->empty())) {
    return pi::Error{.Message = Path + ": \"" + Text + "\" is no KIND, KIND:NAME or KIND:NAME#N"};
  }
  Pattern.Kind = Rest;
  return Pattern;
}

// The numbers of the timeline's events that Pattern names, in order.
std::vector<uint64_t> Matching(const EventPattern &Pattern, const Json &Timeline) {
  std::vector<uint64_t> Seqs;
  for (const Json &Event : Timeline) {
    if (!Event.is_object() || Event.value("kind", "") != Pattern.Kind ||
        (Pattern.Name && Event.value("name", "") != *Pattern.Name)) {
      continue;
    }
    Seqs.push_back(Event.value("seq", uint64_t{0}));
  }
  if (Pattern.Nth) {
    return *Pattern.Nth <= Seqs.size() ? std::vector<uint64_t>{Seqs[*Pattern.Nth - 1]}
                                       : std::vector<uint64_t>{};
  }
  return Seqs;
}

// "order": a list of chains, each a list of two or more event names; every
// event an earlier name names comes before every event the next one names,
// and each name names one at least.
pi::Expected<pi::Done> CompareOrder(const Json &Order, const Json &Report, const std::string &Path,
                                    std::vector<std::string> &Differences) {
  if (!Order.is_array()) {
    return pi::Error{.Message = Path + ": expected a list of lists of event names"};
  }
  const Json Timeline = Report.contains("timeline") ? Report.at("timeline") : Json::array();
  for (size_t Index = 0; Index < Order.size(); Index++) {
    const std::string At = Path + "[" + std::to_string(Index) + "]";
    const Json &Chain = Order[Index];
    if (!Chain.is_array() || Chain.size() < 2) {
      return pi::Error{.Message = At + ": expected a list of two or more event names"};
    }
    std::vector<std::pair<std::string, std::vector<uint64_t>>> Named;
    for (size_t Link = 0; Link < Chain.size(); Link++) {
      const std::string LinkAt = At + "[" + std::to_string(Link) + "]";
      if (!Chain[Link].is_string()) {
        return pi::Error{.Message = LinkAt + ": expected an event name such as \"gcd\" or " +
                                    "\"mmio:write\""};
      }
      const std::string Text = Chain[Link].get<std::string>();
      pi::Expected<EventPattern> Pattern = ParsePattern(Text, LinkAt);
      if (!Pattern) {
        return Pattern.Error();
      }
      Named.emplace_back(Text, Matching(*Pattern, Timeline));
      if (Named.back().second.empty()) {
        Differences.push_back(At + ": the timeline has no event " + Text);
      }
    }
    for (size_t Link = 0; Link + 1 < Named.size(); Link++) {
      const auto &[Before, BeforeSeqs] = Named[Link];
      const auto &[After, AfterSeqs] = Named[Link + 1];
      if (BeforeSeqs.empty() || AfterSeqs.empty()) {
        continue;
      }
      const uint64_t Last = *std::max_element(BeforeSeqs.begin(), BeforeSeqs.end());
      const uint64_t First = *std::min_element(AfterSeqs.begin(), AfterSeqs.end());
      if (Last >= First) {
        Differences.push_back(At + ": expected " + Before + " before " + After + ", but " + Before +
                              " at seq " + std::to_string(Last) + " comes after " + After +
                              " at seq " + std::to_string(First));
      }
    }
  }
  return pi::Done{};
}

}  // namespace

pi::Expected<std::vector<std::string>> OutcomeDifferences(const Json &Expected, const Json &Report,
                                                          const std::string &Path) {
  std::vector<std::string> Differences;
  Json Rest = Expected;
  if (Expected.is_object() && Expected.contains("order")) {
    Rest.erase("order");
    if (pi::Expected<pi::Done> Ordered =
            CompareOrder(Expected.at("order"), Report, Path + ".order", Differences);
        !Ordered) {
      return Ordered.Error();
    }
  }
  if (pi::Expected<pi::Done> Compared = Compare(Rest, Report, Path, Differences); !Compared) {
    return Compared.Error();
  }
  return Differences;
}

}  // namespace sim
