/*
 * Narrows per UTF-16 code unit, so a surrogate pair gives two question marks.
 */
#include "test_text.h"

std::string Narrow(std::u16string_view Text) {
  std::string Result;
  for (char16_t Character : Text) {
    Result += Character < 0x80 ? static_cast<char>(Character) : '?';
  }
  return Result;
}
