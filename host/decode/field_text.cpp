#include "host/decode/field_text.h"

#include <array>
#include <bit>
#include <cstring>

#include "host/pi/value_text.h"
#include "host/text/text_codec.h"

namespace devpath {

namespace {

// The parameter text ends at these, so an 8-bit string byte that equals one
// is written as a character above U+00FF with the same low 8 bits.
constexpr char16_t kNarrowAlias = 0x100;

bool IsHighSurrogate(char16_t Unit) {
  return Unit >= 0xD800 && Unit <= 0xDBFF;
}

bool IsLowSurrogate(char16_t Unit) {
  return Unit >= 0xDC00 && Unit <= 0xDFFF;
}

}  // namespace

namespace {

// The texts of the values a node holds most: a path of many nodes spells
// the same small numbers again and again.
constexpr size_t kKeptTexts = 256;

template <typename Spell>
std::array<std::u16string, kKeptTexts> KeptTexts(Spell &&Spelled) {
  std::array<std::u16string, kKeptTexts> Texts;
  for (size_t Value = 0; Value < kKeptTexts; Value++) {
    Texts.at(Value) = Spelled(Value);
  }
  return Texts;
}

std::u16string SpelledHex(uint64_t Value) {
  return text::WidenAscii(pi::HexNumber(Value));
}

std::u16string SpelledDecimal(uint64_t Value) {
  return text::WidenAscii(std::to_string(Value));
}

}  // namespace

std::u16string HexNumber(uint64_t Value) {
  static const std::array<std::u16string, kKeptTexts> kSmall = KeptTexts(SpelledHex);
  return Value < kKeptTexts ? kSmall.at(Value) : SpelledHex(Value);
}

std::u16string DecimalNumber(uint64_t Value) {
  static const std::array<std::u16string, kKeptTexts> kSmall = KeptTexts(SpelledDecimal);
  return Value < kKeptTexts ? kSmall.at(Value) : SpelledDecimal(Value);
}

std::u16string HexDigits(std::span<const uint8_t> Bytes) {
  return text::WidenAscii(pi::HexBytes(Bytes));
}

std::u16string GuidText(std::span<const uint8_t> Bytes) {
  // The bytes as the GUID lies in memory, on this little-endian host as in
  // the node.
  static_assert(std::endian::native == std::endian::little);
  EFI_GUID Guid;
  std::memcpy(&Guid, Bytes.data(), sizeof(Guid));
  return GuidText(Guid);
}

std::span<const uint8_t, 16> GuidBytes(const EFI_GUID &Guid) {
  static_assert(std::endian::native == std::endian::little);
  return std::span<const uint8_t, 16>(reinterpret_cast<const uint8_t *>(&Guid), sizeof(Guid));
}

std::u16string GuidText(const EFI_GUID &Guid) {
  return text::WidenAscii(pi::GuidText(Guid));
}

std::u16string Ipv4Text(std::span<const uint8_t> Bytes) {
  std::u16string Text;
  for (size_t Index = 0; Index < 4; Index++) {
    Text += (Index == 0 ? u"" : u".") + DecimalNumber(Bytes[Index]);
  }
  return Text;
}

std::u16string Ipv6Text(std::span<const uint8_t> Bytes) {
  uint16_t Groups[8];
  for (size_t Index = 0; Index < 8; Index++) {
    Groups[Index] = static_cast<uint16_t>((Bytes[2 * Index] << 8) | Bytes[2 * Index + 1]);
  }
  size_t RunStart = 8;
  size_t RunLength = 1;
  for (size_t Start = 0; Start < 8; Start++) {
    size_t End = Start;
    while (End < 8 && Groups[End] == 0) {
      End++;
    }
    if (End - Start > RunLength) {
      RunStart = Start;
      RunLength = End - Start;
    }
  }
  auto Group = [&](size_t Index) {
    std::u16string Hex = text::WidenAscii(pi::HexDigits(Groups[Index]));
    for (char16_t &Character : Hex) {
      if (Character >= u'A' && Character <= u'F') {
        Character = static_cast<char16_t>(Character - u'A' + u'a');
      }
    }
    return Hex;
  };
  std::u16string Text;
  for (size_t Index = 0; Index < 8; Index++) {
    if (Index == RunStart) {
      Text += u"::";
      Index += RunLength - 1;
      continue;
    }
    if (!Text.empty() && Text.back() != u':') {
      Text += u':';
    }
    Text += Group(Index);
  }
  return Text;
}

std::optional<std::u16string> EisaIdText(uint32_t Id) {
  if ((Id & 0x8000) != 0) {
    return std::nullopt;
  }
  if (Id == 0) {
    return std::u16string();
  }
  std::u16string Text;
  Text += static_cast<char16_t>(u'@' + ((Id >> 10) & 0x1F));
  Text += static_cast<char16_t>(u'@' + ((Id >> 5) & 0x1F));
  Text += static_cast<char16_t>(u'@' + (Id & 0x1F));
  return Text + text::WidenAscii(pi::HexDigits(Id >> 16, 4));
}

std::u16string Narrow8Text(std::span<const uint8_t> Bytes) {
  std::u16string Text;
  Text.reserve(Bytes.size());
  for (uint8_t Byte : Bytes) {
    bool EndsParameter = Byte == 0 || Byte == ',' || Byte == ')';
    Text += static_cast<char16_t>(EndsParameter ? kNarrowAlias + Byte : Byte);
  }
  return Text;
}

std::string QuotedText(std::u16string_view Text) {
  std::string Quoted = "\"";
  for (size_t Index = 0; Index < Text.size(); Index++) {
    char16_t Unit = Text[Index];
    bool Paired =
        IsHighSurrogate(Unit) && Index + 1 < Text.size() && IsLowSurrogate(Text[Index + 1]);
    if (Unit == u'"') {
      Quoted += "\\\"";
    } else if (Unit < 0x20 || Unit == 0x7F) {
      Quoted += "\\x" + pi::HexDigits(Unit, 2);
    } else if (Paired) {
      Quoted += text::Utf16ToUtf8Lossy(Text.substr(Index, 2));
      Index++;
    } else if (IsHighSurrogate(Unit) || IsLowSurrogate(Unit)) {
      Quoted += "\\u" + pi::HexDigits(Unit, 4);
    } else {
      Quoted += text::Utf16ToUtf8Lossy(Text.substr(Index, 1));
    }
  }
  return Quoted + "\"";
}

}  // namespace devpath
