#include "host/decode/param_checks.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>

#include "devpath_text/devpath_text.h"
#include "host/decode/field_text.h"
#include "host/text/text_codec.h"
#include "support/address_text.h"
#include "support/text_number.h"
#include "uefi/status.h"

namespace devpath {

namespace {

// Text is a view into the caller's text, which must outlive it and has no zero at its end. Start
// counts from zero in the whole text, not in the parameter list.
struct Param {
  std::u16string_view Text;
  size_t Start;
};

// Split as the builders split: at every ","; a "," at the very end adds no
// parameter. Into Out as far as it has room; the count of parameters is
// returned, even when more than that.
size_t SplitParams(std::u16string_view Text, size_t Start, std::span<Param> Out) {
  size_t Count = 0;
  size_t Begin = 0;
  while (Begin < Text.size()) {
    size_t Comma = Text.find(u',', Begin);
    size_t End = Comma == Text.npos ? Text.size() : Comma;
    if (Count < Out.size()) {
      Out[Count] = {Text.substr(Begin, End - Begin), Start + Begin};
    }
    Count++;
    if (Comma == Text.npos) {
      break;
    }
    Begin = Comma + 1;
  }
  return Count;
}

struct NumberText {
  // Digits, with nothing but blanks around them and a 0x the converter sees.
  bool WellFormed = false;
  bool Overflow = false;
  // Too long for the converter to read at all.
  bool Overlong = false;
  // What the converter stores before cutting it to the field.
  uint64_t Value = 0;
};

// A parameter read by the converter's own reader: decimal, or hexadecimal
// after a 0x that follows spaces (a tab hides it); AlwaysHex for the
// parameters that are hexadecimal with or without the 0x.
NumberText ReadNumber(std::u16string_view Text, bool AlwaysHex) {
  // The reader wants a terminated text; a short one is copied on the stack.
  char16_t Short[32];
  std::u16string Long;
  const char16_t *Terminated = Short;
  if (Text.size() < std::size(Short)) {
    std::copy(Text.begin(), Text.end(), Short);
    Short[Text.size()] = 0;
  } else {
    Long.assign(Text);
    Terminated = Long.c_str();
  }
  TextNumberRead Read =
      ReadTextNumber(Terminated, AlwaysHex ? NumberBase::kHexadecimal : NumberBase::kByPrefix);
  std::u16string_view After = Text.substr(std::min<size_t>(Read.Length, Text.size()));
  NumberText Number;
  Number.WellFormed = Read.Length > 0 && std::all_of(After.begin(), After.end(), CharIsBlank);
  Number.Overflow = Read.Status == EFI_UNSUPPORTED;
  Number.Overlong = Read.Status == EFI_INVALID_PARAMETER;
  Number.Value = Read.Value;
  return Number;
}

uint64_t CutToWidth(uint64_t Value, unsigned Width) {
  // Width 0 means no limit. Eight bytes or more must skip the mask, since shifting a 64-bit value
  // by 64 is undefined. For example, 0x1234 cut to one byte is 0x34.
  return Width == 0 || Width >= 8 ? Value : Value & ((uint64_t{1} << (8 * Width)) - 1);
}

std::string Hex(uint64_t Value) {
  return text::Utf16ToUtf8Lossy(HexNumber(Value));
}

std::string WordsText(WordList Words) {
  std::string Text;
  for (size_t Index = 0; Index < Words.size(); Index++) {
    Text += (Index == 0 ? "" : ", ") + std::string(Words[Index].Text);
  }
  return Text;
}

// The last rule stands for every further parameter too.
bool LastRuleRepeats(std::span<const ParamRule> Rules) {
  return !Rules.empty() && (Rules.back().Check == ParamCheck::EachNumber ||
                            Rules.back().Check == ParamCheck::DnsAddresses);
}

class ParamChecker {
 public:
  ParamChecker(const NodeKindRow &Row, std::vector<TextWarning> &Warnings)
      : Row(Row), Warnings(Warnings) {}

  void Check(std::span<const Param> Params);

 private:
  void Warn(WarningClass Class, size_t Index, const Param &Value, const std::string &What);
  void CheckNumber(size_t Index, const Param &Value, const ParamRule &Rule);
  void CheckDatum(size_t Index, const Param &Value, const ParamRule &Rule,
                  std::span<const Param> Params);
  void CheckHexBytes(size_t Index, const Param &Value, size_t Bytes, const char *What);
  void CheckAddress(size_t Index, const Param &Value, bool Ipv6);
  void CheckEisaId(size_t Index, const Param &Value);
  void CheckEui64(size_t Index, const Param &Value);
  void CheckPairs(std::span<const Param> Params);

