#include "host/decode/node_fields.h"

#include "host/decode/device_path_decoder.h"
#include "host/decode/device_path_walk.h"
#include "host/decode/node_description.h"

namespace devpath {

pi::Expected<std::vector<NodeFields>> DescribeDevicePath(std::span<const uint8_t> Bytes) {
  pi::Expected<WalkedPath> Path = WalkDevicePath(Bytes);
  if (!Path) {
    return Path.Error();
  }
  std::vector<NodeFields> Described;
  for (const PathNode &Node : Path->Nodes) {
    NodeDescription Description = DescribeNode(Node.Bytes, TextContext::Path, TextTarget::Utf8);
    Described.push_back({Node.Offset, Description.FieldsKind, Description.Fields});
  }
  return Described;
}

pi::Expected<NodeFields> DescribeDeviceNode(std::span<const uint8_t> Node) {
  pi::Expected<std::u16string> Text = DecodeDeviceNode(Node);
  if (!Text) {
    return Text.Error();
  }
  NodeDescription Description = DescribeNode(Node, TextContext::Node, TextTarget::Utf8);
  return NodeFields{0, Description.FieldsKind, Description.Fields};
}

std::string FieldsLine(const NodeFields &Node) {
  std::string Line = "+" + std::to_string(Node.Offset) + " " + Node.Kind;
  // Two spaces set off the first field and one each later field, as in "+4 Kind  A=1 B=2".
  for (size_t Index = 0; Index < Node.Fields.size(); Index++) {
    Line += (Index == 0 ? "  " : " ") + Node.Fields[Index].Name + "=" + Node.Fields[Index].Value;
  }
  return Line;
}

}  // namespace devpath
