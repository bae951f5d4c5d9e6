// The keyword table as the converter searches it. The keywords are what
// the node kinds name, rearranged at compile time: only the keywords of a
// text's own length are compared, with no pointer (and so no relocation) per
// keyword in the image.
#include "devpath_text/keyword_lookup.h"

namespace {

constexpr UINTN KeywordLength(CONST CHAR16 *Keyword) {
  UINTN Length = 0;
  while (Keyword[Length] != 0) {
    Length++;
  }
  return Length;
}

constexpr UINTN KeywordCharacterCount() {
  UINTN Count = 0;
  for (CONST CHAR16 *Keyword : kNodeKeywords) {
    Count += KeywordLength(Keyword);
  }
  return Count;
}

// Every keyword, shortest first and in row order within a length, as 8-bit
// characters without terminators: the keywords of one length sit one after
// another, so the I-th of them starts I times that length into their group.
struct KeywordIndex {
  UINT8 Characters[KeywordCharacterCount()];
  // The kind of each keyword, in the same order.
  UINT8 Kinds[kNodeKeywordCount];
  // Index in Kinds of the first keyword of each length; the entry of the
  // next length ends the group.
  UINT8 FirstOfLength[kLongestNodeKeyword + 2];
  // Offset in Characters of the first keyword of each length.
  UINT16 CharactersOfLength[kLongestNodeKeyword + 1];
};

constexpr KeywordIndex MakeKeywordIndex() {
  KeywordIndex Index{};
  UINTN Position = 0;
  UINTN Character = 0;
  for (UINTN Length = 0; Length <= kLongestNodeKeyword; Length++) {
    Index.FirstOfLength[Length] = static_cast<UINT8>(Position);
    Index.CharactersOfLength[Length] = static_cast<UINT16>(Character);
    for (UINTN Row = 0; Row < kNodeKeywordCount; Row++) {
      if (KeywordLength(kNodeKeywords[Row]) != Length) {
        continue;
      }
      Index.Kinds[Position++] = static_cast<UINT8>(Row);
      for (UINTN At = 0; At < Length; At++) {
        Index.Characters[Character++] = static_cast<UINT8>(kNodeKeywords[Row][At]);
      }
    }
  }
  Index.FirstOfLength[kLongestNodeKeyword + 1] = static_cast<UINT8>(Position);
  return Index;
}

// The keywords are plain ASCII, so one byte holds each character, and every
// kind fits the byte that names it.
constexpr bool KeywordsAreAscii() {
  for (CONST CHAR16 *Keyword : kNodeKeywords) {
    for (UINTN At = 0; Keyword[At] != 0; At++) {
      if (Keyword[At] >= 0x80) {
        return false;
      }
    }
  }
  return true;
}
static_assert(KeywordsAreAscii());
static_assert(kNodeKeywordCount <= 0xFF);

constexpr KeywordIndex kKeywordIndex = MakeKeywordIndex();

// Compared from the end: keywords of one length that differ share their
// first characters far more often than their last ("UsbAudio", "UsbImage").
BOOLEAN KeywordEquals(CONST UINT8 *Keyword, CONST CHAR16 *Text, UINTN Length) {
  for (UINTN At = Length; At > 0; At--) {
    if (Text[At - 1] != Keyword[At - 1]) {
      return FALSE;
    }
  }
  return TRUE;
}

}  // namespace

BOOLEAN LookUpNodeKeyword(CONST CHAR16 *Text, UINTN Length, NodeKind *Kind) {
  // No keyword is empty.
  if (Length > kLongestNodeKeyword || Length == 0) {
    return FALSE;
  }
  CONST UINT8 *Keyword = kKeywordIndex.Characters + kKeywordIndex.CharactersOfLength[Length];
  UINTN End = kKeywordIndex.FirstOfLength[Length + 1];
  // Most keywords of the text's length differ from it in their last
  // character already, which is held for a test of one comparison.
  CHAR16 Last = Text[Length - 1];
  for (UINTN Position = kKeywordIndex.FirstOfLength[Length]; Position < End; Position++) {
    if (Keyword[Length - 1] == Last && KeywordEquals(Keyword, Text, Length - 1)) {
      *Kind = static_cast<NodeKind>(kKeywordIndex.Kinds[Position]);
      return TRUE;
    }
    Keyword += Length;
  }
  return FALSE;
}
