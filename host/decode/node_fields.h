// The fields view of a binary device path: one entry per node with its
// offset, its kind and its named fields, in node order, for example
//   +12 Pci  Function=0x1 Device=0x8
// The kind is the keyword whose layout the node has (or the generic keyword
// of its type, FilePath, EndInstance or End); the values are the node's
// fields as stored, numbers in hexadecimal, GUIDs and addresses in their
// text forms, strings between quotes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/pi/expected.h"

namespace devpath {

struct NodeField {
  std::string Name;
  std::string Value;
};

struct NodeFields {
  size_t Offset = 0;
  std::string Kind;
  std::vector<NodeField> Fields;
};

// Every node of a well-formed path, the end node included; an ill-formed
// path gives the error of the decoder.
pi::Expected<std::vector<NodeFields>> DescribeDevicePath(std::span<const uint8_t> Bytes);

// One node on its own (offset 0): Node holds exactly one node, its Length
// equal to the size, as the single-node decoder takes it.
pi::Expected<NodeFields> DescribeDeviceNode(std::span<const uint8_t> Node);

// "+OFFSET KIND  NAME=VALUE NAME=VALUE", the offset in decimal.
std::string FieldsLine(const NodeFields &Node);

}  // namespace devpath
