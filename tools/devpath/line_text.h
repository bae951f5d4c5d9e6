// Decoded text on lines of output. The decoder keeps every character of a
// node's text fields, control characters and line breaks included: a line
// that stands for one path must not hold a line break, and a dump or report
// for people shows control characters as escapes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace devpath_tool {

// The byte index of the first character in the UTF-8 text that ends a line
// for common readers (LF, VT, FF, CR, NEL, LINE SEPARATOR, PARAGRAPH
// SEPARATOR), or none.
std::optional<size_t> LineBreakAt(std::string_view Utf8);

// The UTF-8 text with C0 and C1 control characters and DEL as \xNN and the
// line and paragraph separators as \uNNNN; every other character as it is.
std::string EscapedControls(std::string_view Utf8);

}  // namespace devpath_tool
