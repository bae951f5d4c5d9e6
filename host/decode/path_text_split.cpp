#include "host/decode/path_text_split.h"

#include <algorithm>

namespace devpath {

namespace {

bool IsSkipped(char16_t Character) {
  return Character == u'(' || Character == u')' || Character == u',' || Character == u'/';
}

}  // namespace

PathTextPieces SplitPathText(std::u16string_view Text) {
  PathTextPieces Pieces;
  // Room for the node texts of most paths, without counting the
  // separators first.
  constexpr size_t kUsualNodes = 8;
  Pieces.Nodes.reserve(kUsualNodes);
  size_t Cursor = 0;
  while (Cursor < Text.size()) {
    while (Cursor < Text.size() && IsSkipped(Text[Cursor])) {
      Cursor++;
    }
    size_t Start = Cursor;
    long Depth = 0;
    for (; Cursor < Text.size(); Cursor++) {
      const char16_t Unit = Text[Cursor];
      // Letters and digits, most of a text, all sort after the four marks.
      if (Unit > u'/') {
        continue;
      }
      if (Unit == u'(') {
        Depth++;
      } else if (Unit == u')') {
        Depth--;
      } else if (Depth == 0 && (Unit == u',' || Unit == u'/')) {
        break;
      }
    }
    if (Cursor == Text.size() && Depth != 0) {
      Pieces.DroppedFrom = Start;
      break;
    }
    NodeTextPiece Piece{Start, Text.substr(Start, Cursor - Start), false};
    if (Cursor < Text.size()) {
      Piece.EndsInstance = Text[Cursor] == u',';
      Cursor++;
    }
    Pieces.Nodes.push_back(Piece);
  }
  return Pieces;
}

}  // namespace devpath
