#include "host/image/link_map.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>

#include "host/pi/value_text.h"

namespace sim {

namespace {

uint64_t Hex(const std::string &Digits) {
  return std::stoull(Digits, nullptr, 16);
}

// "?Name@Scope@@<type>" to "Scope::Name"; special and template names
// ("??...") and plain C names stay as they are.
std::string Readable(const std::string &Mangled) {
  if (Mangled.size() < 2 || Mangled[0] != '?' || Mangled[1] == '?') {
    return Mangled;
  }
  const size_t End = Mangled.find("@@");
  if (End == std::string::npos) {
    return Mangled;
  }
  std::vector<std::string> Parts;
  size_t Start = 1;
  while (Start <= End) {
    const size_t At = Mangled.find('@', Start);
    Parts.push_back(Mangled.substr(Start, At - Start));
    Start = At + 1;
  }
  std::string Name;
  for (auto Part = Parts.rbegin(); Part != Parts.rend(); ++Part) {
    Name += (Name.empty() ? "" : "::") + *Part;
  }
  return Name;
}

}  // namespace

std::optional<LinkMap> LinkMap::Read(const std::string &Path) {
  std::ifstream File(Path);
  if (!File) {
    return std::nullopt;
  }
  // " 0001:00000000 00004040H .text  CODE": a section's part, by number.
  static const std::regex kPart(R"(^\s*([0-9a-fA-F]{4}):([0-9a-fA-F]{8})\s+([0-9a-fA-F]+)H\s)");
  // " 0001:000002bc  DriverEntry  00000001400012bc  driver_driver_entry.obj"
  static const std::regex kPublic(
      R"(^\s*([0-9a-fA-F]{4}):([0-9a-fA-F]{8})\s+(\S+)\s+([0-9a-fA-F]{16})\s)");
  static const std::regex kPreferred(R"(Preferred load address is ([0-9a-fA-F]+))");
  uint64_t Preferred = 0;
  std::map<uint64_t, uint64_t> SectionLength;
  struct Public {
    uint64_t Section;
    uint64_t Offset;
    uint64_t Address;
    std::string Name;
  };
  std::vector<Public> Publics;
  std::smatch Match;
  for (std::string Line; std::getline(File, Line);) {
    if (std::regex_search(Line, Match, kPreferred)) {
      Preferred = Hex(Match[1]);
    } else if (std::regex_search(Line, Match, kPart)) {
      uint64_t &Length = SectionLength[Hex(Match[1])];
      Length = std::max(Length, Hex(Match[2]) + Hex(Match[3]));
    } else if (std::regex_search(Line, Match, kPublic)) {
      Publics.push_back({Hex(Match[1]), Hex(Match[2]), Hex(Match[4]), Match[3]});
    }
  }
  LinkMap Map;
  for (const Public &Entry : Publics) {
    const uint64_t Rva = Entry.Address - Preferred;
    Map.Symbols.push_back(
        {Rva, Rva - Entry.Offset + SectionLength[Entry.Section], Readable(Entry.Name)});
  }
  if (Map.Symbols.empty()) {
    return std::nullopt;
  }
  std::stable_sort(Map.Symbols.begin(), Map.Symbols.end(),
                   [](const Symbol &A, const Symbol &B) { return A.Rva < B.Rva; });
  return Map;
}

std::string LinkMap::Describe(uint64_t Rva) const {
  auto After =
      std::upper_bound(Symbols.begin(), Symbols.end(), Rva,
                       [](uint64_t Value, const Symbol &Entry) { return Value < Entry.Rva; });
  if (After == Symbols.begin()) {
    return "";
  }
  const Symbol &Entry = *std::prev(After);
  if (Rva >= Entry.SectionEnd) {
    return "";
  }
  if (Rva == Entry.Rva) {
    return Entry.Name;
  }
  return Entry.Name + "+" + pi::HexNumber(Rva - Entry.Rva);
}

}  // namespace sim
