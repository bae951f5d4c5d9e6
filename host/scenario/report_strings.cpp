#include "host/scenario/report_strings.h"

#include <cstdio>

#include "host/text/text_codec.h"

namespace sim {

namespace {

std::string Escape(char Kind, unsigned Value, int Digits) {
  char Text[16];
  std::snprintf(Text, sizeof Text, "\\%c%0*X", Kind, Digits, Value);
  return Text;
}

}  // namespace

std::string ReportUtf8(std::u16string_view Text) {
  std::string Out;
  for (;;) {
    text::Decoded<std::string> Part = text::Utf16ToUtf8(Text);
    if (Part.Ok()) {
      return Out + *Part;
    }
    const size_t At = Part.Error().Position;
    Out += *text::Utf16ToUtf8(Text.substr(0, At));
    Out += Escape('u', Text[At], 4);
    Text.remove_prefix(At + 1);
  }
}

std::string ReportUtf8(std::string_view Text) {
  std::string Out;
  for (;;) {
    text::Decoded<std::u16string> Part = text::Utf8ToUtf16(Text);
    if (Part.Ok()) {
      return Out + std::string(Text);
    }
    const size_t At = Part.Error().Position;
    Out += Text.substr(0, At);
    // U+0000 is valid UTF-8, only no part of a CHAR16 string.
    if (Part.Error().Kind == text::Fault::NulCharacter) {
      Out += '\0';
    } else {
      Out += Escape('x', static_cast<unsigned char>(Text[At]), 2);
    }
    Text.remove_prefix(At + 1);
  }
}

std::string FieldHex(uint64_t Value, size_t Bytes) {
  char Text[24];
  std::snprintf(Text, sizeof Text, "0x%0*llX", static_cast<int>(2 * Bytes),
                static_cast<unsigned long long>(Value));
  return Text;
}

}  // namespace sim