  const ParamRule &RuleFor(size_t Index) const;

  const NodeKindRow &Row;
  std::vector<TextWarning> &Warnings;
};

// Past the end of the rules only a rule that repeats is asked for.
const ParamRule &ParamChecker::RuleFor(size_t Index) const {
  std::span<const ParamRule> Rules = Row.Form->Params;
  // Rules must not be empty, or the subtraction would wrap. With three rules, index 1 gets the
  // second and index 5 the last.
  return Rules[std::min(Index, Rules.size() - 1)];
}

void ParamChecker::Warn(WarningClass Class, size_t Index, const Param &Value,
                        const std::string &What) {
  // The message takes its field name from the rule at Index, so this may be called only for a
  // parameter that has one. Check therefore builds the message for surplus parameters itself.
  const ParamRule &Rule = RuleFor(Index);
  Warnings.push_back({Class, Value.Start,
                      CharacterAt(Value.Start) + ": " + Row.Name + " parameter " +
                          std::to_string(Index + 1) + " (" + Rule.Name + ") " + Quoted(Value.Text) +
                          " " + What});
}

void ParamChecker::Check(std::span<const Param> Params) {
  std::span<const ParamRule> Rules = Row.Form->Params;
  for (size_t Index = 0; Index < Params.size(); Index++) {
    const Param &Value = Params[Index];
    if (Index >= Rules.size() && !LastRuleRepeats(Rules)) {
      if (!Value.Text.empty()) {
        Warnings.push_back({WarningClass::DroppedText, Value.Start,
                            CharacterAt(Value.Start) + ": " + Row.Name + " parameter " +
                                std::to_string(Index + 1) + " " + Quoted(Value.Text) +
                                " is not read: " + Row.Name + " takes " +
                                std::to_string(Rules.size()) + " parameter" +
                                (Rules.size() == 1 ? "" : "s")});
      }
      continue;
    }
    const ParamRule &Rule = RuleFor(Index);
    if (Rule.Check == ParamCheck::EachNumber && Value.Text.empty()) {
      // The list ends at an empty parameter; what follows is not read.
      for (size_t Later = Index + 1; Later < Params.size(); Later++) {
        if (!Params[Later].Text.empty()) {
          Warn(
              WarningClass::DroppedText, Later, Params[Later],
              "is not read: the addresses end at the empty parameter " + std::to_string(Index + 1));
          break;
        }
      }
      return;
    }
    if (Value.Text.empty()) {
      continue;
    }
    if (Rule.Check == ParamCheck::Number || Rule.Check == ParamCheck::HexNumber ||
        Rule.Check == ParamCheck::EachNumber || Rule.Check == ParamCheck::UartParity) {
      CheckNumber(Index, Value, Rule);
    } else {
      CheckDatum(Index, Value, Rule, Params);
    }
  }
  CheckPairs(Params);
}

void ParamChecker::CheckNumber(size_t Index, const Param &Value, const ParamRule &Rule) {
  if (ValueOfWord(Rule.Words, Value.Text)) {
    return;
  }
  if (Rule.Check == ParamCheck::UartParity &&
      ValueOfWord(UartParityWordList(), Value.Text.substr(0, 1))) {
    return;
  }
  NumberText Read = ReadNumber(Value.Text, Rule.Check == ParamCheck::HexNumber);
  uint64_t Stored = CutToWidth(Read.Value, Rule.Width);
  if (Read.Overlong) {
    Warn(WarningClass::BadNumber, Index, Value,
         "is longer than " + std::to_string(kMaxNumericTextLength) +
             " characters, too long to be read: read as " + Hex(Stored));
  } else if (!Read.WellFormed) {
    std::string Kind = Rule.Words.empty()
                           ? "is no number"
                           : "is neither a number nor one of " + WordsText(Rule.Words);
    if (Rule.Check == ParamCheck::UartParity) {
      Kind = "is neither a parity letter (D, N, E, O, M, S) nor a number";
    }
    Warn(WarningClass::BadNumber, Index, Value, Kind + ": read as " + Hex(Stored));
  } else if (Read.Overflow) {
    Warn(WarningClass::BadNumber, Index, Value, "overflows 64 bits: stored as " + Hex(Stored));
  } else if (CutToWidth(Read.Value, Rule.Width) != Read.Value) {
    Warn(WarningClass::BadNumber, Index, Value,
         "does not fit the " + std::to_string(8 * Rule.Width) + "-bit field: stored as " +
             Hex(Stored));
  }
}

void ParamChecker::CheckDatum(size_t Index, const Param &Value, const ParamRule &Rule,
                              std::span<const Param> Params) {
  std::u16string Terminated(Value.Text);
  switch (Rule.Check) {
    case ParamCheck::Guid: {
      EFI_GUID Guid;
      if (EFI_ERROR(TextToGuid(Terminated.c_str(), &Guid))) {
        Warn(WarningClass::BadDatum, Index, Value,
             "is no GUID (8-4-4-4-12 hexadecimal digits, no braces): the GUID stays zero");
      }
      return;
    }
    case ParamCheck::Ipv4:
    case ParamCheck::Ipv6:
      CheckAddress(Index, Value, Rule.Check == ParamCheck::Ipv6);
      return;
    case ParamCheck::DnsAddresses: {
      // One address family for all: the first "." or ":" of the whole text.
      bool Ipv6 = false;
      for (const Param &Each : Params) {
        size_t Mark = Each.Text.find_first_of(u".:");
        if (Mark != Each.Text.npos) {
          Ipv6 = Each.Text[Mark] == u':';
          break;
        }
      }
      CheckAddress(Index, Value, Ipv6);
      return;
    }
    case ParamCheck::HexData:
      if (Value.Text.size() % 2 != 0 ||
          std::any_of(Value.Text.begin(), Value.Text.end(),
                      [](char16_t Unit) { return !CharIsHexDigit(Unit); })) {
        Warn(WarningClass::BadDatum, Index, Value,
             "is not pairs of hexadecimal digits: the " +
                 std::to_string((Value.Text.size() + 1) / 2) + " data bytes stay zero");
      }
      return;
    case ParamCheck::GenericData:
      if (std::any_of(Value.Text.begin(), Value.Text.end() - (Value.Text.size() % 2),
                      [](char16_t Unit) { return !CharIsHexDigit(Unit); })) {
        Warn(WarningClass::BadDatum, Index, Value,
             "is not pairs of hexadecimal digits: the " + std::to_string(Value.Text.size() / 2) +
                 " data bytes stay zero");
      } else if (Value.Text.size() % 2 != 0) {
        Warn(WarningClass::DroppedText, Index, Value,
             "has an odd number of digits: the last one is dropped");
      }
      return;
    case ParamCheck::HexBytes:
      CheckHexBytes(Index, Value, Rule.Width, "the address");
      return;
    case ParamCheck::MacAddress: {
      // Interface types 0 and 1 have a 6-byte address, all others 32 bytes.
      std::u16string Type(Index + 1 < Params.size() ? Params[Index + 1].Text : u"");
      CheckHexBytes(Index, Value, ParamToUint(Type.c_str()) % 256 <= 1 ? 6 : 32, "the address");
      return;
    }
    case ParamCheck::EisaIdOrZero:
      if (Value.Text.front() == u'0') {
        return;
      }
      CheckEisaId(Index, Value);
      return;
    case ParamCheck::EisaId:
      CheckEisaId(Index, Value);
      return;
    case ParamCheck::Eui64:
      CheckEui64(Index, Value);
      return;
    case ParamCheck::HdSignature: {
      std::u16string_view Kind = Index > 0 ? Params[Index - 1].Text : u"";
      std::optional<uint64_t> Signature = ValueOfWord(kHdSignatureWords, Kind);
      if (Signature == kSignatureMbr) {
        CheckNumber(Index, Value, {"signature", ParamCheck::Number, 4});
      } else if (Signature == kSignatureGpt) {
        CheckDatum(Index, Value, {"signature", ParamCheck::Guid}, Params);
      } else {
        Warn(WarningClass::DroppedText, Index, Value,
             "is not read: a signature follows only MBR or GPT");
      }
      return;
    }
    default:
      return;
  }
}

void ParamChecker::CheckHexBytes(size_t Index, const Param &Value, size_t Bytes, const char *What) {
  size_t Digits = 2 * Bytes;
  bool AllHex = Value.Text.size() >= Digits &&
                std::all_of(Value.Text.begin(), Value.Text.begin() + static_cast<long>(Digits),
                            [](char16_t Unit) { return CharIsHexDigit(Unit); });
  if (!AllHex) {
    Warn(WarningClass::BadDatum, Index, Value,
         "is not " + std::to_string(Digits) + " hexadecimal digits: " + What + " stays zero");
  } else if (Value.Text.size() > Digits) {
    Warn(WarningClass::DroppedText, Index, Value,
         "has more than " + std::to_string(Digits) + " digits: the rest is not read");
  }
}

void ParamChecker::CheckAddress(size_t Index, const Param &Value, bool Ipv6) {
  std::u16string Terminated(Value.Text);
  // Sized for IPv6, the longer of the two. Only the status of the conversion is used.
  UINT8 Address[16];
  EFI_STATUS Status =
      Ipv6 ? TextToIpv6(Terminated.c_str(), Address) : TextToIpv4(Terminated.c_str(), Address);
  if (EFI_ERROR(Status)) {
    Warn(WarningClass::BadDatum, Index, Value,
         std::string("is no ") + (Ipv6 ? "IPv6" : "IPv4") + " address: the address stays zero");
  }
}

void ParamChecker::CheckEisaId(size_t Index, const Param &Value) {
  // Three letters and the product number in hexadecimal, as PNP0A03. The
  // converter takes the low 5 bits of any three characters; the letters
  // and @ [ \ ] ^ _ are the ones that mean what they say.
  auto IsLetter = [](char16_t Unit) {
    return (Unit >= u'@' && Unit <= u'_') || (Unit >= u'a' && Unit <= u'z');
  };
  std::u16string_view Text = Value.Text;
  bool WellFormed =
      Text.size() >= 4 && Text.size() <= 7 &&
      std::all_of(Text.begin(), Text.begin() + 3, IsLetter) &&
      std::all_of(Text.begin() + 3, Text.end(), [](char16_t Unit) { return CharIsHexDigit(Unit); });
  if (!WellFormed) {
    Warn(WarningClass::BadDatum, Index, Value,
         "is no EISA identifier (three letters and four hexadecimal digits, as PNP0A03)");
  }
}

void ParamChecker::CheckEui64(size_t Index, const Param &Value) {
  std::u16string_view Rest = Value.Text;
  for (size_t Piece = 0; Piece < 8; Piece++) {
    size_t Dash = Rest.find(u'-');
    std::u16string_view Byte = Rest.substr(0, Dash);
    if (Byte.empty() || Byte.size() > 2 ||
        !std::all_of(Byte.begin(), Byte.end(),
                     [](char16_t Unit) { return CharIsHexDigit(Unit); })) {
      Warn(WarningClass::BadDatum, Index, Value,
           "is not up to eight hexadecimal bytes between \"-\": byte " + std::to_string(Piece + 1) +
               " is " + Quoted(Byte));
      return;
    }
    if (Dash == Rest.npos) {
      return;
    }
    Rest = Rest.substr(Dash + 1);
  }
  Warn(WarningClass::DroppedText, Index, Value, "has more than eight bytes: the rest is not read");
}

void ParamChecker::CheckPairs(std::span<const Param> Params) {
  std::span<const ParamRule> Rules = Row.Form->Params;
  for (size_t Index = 0; Index + 1 < Rules.size(); Index++) {
    if (!Rules[Index].Paired || !Rules[Index + 1].Paired) {
      continue;
    }
    bool First = Index < Params.size() && !Params[Index].Text.empty();
    bool Second = Index + 1 < Params.size() && !Params[Index + 1].Text.empty();
    if (First != Second) {
      size_t Given = First ? Index : Index + 1;
      Warn(WarningClass::DroppedText, Given, Params[Given],
           std::string("is not read: it is read only together with the ") +
               Rules[First ? Index + 1 : Index].Name + ", which is missing");
    }
    Index++;
  }
}

}  // namespace

std::string CharacterAt(size_t Position) {
  // Offsets count from zero and messages from one, so offset 0 is "character 1".
  return "character " + std::to_string(Position + 1);
}

std::string Quoted(std::u16string_view Text) {
  return QuotedText(Text);
}

void CheckParams(const NodeKindRow &Row, std::u16string_view ParamText, size_t ParamStart,
                 std::vector<TextWarning> &Warnings) {
  // Most nodes have a few parameters: those are split on the stack, and
  // only a longer list is split again into the heap.
  std::array<Param, 16> Short;
  std::vector<Param> Long;
  std::span<Param> Out(Short);
  const size_t Count = SplitParams(ParamText, ParamStart, Out);
  if (Count > Short.size()) {
    Long.resize(Count);
    Out = Long;
    SplitParams(ParamText, ParamStart, Out);
  }
  ParamChecker(Row, Warnings).Check(Out.first(Count));
}

}  // namespace devpath
