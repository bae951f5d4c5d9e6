#include "host/pi/value_text.h"

#include <algorithm>
#include <array>

namespace pi {

namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

}  // namespace

std::string HexDigits(uint64_t Value, size_t MinDigits) {
  // Written from the last digit back: 16 digits hold any value.
  std::array<char, 16> Digits;
  size_t First = Digits.size();
  do {
    Digits[--First] = kDigits[Value & 0xF];
    Value >>= 4;
  } while (Value != 0);
  const size_t Used = Digits.size() - First;
  std::string Text(MinDigits > Used ? MinDigits - Used : 0, '0');
  Text.append(Digits.data() + First, Used);
  return Text;
}

std::string HexNumber(uint64_t Value) {
  return "0x" + HexDigits(Value);
}

std::string HexField(uint64_t Value, size_t Bytes) {
  return "0x" + HexDigits(Value, 2 * Bytes);
}

std::string HexBytes(std::span<const uint8_t> Bytes, std::string_view Separator) {
  if (Bytes.empty()) {
    return {};
  }
  std::string Out(Bytes.size() * 2 + (Bytes.size() - 1) * Separator.size(), '\0');
  char *At = Out.data();
  if (Separator.empty()) {
    // The plain form, one line of a batch each: two digits a byte in a row.
    for (uint8_t Byte : Bytes) {
      *At++ = kDigits[Byte >> 4];
      *At++ = kDigits[Byte & 0xF];
    }
    return Out;
  }
  for (size_t Index = 0; Index < Bytes.size(); Index++) {
    if (Index != 0) {
      At = std::copy(Separator.begin(), Separator.end(), At);
    }
    *At++ = kDigits[Bytes[Index] >> 4];
    *At++ = kDigits[Bytes[Index] & 0xF];
  }
  return Out;
}

Expected<std::vector<uint8_t>> ParseHexBytes(std::string_view Text, std::string_view Separators,
                                             SeparatorPlace Place) {
  // One look-up per character, whatever the number of separators.
  std::array<bool, 256> IsSeparator{};
  for (char Separator : Separators) {
    IsSeparator[static_cast<unsigned char>(Separator)] = true;
  }
  std::vector<uint8_t> Bytes;
  Bytes.reserve(Text.size() / 2);
  int High = -1;
  size_t HighAt = 0;
  for (size_t Index = 0; Index < Text.size(); Index++) {
    const bool SeparatorHere = High < 0 || Place == SeparatorPlace::Anywhere;
    if (SeparatorHere && IsSeparator[static_cast<unsigned char>(Text[Index])]) {
      continue;
    }
    const int Digit = HexDigitValue(Text[Index]);
    if (Digit < 0) {
      return Error{Index, "character " + std::to_string(Index + 1) +
                              " of the hexadecimal text is no hexadecimal digit"};
    }
    if (High < 0) {
      High = Digit;
      HighAt = Index;
    } else {
      Bytes.push_back(static_cast<uint8_t>(High << 4 | Digit));
      High = -1;
    }
  }
  if (High >= 0) {
    return Error{HighAt, "the hexadecimal text has an odd number of digits: character " +
                             std::to_string(HighAt + 1) + " has no partner"};
  }
  return Bytes;
}

namespace {

constexpr size_t kGuidTextLength = 36;
constexpr size_t kDashPositions[] = {8, 13, 18, 23};

bool IsDashPosition(size_t Index) {
  for (size_t Dash : kDashPositions) {
    if (Index == Dash) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::string GuidText(const EFI_GUID &Guid) {
  std::string Text = HexDigits(Guid.Data1, 8) + "-" + HexDigits(Guid.Data2, 4) + "-" +
                     HexDigits(Guid.Data3, 4) + "-";
  for (size_t Index = 0; Index < 8; Index++) {
    Text += (Index == 2 ? "-" : "") + HexDigits(Guid.Data4[Index], 2);
  }
  return Text;
}

std::optional<EFI_GUID> ParseGuid(std::string_view Text) {
  if (Text.size() == kGuidTextLength + 2 && Text.front() == '{' && Text.back() == '}') {
    Text = Text.substr(1, kGuidTextLength);
  }
  if (Text.size() != kGuidTextLength) {
    return std::nullopt;
  }
  // The 32 digits in text order; the first three fields are numbers, the
  // last eight bytes are stored as written.
  uint8_t Digits[32];
  size_t Count = 0;
  for (size_t Index = 0; Index < Text.size(); Index++) {
    if (IsDashPosition(Index)) {
      if (Text[Index] != '-') {
        return std::nullopt;
      }
      continue;
    }
    int Digit = HexDigitValue(Text[Index]);
    if (Digit < 0) {
      return std::nullopt;
    }
    Digits[Count++] = static_cast<uint8_t>(Digit);
  }
  auto Field = [&](size_t First, size_t Length) {
    uint32_t Value = 0;
    for (size_t Index = First; Index < First + Length; Index++) {
      Value = Value << 4 | Digits[Index];
    }
    return Value;
  };
  EFI_GUID Guid;
  Guid.Data1 = Field(0, 8);
  Guid.Data2 = static_cast<UINT16>(Field(8, 4));
  Guid.Data3 = static_cast<UINT16>(Field(12, 4));
  for (size_t Index = 0; Index < 8; Index++) {
    Guid.Data4[Index] = static_cast<UINT8>(Field(16 + 2 * Index, 2));
  }
  return Guid;
}

Expected<uint64_t> ParseNumber(std::string_view Text, uint64_t Max) {
  const std::string Quoted = "\"" + std::string(Text) + "\"";
  if (Text.empty()) {
    return Error{0, "a number is missing"};
  }
  uint64_t Base = 10;
  size_t First = 0;
  if (Text.starts_with("0x") || Text.starts_with("0X")) {
    Base = 16;
    First = 2;
  }
  if (Text.size() == First) {
    return Error{First, Quoted + " is not a number: hexadecimal digits must follow 0x"};
  }
  uint64_t Value = 0;
  for (size_t Index = First; Index < Text.size(); Index++) {
    const int Digit = HexDigitValue(Text[Index]);
    if (Digit < 0 || static_cast<uint64_t>(Digit) >= Base) {
      return Error{Index,
                   Quoted + " is not a number: give decimal digits, or hexadecimal ones after 0x"};
    }
    const auto Next = static_cast<uint64_t>(Digit);
    if (Next > Max || Value > (Max - Next) / Base) {
      return Error{Index, Quoted + " is too large: at most " + std::to_string(Max)};
    }
    Value = Value * Base + Next;
  }
  return Value;
}

}  // namespace pi
