#include "host/decode/utf16_text.h"

namespace devpath {

namespace {

bool IsHighSurrogate(char16_t Unit) {
  return Unit >= 0xD800 && Unit <= 0xDBFF;
}

bool IsLowSurrogate(char16_t Unit) {
  return Unit >= 0xDC00 && Unit <= 0xDFFF;
}

void AppendUtf8(std::string &Out, char32_t CodePoint) {
  if (CodePoint < 0x80) {
    Out += static_cast<char>(CodePoint);
  } else if (CodePoint < 0x800) {
    Out += static_cast<char>(0xC0 | (CodePoint >> 6));
    Out += static_cast<char>(0x80 | (CodePoint & 0x3F));
  } else if (CodePoint < 0x10000) {
    Out += static_cast<char>(0xE0 | (CodePoint >> 12));
    Out += static_cast<char>(0x80 | ((CodePoint >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (CodePoint & 0x3F));
  } else {
    Out += static_cast<char>(0xF0 | (CodePoint >> 18));
    Out += static_cast<char>(0x80 | ((CodePoint >> 12) & 0x3F));
    Out += static_cast<char>(0x80 | ((CodePoint >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (CodePoint & 0x3F));
  }
}

}  // namespace

bool HasLoneSurrogate(std::u16string_view Text) {
  for (size_t Index = 0; Index < Text.size(); Index++) {
    if (IsHighSurrogate(Text[Index]) && Index + 1 < Text.size() &&
        IsLowSurrogate(Text[Index + 1])) {
      Index++;
    } else if (IsHighSurrogate(Text[Index]) || IsLowSurrogate(Text[Index])) {
      return true;
    }
  }
  return false;
}

std::string Utf16ToUtf8(std::u16string_view Text) {
  std::string Out;
  Out.reserve(Text.size());
  for (size_t Index = 0; Index < Text.size(); Index++) {
    char16_t Unit = Text[Index];
    if (IsHighSurrogate(Unit) && Index + 1 < Text.size() && IsLowSurrogate(Text[Index + 1])) {
      char32_t CodePoint = 0x10000 + ((Unit - 0xD800) << 10) + (Text[Index + 1] - 0xDC00);
      AppendUtf8(Out, CodePoint);
      Index++;
    } else if (IsHighSurrogate(Unit) || IsLowSurrogate(Unit)) {
      AppendUtf8(Out, 0xFFFD);
    } else {
      AppendUtf8(Out, Unit);
    }
  }
  return Out;
}

std::u16string Widen(std::string_view Ascii) {
  return std::u16string(Ascii.begin(), Ascii.end());
}

}  // namespace devpath
