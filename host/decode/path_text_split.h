// A path text cut into node texts the way the converter cuts it: runs of
// "(", ")", "," and "/" are skipped before each node text, which ends at a
// "," or "/" outside parentheses; a "," ends an instance; a node text whose
// parentheses do not balance by the end of the text is dropped with
// everything after it. The warnings take their second look at a text
// through this cut.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace devpath {

struct NodeTextPiece {
  // Index of the node text's first character in the whole text.
  size_t Start = 0;
  // May be empty: the text ends in a run of separators.
  std::u16string_view Text;
  // The node text ended at a ",": an end-of-instance node follows its node.
  bool EndsInstance = false;
};

struct PathTextPieces {
  std::vector<NodeTextPiece> Nodes;
  // Where the node text whose parentheses do not balance starts.
  std::optional<size_t> DroppedFrom;
};

PathTextPieces SplitPathText(std::u16string_view Text);

}  // namespace devpath
