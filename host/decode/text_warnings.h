// Warnings for a text that probably does not say what its writer meant: a
// second look at the text and at what the converter made of it. The
// converter's results do not change; the warnings only say where the text
// and the result part ways.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace devpath {

enum class WarningClass {
  // A file path node whose text looks like a call: a keyword in another
  // letter case or with a blank before "(", or a Name(...) that is no
  // keyword.
  FilePathLooksLikeCall,
  // Text that the converter drops or does not read: a node text whose
  // parentheses do not balance (it and all after it), text after a node's
  // closing parenthesis, parameters beyond those a keyword reads, a
  // parameter that is read only together with one that is missing.
  DroppedText,
  // A node text that gave no node.
  NoNode,
  // "/" or "," outside parentheses in a text converted as one node.
  SeparatorInNode,
  // A number that overflowed (64 bits, or its field) or did not parse.
  BadNumber,
  // A GUID, address, identifier or hexadecimal datum that did not parse and
  // left its field zero (or lost digits).
  BadDatum,
};

// A short fixed name of the class: file-path-call, dropped-text, no-node,
// separator, number, datum.
const char *WarningClassName(WarningClass Class);

struct TextWarning {
  WarningClass Class;
  // Index of the UTF-16 code unit of the text where the problem starts; the
  // message counts characters from 1.
  size_t Position = 0;
  // UTF-8, one sentence, naming the text in question.
  std::string Message;
};

enum class TextKind {
  // ConvertTextToDevicePath: node texts between "/" and ",".
  Path,
  // ConvertTextToDeviceNode: the whole text is one node text.
  Node,
};

// Result holds what the converter gave for Text (the path, or the node for
// TextKind::Node), none when it gave null. Warnings come in text order.
std::vector<TextWarning> TextWarnings(std::u16string_view Text,
                                      std::optional<std::span<const uint8_t>> Result,
                                      TextKind Kind);

}  // namespace devpath
