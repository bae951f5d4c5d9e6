// The text-to-number conversions and the parameter routines on arbitrary
// UTF-16 text, compared with plain models of their rules: value, status and
// end position of DecTextToUint and HexTextToUint, HexTextToUintLenient,
// ParamToUint and ParamToUint64 (which must agree), and NextParam, whose
// pieces must be the text cut at every comma.
#include <cstring>

#include "devpath_text/devpath_text.h"
#include "fuzz_common.h"
#include "reference_text.h"
#include "support/text_number.h"

namespace {

std::string Describe(const char *What, uint64_t Status, uint64_t Value, ptrdiff_t End,
                     const reference::Number &Expected) {
  return std::string(What) + ": status " + std::to_string(Status) + " value " +
         std::to_string(Value) + " end " + std::to_string(End) + "; expected status " +
         std::to_string(Expected.Status) + " value " + std::to_string(Expected.Value) + " end " +
         std::to_string(Expected.End);
}

void CheckConversion(const char *What,
                     EFI_STATUS (*Convert)(CONST CHAR16 *, CONST CHAR16 **, UINT64 *),
                     const std::vector<CHAR16> &Text, const reference::Number &Expected) {
  const CHAR16 *End = nullptr;
  UINT64 Value = 0x5A5A5A5A5A5A5A5AULL;
  EFI_STATUS Status = Convert(Text.data(), &End, &Value);
  FUZZ_CHECK(End >= Text.data() && End < Text.data() + Text.size(),
             std::string(What) + ": end outside the text");
  ptrdiff_t EndIndex = End - Text.data();
  FUZZ_CHECK(Status == Expected.Status && Value == Expected.Value &&
                 static_cast<size_t>(EndIndex) == Expected.End,
             Describe(What, Status, Value, EndIndex, Expected));

  // Without an end position the value and status are the same.
  UINT64 Again = 0;
  FUZZ_CHECK(Convert(Text.data(), nullptr, &Again) == Status && Again == Value,
             std::string(What) + ": differs without an end position");
  FUZZ_CHECK(Convert(Text.data(), &End, nullptr) == reference::kInvalidParameter,
             std::string(What) + ": null value out accepted");
}

void CheckNextParam(const std::vector<CHAR16> &Text) {
  // The expected pieces: cut at every comma; a comma at the very end adds
  // no empty piece.
  std::vector<std::u16string> Expected;
  std::u16string Piece;
  for (size_t Index = 0; Text[Index] != 0; Index++) {
    if (Text[Index] == u',') {
      Expected.push_back(Piece);
      Piece.clear();
    } else {
      Piece += Text[Index];
    }
  }
  if (!Piece.empty()) {
    Expected.push_back(Piece);
  }

  std::vector<CHAR16> Copy = Text;
  CHAR16 *const First = Copy.data();
  CHAR16 *const Terminator = First + Copy.size() - 1;
  CHAR16 *Cursor = First;
  size_t Count = 0;
  while (*Cursor != 0) {
    CHAR16 *Param = NextParam(&Cursor);
    FUZZ_CHECK(Cursor >= First && Cursor <= Terminator, "cursor left the text");
    FUZZ_CHECK(Param >= First && Param <= Terminator, "parameter outside the text");
    FUZZ_CHECK(Count < Expected.size(), "more parameters than commas allow");
    FUZZ_CHECK(std::u16string(Param) == Expected[Count],
               "parameter " + std::to_string(Count) + " differs");
    Count++;
  }
  FUZZ_CHECK(Count == Expected.size(), "parameters missing");
  FUZZ_CHECK(Cursor == Terminator, "the cursor did not end on the terminator");
  CHAR16 *Last = NextParam(&Cursor);
  FUZZ_CHECK(Last == Terminator && Cursor == Terminator, "a used-up cursor moved");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  fuzz::StartInput();
  std::vector<CHAR16> Text = fuzz::DecodeText(Data, Size);
  const std::vector<CHAR16> Original = Text;

  reference::Number Dec = reference::Dec(Text.data());
  reference::Number Hex = reference::Hex(Text.data());
  CheckConversion("DecTextToUint", DecTextToUint, Text, Dec);
  CheckConversion("HexTextToUint", HexTextToUint, Text, Hex);

  UINT64 Lenient = HexTextToUintLenient(Text.data());
  FUZZ_CHECK(Lenient == Hex.Value, "HexTextToUintLenient " + std::to_string(Lenient));

  UINT64 Param = ParamToUint(Text.data());
  FUZZ_CHECK(Param == reference::Param(Text.data()), "ParamToUint " + std::to_string(Param));
  // An unaligned, guarded destination: exactly eight bytes are written.
  uint8_t Field[10];
  std::memset(Field, 0xCC, sizeof Field);
  ParamToUint64(Text.data(), Field + 1);
  uint64_t Stored = 0;
  for (int Index = 7; Index >= 0; Index--) {
    Stored = Stored << 8 | Field[1 + Index];
  }
  FUZZ_CHECK(Field[0] == 0xCC && Field[9] == 0xCC, "ParamToUint64 wrote outside its field");
  FUZZ_CHECK(Stored == Param,
             "ParamToUint64 " + std::to_string(Stored) + ", ParamToUint " + std::to_string(Param));

  FUZZ_CHECK(Text == Original, "a conversion changed its text");
  CheckNextParam(Text);
  return 0;
}
