// The misuse that the simulated firmware records, each with whose rule it
// breaks: UEFI's, PI's or this platform's own (the driver's pool is boot
// services data, its device list is whole pool blocks, ...).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

enum class RuleOwner : uint8_t { Uefi, Pi, Platform };

// "UEFI", "PI" or "platform": the name reports give the owner.
std::string_view RuleOwnerName(RuleOwner Owner);

// The messages and their owners, in the order recorded; the two lists have
// one element per misuse, so a report can show the messages as they are and
// the owners beside them.
class MisuseLog {
 public:
  void Record(RuleOwner Owner, std::string Message);

  const std::vector<std::string> &Messages() const { return Texts; }
  const std::vector<RuleOwner> &Owners() const { return Rules; }
  size_t Size() const { return Texts.size(); }
  bool Empty() const { return Texts.empty(); }

 private:
  std::vector<std::string> Texts;
  std::vector<RuleOwner> Rules;
};

}  // namespace sim
