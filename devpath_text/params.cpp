// Parameter splitting and numeric parameters shared by every node builder.
#include "devpath_text/devpath_text.h"
#include "devpath_text/node_builders.h"
#include "support/text_number.h"
#include "support/unaligned.h"

CHAR16 *SplitParam(CHAR16 **Cursor, CHAR16 Separator) {
  CHAR16 *Param = *Cursor;
  if (*Param == 0) {
    return Param;
  }
  // A character above the separator is neither it nor the terminator, so one
  // comparison passes most characters.
  CHAR16 *Walk = Param;
  while (*Walk > Separator || (*Walk != 0 && *Walk != Separator)) {
    Walk++;
  }
  if (*Walk == Separator) {
    *Walk = 0;
    Walk++;
  }
  *Cursor = Walk;
  return Param;
}

CHAR16 *NextParam(CHAR16 **Cursor) {
  return SplitParam(Cursor, u',');
}

UINT64 ParamToUint(CONST CHAR16 *Text) {
  // An over-long parameter is refused by the conversions without a value;
  // it reads as 0, like any other text that gives no number.
  return PrefixedTextToUintLenient(Text);
}

VOID ParamToUint64(CONST CHAR16 *Text, VOID *Out) {
  WriteUnaligned64(Out, ParamToUint(Text));
}
