// Binary device paths to UEFI text device paths, written so that the
// project's converter reads the text back to the same bytes:
//
//   for every well-formed path B, converting DecodeDevicePath(B) gives B;
//   a node that a keyword builds is written in that keyword's form (or one
//   that fixes more of its bytes, such as PciRoot(0x0) for Acpi(PNP0A03,0));
//   a node that no keyword form reproduces exactly (an unknown type or
//   subtype, a field value that the keyword's text cannot carry, a reserved
//   field that is not zero, a Length that is not the keyword's) is written in
//   the generic form of its type: HardwarePath, AcpiPath, Msg, MediaPath,
//   BbsPath, or Path for the other types, with its subtype and data in
//   hexadecimal.
//
// Nodes are separated by "/", instances by ",". A file path node is written
// as its text when that reads back (file_path_text.h gives the rule). An
// end-of-instance node that a "," cannot stand for (at the start of the
// path, or right after another one, where the converter skips the ",") is
// written Path(0x7F,0x1). The empty path, the end node alone, is written
// "/", which the converter reads as the end node alone.
//
// The text holds every character that the node's text fields hold, control
// characters included: a file path or string with a line break in it gives
// a text with a line break, which line-based output has to escape or refuse.
//
// Nothing is read outside the bytes given. Ill-formed input gives an error
// at the byte offset, its message a sentence that names the offset too,
// ready to be shown as it is: a node Length below 4 or past the end of the
// input, a file path node without its zero character, no end node, an end
// node whose Length is not 4, bytes after the end node.
//
// The decoder decides from the bytes alone; it never runs the converter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/pi/expected.h"

namespace devpath {

// The whole path, as UTF-16 (the converter's own text) or as UTF-8. The two
// hold the same characters, except that a node with a lone surrogate in a
// text field is written in the generic form for UTF-8, which cannot carry
// one.
pi::Expected<std::u16string> DecodeDevicePath(std::span<const uint8_t> Bytes);
pi::Expected<std::string> DecodeDevicePathUtf8(std::span<const uint8_t> Bytes);

// One node on its own, as the converter's single-node entry reads it back:
// Node holds exactly one node, its Length equal to the size. Within a node
// text, "/", "," and parentheses are ordinary characters, so more file path
// texts are written as they are than within a path.
pi::Expected<std::u16string> DecodeDeviceNode(std::span<const uint8_t> Node);
pi::Expected<std::string> DecodeDeviceNodeUtf8(std::span<const uint8_t> Node);

enum class NodeRole { Node, EndOfInstance, EndOfPath };

// The text of each node of a path as it stands in the path's text, for a
// dump that shows each node's text beside its bytes.
struct DecodedNode {
  size_t Offset = 0;
  size_t Length = 0;
  NodeRole Role = NodeRole::Node;
  // UTF-8. An end of instance that the path text writes as a separator has
  // the text ","; the end node has an empty text.
  std::string Text;
};

pi::Expected<std::vector<DecodedNode>> DecodeDevicePathNodes(std::span<const uint8_t> Bytes);

// The text of each instance on its own (an empty instance is "/"), in UTF-8;
// each converts back to that instance as a one-instance path.
pi::Expected<std::vector<std::string>> DecodeDevicePathInstances(std::span<const uint8_t> Bytes);

}  // namespace devpath
