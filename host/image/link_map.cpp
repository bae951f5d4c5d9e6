#include "host/image/link_map.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <map>
#include <optional>
#include <string_view>

#include "host/pi/value_text.h"

namespace sim {

namespace {

bool IsBlank(char Character) {
  return Character == ' ' || Character == '\t' || Character == '\n' || Character == '\v' ||
         Character == '\f' || Character == '\r';
}

bool IsHexDigit(char Character) {
  return (Character >= '0' && Character <= '9') || (Character >= 'a' && Character <= 'f') ||
         (Character >= 'A' && Character <= 'F');
}

// A line of the map, read from the front: the map's columns are runs of
// characters between blanks.
class Columns {
 public:
  explicit Columns(std::string_view Line) : Rest(Line) {}

  void SkipBlanks() {
    while (!Rest.empty() && IsBlank(Rest.front())) {
      Rest.remove_prefix(1);
    }
  }
  // At least one blank, which it skips.
  bool Blanks() {
    if (Rest.empty() || !IsBlank(Rest.front())) {
      return false;
    }
    SkipBlanks();
    return true;
  }
  // Hexadecimal digits, exactly Count of them when Count is not 0, else as
  // many as there are (one at least); none when the value needs more than
  // 64 bits.
  std::optional<uint64_t> Hex(size_t Count = 0) {
    size_t Length = 0;
    while (Length < Rest.size() && IsHexDigit(Rest[Length]) && (Count == 0 || Length < Count)) {
      Length++;
    }
    if (Length == 0 || (Count != 0 && Length != Count)) {
      return std::nullopt;
    }
    uint64_t Value = 0;
    const auto [End, Problem] = std::from_chars(Rest.data(), Rest.data() + Length, Value, 16);
    if (Problem != std::errc()) {
      return std::nullopt;
    }
    Rest.remove_prefix(Length);
    return Value;
  }
  bool Character(char Expected) {
    if (Rest.empty() || Rest.front() != Expected) {
      return false;
    }
    Rest.remove_prefix(1);
    return true;
  }
  // Characters up to the next blank, one at least.
  std::string_view Word() {
    size_t Length = 0;
    while (Length < Rest.size() && !IsBlank(Rest[Length])) {
      Length++;
    }
    std::string_view Taken = Rest.substr(0, Length);
    Rest.remove_prefix(Length);
    return Taken;
  }
  // A blank follows, which is not taken.
  bool BlankNext() const { return !Rest.empty() && IsBlank(Rest.front()); }

 private:
  std::string_view Rest;
};

// "Preferred load address is 0000000140000000" anywhere in the line.
std::optional<uint64_t> PreferredAddress(std::string_view Line) {
  constexpr std::string_view kLead = "Preferred load address is ";
  for (size_t At = Line.find(kLead); At != Line.npos; At = Line.find(kLead, At + 1)) {
    Columns Rest(Line.substr(At + kLead.size()));
    if (std::optional<uint64_t> Address = Rest.Hex()) {
      return Address;
    }
  }
  return std::nullopt;
}

// " 0001:00000010": a section number and an offset in it, and the blanks
// after them.
struct Place {
  uint64_t Section;
  uint64_t Offset;
};

std::optional<Place> PlaceAtStart(Columns &Line) {
  Line.SkipBlanks();
  std::optional<uint64_t> Section = Line.Hex(4);
  if (!Section || !Line.Character(':')) {
    return std::nullopt;
  }
  std::optional<uint64_t> Offset = Line.Hex(8);
  if (!Offset || !Line.Blanks()) {
    return std::nullopt;
  }
  return Place{*Section, *Offset};
}

// " 0001:00000000 00004040H .text  CODE": a section's part and its length.
std::optional<uint64_t> PartLength(std::string_view Text, Place &At) {
  Columns Line(Text);
  std::optional<Place> Start = PlaceAtStart(Line);
  if (!Start) {
    return std::nullopt;
  }
  std::optional<uint64_t> Length = Line.Hex();
  if (!Length || !Line.Character('H') || !Line.BlankNext()) {
    return std::nullopt;
  }
  At = *Start;
  return Length;
}

// " 0001:000002bc  DriverEntry  00000001400012bc  driver_driver_entry.obj"
struct Public {
  uint64_t Section;
  uint64_t Offset;
  uint64_t Address;
  std::string Name;
};

std::optional<Public> PublicLine(std::string_view Text) {
  Columns Line(Text);
  std::optional<Place> At = PlaceAtStart(Line);
  if (!At) {
    return std::nullopt;
  }
  std::string_view Name = Line.Word();
  if (Name.empty() || !Line.Blanks()) {
    return std::nullopt;
  }
  std::optional<uint64_t> Address = Line.Hex(16);
  if (!Address || !Line.BlankNext()) {
    return std::nullopt;
  }
  return Public{At->Section, At->Offset, *Address, std::string(Name)};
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
  // Parts are stored innermost first and joined backwards: "?Run@Guard@@YAXXZ" gives Run and
  // Guard, then "Guard::Run".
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
  uint64_t Preferred = 0;
  std::map<uint64_t, uint64_t> SectionLength;
  std::vector<Public> Publics;
  for (std::string Line; std::getline(File, Line);) {
    Place At{};
    if (std::optional<uint64_t> Address = PreferredAddress(Line)) {
      Preferred = *Address;
    } else if (std::optional<uint64_t> Length = PartLength(Line, At)) {
      uint64_t &End = SectionLength[At.Section];
      End = std::max(End, At.Offset + *Length);
    } else if (std::optional<Public> Entry = PublicLine(Line)) {
      Publics.push_back(std::move(*Entry));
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
