/*
 * Converts between UTF-16 and UTF-8 one code point at a time. The two directions treat bad input
 * differently: Utf16ToUtf8 puts U+FFFD for a lone surrogate and goes on, while Utf8ToUtf16 gives
 * up on the whole text at the first malformed sequence. Both rest on the surrogate ranges D800 to
 * DBFF (high) and DC00 to DFFF (low). Utf16At and Widen only build code units and check nothing.
 */
#include "host/decode/utf16_text.h"

namespace devpath {

namespace {

bool IsHighSurrogate(char16_t Unit) {
  return Unit >= 0xD800 && Unit <= 0xDBFF;
}

bool IsLowSurrogate(char16_t Unit) {
  return Unit >= 0xDC00 && Unit <= 0xDFFF;
}

// The size of the code point picks the form, and the bits are then dealt out six to a continuation
// byte from the top. U+20AC takes three bytes: E2 (top 4 bits), 82, AC.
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

// Bytes that follow a lead byte; 4 for a byte that cannot lead.
size_t ContinuationBytes(unsigned char Lead) {
  if (Lead < 0x80) {
    return 0;
  }
  if ((Lead & 0xE0) == 0xC0) {
    return 1;
  }
  if ((Lead & 0xF0) == 0xE0) {
    return 2;
  }
  // Continuation bytes (80 to BF) and F8 to FF give 4. Leads such as C0 or F5 still pass here;
  // Utf8ToUtf16 rejects them by the value they decode to.
  return (Lead & 0xF8) == 0xF0 ? 3 : 4;
}

}  // namespace

bool HasLoneSurrogate(std::u16string_view Text) {
  for (size_t Index = 0; Index < Text.size(); Index++) {
    if (IsHighSurrogate(Text[Index]) && Index + 1 < Text.size() &&
        IsLowSurrogate(Text[Index + 1])) {
      // Steps over the low half, which would otherwise be taken for a lone one on the next turn.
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
      // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
      char32_t CodePoint =
          static_cast<char32_t>(0x10000 + ((Unit - 0xD800) << 10) + (Text[Index + 1] - 0xDC00));
      AppendUtf8(Out, CodePoint);
      Index++;
    } else if (IsHighSurrogate(Unit) || IsLowSurrogate(Unit)) {
      // Only this unit is used up, so D800 0041 gives U+FFFD and then "A".
      AppendUtf8(Out, 0xFFFD);
    } else {
      AppendUtf8(Out, Unit);
    }
  }
  return Out;
}

std::optional<std::u16string> Utf8ToUtf16(std::string_view Text) {
  std::u16string Result;
  size_t Index = 0;
  while (Index < Text.size()) {
    auto Lead = static_cast<unsigned char>(Text[Index]);
    size_t Count = ContinuationBytes(Lead);
    // The test for 4 also keeps Count within the two tables below. Index + Count is the last byte
    // of the sequence, so a text that ends early, such as E2 82, is refused before it is read past
    // its end.
    if (Count > 3 || Index + Count >= Text.size()) {
      return std::nullopt;
    }
    constexpr char32_t kLeadMasks[] = {0x7F, 0x1F, 0x0F, 0x07};
    constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    char32_t CodePoint = Lead & kLeadMasks[Count];
    for (size_t Next = 1; Next <= Count; Next++) {
      auto Continuation = static_cast<unsigned char>(Text[Index + Next]);
      if ((Continuation & 0xC0) != 0x80) {
        return std::nullopt;
      }
      CodePoint = (CodePoint << 6) | (Continuation & 0x3F);
    }
    // The minimum catches overlong forms: C0 80 decodes to 0, below the 0x80 that two bytes must
    // reach.
    if (CodePoint < kMinimum[Count] || CodePoint > 0x10FFFF ||
        (CodePoint >= 0xD800 && CodePoint <= 0xDFFF)) {
      return std::nullopt;
    }
    if (CodePoint > 0xFFFF) {
      CodePoint -= 0x10000;
      Result += static_cast<char16_t>(0xD800 + (CodePoint >> 10));
      Result += static_cast<char16_t>(0xDC00 + (CodePoint & 0x3FF));
    } else {
      Result += static_cast<char16_t>(CodePoint);
    }
    Index += Count + 1;
  }
  return Result;
}

std::u16string Utf16At(std::span<const uint8_t> Bytes) {
  std::u16string Text;
  Text.reserve(Bytes.size() / 2);
  // Index + 1 is compared, not size() - 1, which would wrap around for an empty span.
  for (size_t Index = 0; Index + 1 < Bytes.size(); Index += 2) {
    Text += static_cast<char16_t>(Bytes[Index] | (Bytes[Index + 1] << 8));
  }
  return Text;
}

std::u16string Widen(std::string_view Ascii) {
  // Where char is signed, a byte above 0x7F would be sign-extended to a unit of the form FFxx,
  // hence the limit to ASCII.
  return std::u16string(Ascii.begin(), Ascii.end());
}

}  // namespace devpath
