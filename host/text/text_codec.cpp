#include "host/text/text_codec.h"

#include <algorithm>
#include <cstddef>

#include "host/pi/value_text.h"

namespace text {

namespace {

constexpr char32_t kMaxCodePoint = 0x10FFFF;
constexpr char32_t kFirstSurrogate = 0xD800;
constexpr char32_t kFirstLowSurrogate = 0xDC00;
constexpr char32_t kLastSurrogate = 0xDFFF;
constexpr char32_t kFirstSupplementary = 0x10000;

// What a UTF-8 lead byte announces: how many continuation bytes follow,
// the value bits it carries, and the smallest code point that needs that
// many bytes (anything below is an overlong form).
struct Lead {
  size_t Continuations;
  char32_t Bits;
  char32_t Minimum;
};

// Looks at the high bits alone and leaves Out untouched on false, which is the result for a stray
// continuation byte (0x80 to 0xBF) and for 0xF8 and up. Leads such as 0xC0 or 0xF5 pass here and
// are refused by the range check in Utf8ToUtf16.
bool ReadLead(unsigned char Byte, Lead &Out) {
  if (Byte < 0x80) {
    Out = {0, Byte, 0};
  } else if ((Byte & 0xE0) == 0xC0) {
    Out = {1, Byte & 0x1Fu, 0x80};
  } else if ((Byte & 0xF0) == 0xE0) {
    Out = {2, Byte & 0x0Fu, 0x800};
  } else if ((Byte & 0xF8) == 0xF0) {
    Out = {3, Byte & 0x07u, kFirstSupplementary};
  } else {
    return false;
  }
  return true;
}

bool IsSurrogate(char32_t Code) {
  return Code >= kFirstSurrogate && Code <= kLastSurrogate;
}

bool IsLowSurrogate(char32_t Code) {
  return Code >= kFirstLowSurrogate && Code <= kLastSurrogate;
}

// What UTF-16 holds at an index: a code point and the units it takes, or,
// for a surrogate without its other half, kUnpaired in one unit.
constexpr char32_t kUnpaired = 0xFFFFFFFF;

struct Utf16Character {
  char32_t Code;
  size_t Units;
};

// Index must be below the size. The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600
// in two units.
Utf16Character ReadUtf16(std::u16string_view Utf16, size_t Index) {
  const char32_t Code = Utf16[Index];
  if (!IsSurrogate(Code)) {
    return {Code, 1};
  }
  // The bound is tested before the second unit is read. A high surrogate followed by anything else
  // takes one unit, so the next unit is still read on its own.
  if (Code < kFirstLowSurrogate && Index + 1 < Utf16.size() && IsLowSurrogate(Utf16[Index + 1])) {
    return {kFirstSupplementary + ((Code - kFirstSurrogate) << 10) +
                (Utf16[Index + 1] - kFirstLowSurrogate),
            2};
  }
  return {kUnpaired, 1};
}

void AppendUtf16(char32_t Code, std::u16string &Out) {
  if (Code < kFirstSupplementary) {
    Out.push_back(static_cast<char16_t>(Code));
    return;
  }
  // The remaining 20 bits split into two halves of ten: 0x1F600 leaves 0xF600, which gives D83D
  // and DE00.
  Code -= kFirstSupplementary;
  Out.push_back(static_cast<char16_t>(kFirstSurrogate + (Code >> 10)));
  Out.push_back(static_cast<char16_t>(kFirstLowSurrogate + (Code & 0x3FF)));
}

void AppendUtf8(char32_t Code, std::string &Out) {
  if (Code < 0x80) {
    Out.push_back(static_cast<char>(Code));
    return;
  }
  size_t Continuations = Code < 0x800 ? 1 : Code < kFirstSupplementary ? 2 : 3;
  static constexpr unsigned char kLeadMarks[] = {0x00, 0xC0, 0xE0, 0xF0};
  // The lead takes the bits left above the continuations, six for each: 0x20AC has two, so E0 | 2
  // gives E2, and the loop adds 82 and AC.
  Out.push_back(static_cast<char>(kLeadMarks[Continuations] | (Code >> (6 * Continuations))));
  while (Continuations-- > 0) {
    Out.push_back(static_cast<char>(0x80 | ((Code >> (6 * Continuations)) & 0x3F)));
  }
}

std::string Sentence(Fault Kind, size_t Position) {
  const std::string At = std::to_string(Position + 1);
  switch (Kind) {
    case Fault::InvalidLeadByte:
      return "invalid UTF-8 lead byte at byte " + At;
    case Fault::TruncatedSequence:
      return "truncated UTF-8 sequence at byte " + At;
    case Fault::InvalidSequence:
      return "invalid UTF-8 sequence at byte " + At;
    case Fault::NulCharacter:
      return "NUL character at byte " + At;
    case Fault::UnpairedSurrogate:
      return "unpaired UTF-16 surrogate at code unit " + At;
    case Fault::NotHexDigit:
      return "not a hex digit at character " + At;
    case Fault::CutHexByte:
      return "a byte with one hex digit at character " + At;
  }
  return "decoding error at " + At;
}

}  // namespace

pi::Error FaultAt(Fault Kind, size_t Position) {
  return {Position, Sentence(Kind, Position)};
}

pi::Expected<std::u16string> Utf8ToUtf16(std::string_view Utf8) {
  std::u16string Out;
  Out.reserve(Utf8.size());
  size_t Index = 0;
  while (Index < Utf8.size()) {
    // ASCII other than NUL is one unit as it is; a run of it is
    // copied as a run, without a capacity check per unit.
    size_t RunEnd = Index;
    while (RunEnd < Utf8.size() && Utf8[RunEnd] != 0 &&
           static_cast<unsigned char>(Utf8[RunEnd]) < 0x80) {
      RunEnd++;
    }
    if (RunEnd != Index) {
      const size_t Old = Out.size();
      Out.resize(Old + (RunEnd - Index));
      std::transform(Utf8.begin() + static_cast<std::ptrdiff_t>(Index),
                     Utf8.begin() + static_cast<std::ptrdiff_t>(RunEnd),
                     Out.begin() + static_cast<std::ptrdiff_t>(Old), [](char Unit) {
                       return static_cast<char16_t>(static_cast<unsigned char>(Unit));
                     });
      Index = RunEnd;
      continue;
    }
    Lead Sequence;
    if (!ReadLead(static_cast<unsigned char>(Utf8[Index]), Sequence)) {
      return FaultAt(Fault::InvalidLeadByte, Index);
    }
    if (Index + Sequence.Continuations >= Utf8.size()) {
      return FaultAt(Fault::TruncatedSequence, Index);
    }
    char32_t Code = Sequence.Bits;
    for (size_t Next = 1; Next <= Sequence.Continuations; Next++) {
      auto Continuation = static_cast<unsigned char>(Utf8[Index + Next]);
      if ((Continuation & 0xC0) != 0x80) {
        return FaultAt(Fault::InvalidSequence, Index);
      }
      Code = (Code << 6) | (Continuation & 0x3Fu);
    }
    if (Code < Sequence.Minimum || Code > kMaxCodePoint || IsSurrogate(Code)) {
      return FaultAt(Fault::InvalidSequence, Index);
    }
    if (Code == 0) {
      return FaultAt(Fault::NulCharacter, Index);
    }
    AppendUtf16(Code, Out);
    Index += Sequence.Continuations + 1;
  }
  return Out;
}

pi::Expected<std::string> Utf16ToUtf8(std::u16string_view Utf16) {
  std::string Out;
  Out.reserve(Utf16.size());
  for (size_t Index = 0; Index < Utf16.size();) {
    const Utf16Character Character = ReadUtf16(Utf16, Index);
    if (Character.Code == kUnpaired) {
      return FaultAt(Fault::UnpairedSurrogate, Index);
    }
    AppendUtf8(Character.Code, Out);
    Index += Character.Units;
  }
  return Out;
}

bool HasUnpairedSurrogate(std::u16string_view Utf16) {
  for (size_t Index = 0; Index < Utf16.size();) {
    const Utf16Character Character = ReadUtf16(Utf16, Index);
    if (Character.Code == kUnpaired) {
      return true;
    }
    Index += Character.Units;
  }
  return false;
}

std::string Utf16ToUtf8Lossy(std::u16string_view Utf16) {
  constexpr char32_t kReplacement = 0xFFFD;
  std::string Out;
  Out.reserve(Utf16.size());
  for (size_t Index = 0; Index < Utf16.size();) {
    // Paths and messages are mostly ASCII: one byte each, nothing to decode.
    if (Utf16[Index] < 0x80) {
      Out.push_back(static_cast<char>(Utf16[Index++]));
      continue;
    }
    const Utf16Character Character = ReadUtf16(Utf16, Index);
    AppendUtf8(Character.Code == kUnpaired ? kReplacement : Character.Code, Out);
    Index += Character.Units;
  }
  return Out;
}

std::u16string Utf16FromLittleEndian(std::span<const uint8_t> Bytes) {
  std::u16string Out;
  Out.reserve(Bytes.size() / 2);
  // Adding to Index, not subtracting from the unsigned size, keeps empty input from wrapping
  // around.
  for (size_t Index = 0; Index + 1 < Bytes.size(); Index += 2) {
    Out.push_back(static_cast<char16_t>(Bytes[Index] | (Bytes[Index + 1] << 8)));
  }
  return Out;
}

std::u16string WidenAscii(std::string_view Ascii) {
  return std::u16string(Ascii.begin(), Ascii.end());
}

pi::Expected<std::vector<uint8_t>> HexToBytes(std::string_view Hex, std::string_view Separators) {
  pi::Expected<std::vector<uint8_t>> Bytes =
      pi::ParseHexBytes(Hex, Separators, pi::SeparatorPlace::BetweenBytes);
  if (Bytes) {
    return Bytes;
  }
  // The reader stops at a character that is no digit, or at the one digit
  // of a cut byte: the character tells the two apart.
  const auto At = static_cast<size_t>(Bytes.Error().Offset);
  return FaultAt(pi::HexDigitValue(Hex[At]) < 0 ? Fault::NotHexDigit : Fault::CutHexByte, At);
}

std::string BytesToHex(std::span<const uint8_t> Bytes, std::string_view Separator) {
  return pi::HexBytes(Bytes, Separator);
}

}  // namespace text
