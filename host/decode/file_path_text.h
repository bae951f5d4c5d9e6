// How a file path node is written: as its text, when the converter reads
// that text back as the same node, else in the generic form.
//
// The converter makes a file path node of every node text that names no
// keyword, holding the whole node text and a zero character. The text is
// written as it is when all of these hold:
//   - the node holds at least one character, then the zero character that
//     ends it, and no other zero character (an even Length of 8 or more);
//   - it does not start with a keyword of the node table directly followed
//     by "(" and later a ")" (that would be a keyword node);
//   - for UTF-8, it holds no lone surrogate.
// Within a path, where the text is cut into node texts, also:
//   - it does not start with "(", ")", "," or "/", which are skipped before
//     a node text;
//   - no "," or "/" stands outside parentheses, counting "(" up and ")"
//     down from 0 (the count may go below 0), and the count is 0 at the
//     end, so that the node text ends where the file path text ends.
// A text that breaks one of these rules, such as "EFI/BOOT/X.EFI", cannot be
// told to the converter as a file path at all; the node is then written as
// MediaPath(0x4,...) with its bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "host/decode/node_forms.h"

namespace devpath {

// The file path text of a whole file path node (header included), or none
// when the rules above say that the text does not read back.
std::optional<std::u16string> FilePathText(std::span<const uint8_t> Node, TextContext Context,
                                           TextTarget Target);

// The characters of a file path node whatever they are, when the node holds
// UTF-16 text ended by its one zero character.
std::optional<std::u16string> FilePathCharacters(std::span<const uint8_t> Node);

// The rules above for a node text.
bool FilePathTextReadsBack(std::u16string_view Text, TextContext Context, TextTarget Target);

// True when the text starts with a keyword directly followed by "(" and has
// a ")" after it: the converter builds that keyword's node from it.
bool StartsWithKeywordCall(std::u16string_view Text);

}  // namespace devpath
