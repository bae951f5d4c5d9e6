#include "tools/devpath/line_text.h"

#include "host/pi/value_text.h"

namespace devpath_tool {

namespace {

// The control character or separator that starts at Utf8[Index] and its
// length in bytes, or 0 for any other character.
size_t ControlLength(std::string_view Utf8, size_t Index) {
  const auto Byte = static_cast<unsigned char>(Utf8[Index]);
  if (Byte < 0x20 || Byte == 0x7F) {
    return 1;
  }
  std::string_view Rest = Utf8.substr(Index);
  // U+0080 to U+009F are C2 80 to C2 9F.
  if (Byte == 0xC2 && Rest.size() >= 2 && static_cast<unsigned char>(Rest[1]) <= 0x9F) {
    return 2;
  }
  if (Rest.starts_with("\xE2\x80\xA8") || Rest.starts_with("\xE2\x80\xA9")) {
    return 3;
  }
  return 0;
}

bool BreaksLine(std::string_view Character) {
  return Character == "\n" || Character == "\v" || Character == "\f" || Character == "\r" ||
         Character == "\xC2\x85" || Character == "\xE2\x80\xA8" || Character == "\xE2\x80\xA9";
}

}  // namespace

std::optional<size_t> LineBreakAt(std::string_view Utf8) {
  for (size_t Index = 0; Index < Utf8.size(); Index++) {
    size_t Length = ControlLength(Utf8, Index);
    if (Length != 0 && BreaksLine(Utf8.substr(Index, Length))) {
      return Index;
    }
  }
  return std::nullopt;
}

std::string EscapedControls(std::string_view Utf8) {
  std::string Out;
  for (size_t Index = 0; Index < Utf8.size(); Index++) {
    size_t Length = ControlLength(Utf8, Index);
    if (Length == 0) {
      Out += Utf8[Index];
      continue;
    }
    if (Length == 3) {
      Out += "\\u" + pi::HexDigits(Utf8[Index + 2] == '\xA8' ? 0x2028 : 0x2029, 4);
    } else {
      // C2 80 to C2 9F are U+0080 to U+009F: the code is the last byte.
      Out += "\\x" + pi::HexDigits(static_cast<unsigned char>(Utf8[Index + Length - 1]), 2);
    }
    Index += Length - 1;
  }
  return Out;
}

}  // namespace devpath_tool
