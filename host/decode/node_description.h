// One node as the decoder sees it: its text, written in the form of the
// keyword that reproduces its bytes exactly, and its named fields.
//
// The candidates are the keyword rows with the node's type and subtype (and
// fixed Length, where the row has one). A candidate whose reader finds the
// node's layout gives the fields; among those whose text can carry every
// byte, the one that fixes the most bytes wins (PciRoot over Acpi, VenPcAnsi
// over VenMsg, UsbHID over UsbClass), ties going to the first row. With no
// such candidate the node is written in the generic form of its type.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/decode/node_fields.h"
#include "host/decode/node_forms.h"

namespace devpath {

struct NodeDescription {
  std::u16string Text;
  // The keyword of the text (the generic one included), or FilePath.
  std::u16string TextKeyword;
  bool Generic = false;
  // The kind whose layout the fields show, and the fields in node order.
  std::string FieldsKind;
  std::vector<NodeField> Fields;
};

// Node is one whole node, its Length equal to its size. Without WithFields
// the description holds the text only.
NodeDescription DescribeNode(std::span<const uint8_t> Node, TextContext Context, TextTarget Target,
                             bool WithFields = true);

// The node's text alone, added to the end of Out: a path's text is written
// into one buffer.
void AppendNodeText(std::span<const uint8_t> Node, TextContext Context, TextTarget Target,
                    std::u16string &Out);

}  // namespace devpath
