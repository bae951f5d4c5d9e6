// The host text codec on arbitrary input, against plain reference decoders
// written from the definitions: UTF-8 by the table of well-formed byte
// sequences (Unicode, Table 3-7), UTF-16 by surrogate pairing, hex by two
// digits per byte. Every decoding must agree with its reference on success,
// on the value and on the position of the first error; what decodes must
// encode back to the same input.
//
// Input: one byte that picks the decoder (and for hex the separators),
// then the text.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_common.h"
#include "host/text/text_codec.h"

namespace {

using text::Fault;

// The reference's verdict: the decoded units, or where and what broke.
template <typename Value>
struct Reference {
  std::optional<Value> Decoded;
  size_t Position = 0;
  Fault Kind = Fault::InvalidSequence;
};

// One well-formed UTF-8 sequence at Text[Index], by Table 3-7: its length,
// or 0 when the bytes there form none (cut off or ill-formed).
size_t WellFormedLength(std::string_view Text, size_t Index) {
  auto At = [&](size_t Offset) -> int {
    return Index + Offset < Text.size() ? static_cast<unsigned char>(Text[Index + Offset]) : -1;
  };
  auto In = [](int Byte, int Low, int High) { return Byte >= Low && Byte <= High; };
  const int First = At(0);
  if (In(First, 0x00, 0x7F)) {
    return 1;
  }
  int SecondLow = 0x80;
  int SecondHigh = 0xBF;
  size_t Length = 0;
  if (In(First, 0xC2, 0xDF)) {
    Length = 2;
  } else if (In(First, 0xE0, 0xEF)) {
    Length = 3;
    SecondLow = First == 0xE0 ? 0xA0 : 0x80;
    SecondHigh = First == 0xED ? 0x9F : 0xBF;
  } else if (In(First, 0xF0, 0xF4)) {
    Length = 4;
    SecondLow = First == 0xF0 ? 0x90 : 0x80;
    SecondHigh = First == 0xF4 ? 0x8F : 0xBF;
  } else {
    return 0;
  }
  if (!In(At(1), SecondLow, SecondHigh)) {
    return 0;
  }
  for (size_t Offset = 2; Offset < Length; Offset++) {
    if (!In(At(static_cast<size_t>(Offset)), 0x80, 0xBF)) {
      return 0;
    }
  }
  return Length;
}

Reference<std::u16string> ReferenceUtf8(std::string_view Text) {
  Reference<std::u16string> Out;
  std::u16string Units;
  for (size_t Index = 0; Index < Text.size();) {
    const size_t Length = WellFormedLength(Text, Index);
    if (Length == 0 || Text[Index] == 0) {
      Out.Position = Index;
      Out.Kind = Length == 0 ? Fault::InvalidSequence : Fault::NulCharacter;
      return Out;
    }
    const auto Lead = static_cast<unsigned char>(Text[Index]);
    char32_t Code = Length == 1 ? Lead : Lead & (0xFF >> (Length + 1));
    for (size_t Offset = 1; Offset < Length; Offset++) {
      Code = Code << 6 | (static_cast<unsigned char>(Text[Index + Offset]) & 0x3F);
    }
    if (Code >= 0x10000) {
      Units += static_cast<char16_t>(0xD800 + ((Code - 0x10000) >> 10));
      Units += static_cast<char16_t>(0xDC00 + ((Code - 0x10000) & 0x3FF));
    } else {
      Units += static_cast<char16_t>(Code);
    }
    Index += Length;
  }
  Out.Decoded = Units;
  return Out;
}

// The position of the first unpaired surrogate, if any.
std::optional<size_t> UnpairedSurrogate(std::u16string_view Units) {
  for (size_t Index = 0; Index < Units.size(); Index++) {
    const bool High = Units[Index] >= 0xD800 && Units[Index] <= 0xDBFF;
    const bool Low = Units[Index] >= 0xDC00 && Units[Index] <= 0xDFFF;
    if (High && Index + 1 < Units.size() && Units[Index + 1] >= 0xDC00 &&
        Units[Index + 1] <= 0xDFFF) {
      Index++;
    } else if (High || Low) {
      return Index;
    }
  }
  return std::nullopt;
}

bool IsHexDigit(char Character) {
  return std::string_view("0123456789abcdefABCDEF").find(Character) != std::string_view::npos;
}

Reference<std::vector<uint8_t>> ReferenceHex(std::string_view Text, std::string_view Separators) {
  Reference<std::vector<uint8_t>> Out;
  std::vector<uint8_t> Bytes;
  size_t Index = 0;
  while (Index < Text.size()) {
    if (Separators.find(Text[Index]) != std::string_view::npos) {
      Index++;
      continue;
    }
    if (!IsHexDigit(Text[Index])) {
      Out.Position = Index;
      Out.Kind = Fault::NotHexDigit;
      return Out;
    }
    if (Index + 1 == Text.size()) {
      Out.Position = Index;
      Out.Kind = Fault::CutHexByte;
      return Out;
    }
    if (!IsHexDigit(Text[Index + 1])) {
      Out.Position = Index + 1;
      Out.Kind = Fault::NotHexDigit;
      return Out;
    }
    Bytes.push_back(
        static_cast<uint8_t>(std::stoi(std::string(Text.substr(Index, 2)), nullptr, 16)));
    Index += 2;
  }
  Out.Decoded = Bytes;
  return Out;
}

// A malformed UTF-8 sequence may be named a bad lead byte, a cut-off or a
// bad sequence; the position must match exactly either way.
bool SameFault(const pi::Error &Codec, Fault Wanted, size_t Position) {
  if (Codec == text::FaultAt(Wanted, Position)) {
    return true;
  }
  constexpr Fault kMalformed[] = {Fault::InvalidLeadByte, Fault::TruncatedSequence,
                                  Fault::InvalidSequence};
  auto Named = [&](Fault Kind) { return Codec == text::FaultAt(Kind, Position); };
  return std::ranges::find(kMalformed, Wanted) != std::end(kMalformed) &&
         std::ranges::any_of(kMalformed, Named);
}

void CheckUtf8(std::string_view Text) {
  const pi::Expected<std::u16string> Got = text::Utf8ToUtf16(Text);
  const Reference<std::u16string> Want = ReferenceUtf8(Text);
  const std::string What =
      "UTF-8 " +
      text::BytesToHex({reinterpret_cast<const uint8_t *>(Text.data()), Text.size()}, " ");
  FUZZ_CHECK(Got.Ok() == Want.Decoded.has_value(), What);
  if (!Got.Ok()) {
    FUZZ_CHECK(SameFault(Got.Error(), Want.Kind, Want.Position), What + ": " + Got.Error().Message);
    return;
  }
  FUZZ_CHECK(*Got == *Want.Decoded, What);
  const pi::Expected<std::string> Back = text::Utf16ToUtf8(*Got);
  FUZZ_CHECK(Back.Ok() && *Back == Text, What + ": does not encode back");
}

void CheckUtf16(std::u16string_view Units) {
  const pi::Expected<std::string> Got = text::Utf16ToUtf8(Units);
  const std::optional<size_t> Unpaired = UnpairedSurrogate(Units);
  const std::string What = "UTF-16 of " + std::to_string(Units.size()) + " units";
  FUZZ_CHECK(Got.Ok() == !Unpaired.has_value(), What);
  if (!Got.Ok()) {
    FUZZ_CHECK(Got.Error() == text::FaultAt(Fault::UnpairedSurrogate, *Unpaired),
               What + ": " + Got.Error().Message);
    return;
  }
  // Back to UTF-16: the same units, unless one is U+0000, which a CHAR16
  // string cannot hold and the UTF-8 decoder refuses where it stands.
  const pi::Expected<std::u16string> Back = text::Utf8ToUtf16(*Got);
  const size_t Nul = Units.find(u'\0');
  if (Nul == std::u16string_view::npos) {
    FUZZ_CHECK(Back.Ok() && *Back == Units, What + ": does not decode back");
  } else {
    FUZZ_CHECK(!Back.Ok() &&
                   Back.Error() == text::FaultAt(Fault::NulCharacter,
                                                 text::Utf16ToUtf8(Units.substr(0, Nul))->size()),
               What);
  }
}

void CheckHex(std::string_view Text, std::string_view Separators) {
  const pi::Expected<std::vector<uint8_t>> Got = text::HexToBytes(Text, Separators);
  const Reference<std::vector<uint8_t>> Want = ReferenceHex(Text, Separators);
  const std::string What = "hex \"" + std::string(Text.substr(0, 64)) + "\"";
  FUZZ_CHECK(Got.Ok() == Want.Decoded.has_value(), What);
  if (!Got.Ok()) {
    FUZZ_CHECK(Got.Error() == text::FaultAt(Want.Kind, Want.Position),
               What + ": " + Got.Error().Message);
    return;
  }
  FUZZ_CHECK(*Got == *Want.Decoded, What);
  // Written out again: uppercase, two digits a byte, the separator between.
  for (std::string_view Separator : {std::string_view(), Separators.substr(0, 1)}) {
    const std::string Hex = text::BytesToHex(*Got, Separator);
    FUZZ_CHECK(
        Hex.size() == Got->size() * 2 + (Got->empty() ? 0 : (Got->size() - 1) * Separator.size()),
        What);
    for (char Character : Hex) {
      FUZZ_CHECK(Separator.find(Character) != std::string_view::npos ||
                     (IsHexDigit(Character) && !(Character >= 'a' && Character <= 'f')),
                 What);
    }
    const pi::Expected<std::vector<uint8_t>> Again = text::HexToBytes(Hex, Separator);
    FUZZ_CHECK(Again.Ok() && *Again == *Got, What + ": does not decode back");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size == 0) {
    return 0;
  }
  static constexpr std::string_view kSeparators[] = {"", " ", " ,\n", ":-"};
  const std::string_view Text(reinterpret_cast<const char *>(Data + 1), Size - 1);
  switch (Data[0] % 3) {
    case 0:
      CheckUtf8(Text);
      break;
    case 1: {
      std::u16string Units(Text.size() / 2, u'\0');
      memcpy(Units.data(), Text.data(), Units.size() * 2);
      CheckUtf16(Units);
      break;
    }
    default:
      CheckHex(Text, kSeparators[(Data[0] / 3) % 4]);
      break;
  }
  return 0;
}
