/*
 * Converts text between UTF-16 and UTF-8 by way of whole code points. Each direction decodes one
 * code point, then hands it to the append helper of the other encoding. Bad input is treated
 * differently: the way to UTF-8 substitutes and carries on, the way to UTF-16 gives up on the
 * whole text.
 */
#include "host/image/firmware_file/utf16_text.h"

namespace fwfile {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char32_t Unit) {
  return Unit >= 0xD800 && Unit <= 0xDBFF;
}
bool IsLowSurrogate(char32_t Unit) {
  return Unit >= 0xDC00 && Unit <= 0xDFFF;
}

void AppendUtf8(std::string &Out, char32_t Code) {
  if (Code < 0x80) {
    Out += static_cast<char>(Code);
  } else if (Code < 0x800) {
    Out += static_cast<char>(0xC0 | (Code >> 6));
    Out += static_cast<char>(0x80 | (Code & 0x3F));
  } else if (Code < 0x10000) {
    Out += static_cast<char>(0xE0 | (Code >> 12));
    Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (Code & 0x3F));
  } else {
    Out += static_cast<char>(0xF0 | (Code >> 18));
    Out += static_cast<char>(0x80 | ((Code >> 12) & 0x3F));
    Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
    Out += static_cast<char>(0x80 | (Code & 0x3F));
  }
}

void AppendUtf16(std::u16string &Out, char32_t Code) {
  if (Code < 0x10000) {
    Out += static_cast<char16_t>(Code);
    return;
  }
  // What is left fits in 20 bits, ten for each half: 0x1F600 leaves 0xF600, giving 0xD83D and
  // 0xDE00.
  Code -= 0x10000;
  Out += static_cast<char16_t>(0xD800 | (Code >> 10));
  Out += static_cast<char16_t>(0xDC00 | (Code & 0x3FF));
}

// Bytes that follow a lead byte; nothing for a byte that cannot lead.
std::optional<size_t> ContinuationCount(unsigned char Lead) {
  if (Lead < 0x80) {
    return 0;
  }
  if (Lead >= 0xC0 && Lead < 0xE0) {
    return 1;
  }
  if (Lead >= 0xE0 && Lead < 0xF0) {
    return 2;
  }
  if (Lead >= 0xF0 && Lead < 0xF8) {
    return 3;
  }
  return std::nullopt;
}

}  // namespace

std::string Utf16ToUtf8(std::u16string_view Text) {
  std::string Out;
  for (size_t Index = 0; Index < Text.size(); Index++) {
    char32_t Unit = Text[Index];
    if (IsHighSurrogate(Unit) && Index + 1 < Text.size() && IsLowSurrogate(Text[Index + 1])) {
      // The increment consumes the low half, so the loop does not meet it again as unpaired.
      AppendUtf8(Out, 0x10000 + ((Unit - 0xD800) << 10) + (Text[++Index] - 0xDC00));
    } else if (IsHighSurrogate(Unit) || IsLowSurrogate(Unit)) {
      AppendUtf8(Out, kReplacement);
    } else {
      AppendUtf8(Out, Unit);
    }
  }
  return Out;
}

std::optional<std::u16string> Utf8ToUtf16(std::string_view Text) {
  std::u16string Out;
  for (size_t Index = 0; Index < Text.size();) {
    auto Lead = static_cast<unsigned char>(Text[Index]);
    std::optional<size_t> Extra = ContinuationCount(Lead);
    // Index is below the size, so the subtraction cannot wrap; a sequence cut short by the end
    // fails before its bytes are read.
    if (!Extra || Text.size() - Index <= *Extra) {
      return std::nullopt;
    }
    // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for one, two or three extra
    // bytes.
    char32_t Code = *Extra == 0 ? Lead : Lead & (0x3F >> *Extra);
    for (size_t Next = 1; Next <= *Extra; Next++) {
      auto Byte = static_cast<unsigned char>(Text[Index + Next]);
      if ((Byte & 0xC0) != 0x80) {
        return std::nullopt;
      }
      Code = Code << 6 | (Byte & 0x3F);
    }
    // Indexed by the extra bytes, to reject overlong forms: C0 80 decodes to 0, below the 0x80
    // where two bytes start.
    constexpr char32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    if (Code < kSmallest[*Extra] || Code > 0x10FFFF || IsHighSurrogate(Code) ||
        IsLowSurrogate(Code)) {
      return std::nullopt;
    }
    AppendUtf16(Out, Code);
    Index += *Extra + 1;
  }
  return Out;
}

}  // namespace fwfile
