#include "host/decode/device_path_decoder.h"

#include "host/decode/device_path_walk.h"
#include "host/decode/node_description.h"
#include "host/text/text_codec.h"
#include "support/unaligned.h"

namespace devpath {

namespace {

constexpr size_t kHeaderSize = 4;

// The text of each node before the end node and the path text they make.
struct PathText {
  // One entry for each node handed to WritePath, in the same order, separators included;
  // DecodeDevicePathNodes looks texts up by node position.
  std::vector<std::u16string> NodeTexts;
  std::u16string Text;
};

// WithNodeTexts: keep each node's text too, for the dump.
PathText WritePath(std::span<const PathNode> Nodes, TextTarget Target, bool WithNodeTexts = false) {
  PathText Written;
  // About the text of a short node each, so that a long path grows its text
  // a few times only.
  Written.Text.reserve(16 * Nodes.size());
  if (WithNodeTexts) {
    Written.NodeTexts.reserve(Nodes.size());
  }
  // The converter skips a "," at the start of the text and after another
  // separator, so only an end of instance that follows a node can be one.
  bool AfterNode = false;
  for (const PathNode &Node : Nodes) {
    if (Node.IsEndOfInstance() && AfterNode) {
      if (WithNodeTexts) {
        Written.NodeTexts.emplace_back(u",");
      }
      Written.Text += u',';
      AfterNode = false;
      continue;
    }
    if (AfterNode) {
      Written.Text += u'/';
    }
    const size_t Start = Written.Text.size();
    AppendNodeText(Node.Bytes, TextContext::Path, Target, Written.Text);
    if (WithNodeTexts) {
      Written.NodeTexts.push_back(Written.Text.substr(Start));
    }
    AfterNode = true;
  }
  if (Written.Text.empty()) {
    // The empty path: a text of separators alone gives the end node alone.
    Written.Text = u"/";
  }
  return Written;
}

// The nodes before the end node.
std::span<const PathNode> NodesBeforeEnd(const WalkedPath &Path) {
  // A successful walk ends with the end node, so there is at least one node to drop. The span
  // points into Path, which must outlive it.
  return std::span<const PathNode>(Path.Nodes).first(Path.Nodes.size() - 1);
}

pi::Expected<std::u16string> DecodeAs(std::span<const uint8_t> Bytes, TextTarget Target) {
  pi::Expected<WalkedPath> Path = WalkDevicePath(Bytes);
  if (!Path) {
    return Path.Error();
  }
  return WritePath(NodesBeforeEnd(*Path), Target).Text;
}

pi::Expected<std::u16string> DecodeNodeAs(std::span<const uint8_t> Node, TextTarget Target) {
  if (Node.size() < kHeaderSize) {
    return pi::Error{
        0, "a node needs a 4-byte header; " + std::to_string(Node.size()) + " bytes given"};
  }
  size_t Length = ReadUnaligned16(&Node[2]);
  if (Length != Node.size()) {
    return pi::Error{2, "node Length " + std::to_string(Length) + " at +2, but " +
                            std::to_string(Node.size()) + " bytes given"};
  }
  std::u16string Text;
  AppendNodeText(Node, TextContext::Node, Target, Text);
  return Text;
}

pi::Expected<std::string> ToUtf8(pi::Expected<std::u16string> Text) {
  if (!Text) {
    return Text.Error();
  }
  return text::Utf16ToUtf8Lossy(*Text);
}

}  // namespace

pi::Expected<std::u16string> DecodeDevicePath(std::span<const uint8_t> Bytes) {
  return DecodeAs(Bytes, TextTarget::Utf16);
}

pi::Expected<std::string> DecodeDevicePathUtf8(std::span<const uint8_t> Bytes) {
  return ToUtf8(DecodeAs(Bytes, TextTarget::Utf8));
}

pi::Expected<std::u16string> DecodeDeviceNode(std::span<const uint8_t> Node) {
  return DecodeNodeAs(Node, TextTarget::Utf16);
}

pi::Expected<std::string> DecodeDeviceNodeUtf8(std::span<const uint8_t> Node) {
  return ToUtf8(DecodeNodeAs(Node, TextTarget::Utf8));
}

pi::Expected<std::vector<DecodedNode>> DecodeDevicePathNodes(std::span<const uint8_t> Bytes) {
  pi::Expected<WalkedPath> Path = WalkDevicePath(Bytes);
  if (!Path) {
    return Path.Error();
  }
  PathText Written = WritePath(NodesBeforeEnd(*Path), TextTarget::Utf8, true);
  std::vector<DecodedNode> Nodes;
  for (size_t Index = 0; Index < Path->Nodes.size(); Index++) {
    const PathNode &Node = Path->Nodes[Index];
    DecodedNode Decoded{Node.Offset, Node.Bytes.size(), NodeRole::Node, {}};
    if (Node.IsEndOfPath()) {
      Decoded.Role = NodeRole::EndOfPath;
    } else {
      Decoded.Text = text::Utf16ToUtf8Lossy(Written.NodeTexts[Index]);
      if (Node.IsEndOfInstance()) {
        Decoded.Role = NodeRole::EndOfInstance;
      }
    }
    Nodes.push_back(std::move(Decoded));
  }
  return Nodes;
}

pi::Expected<std::vector<std::string>> DecodeDevicePathInstances(std::span<const uint8_t> Bytes) {
  pi::Expected<WalkedPath> Path = WalkDevicePath(Bytes);
  if (!Path) {
    return Path.Error();
  }
  std::vector<std::string> Instances;
  std::span<const PathNode> Rest = NodesBeforeEnd(*Path);
  for (;;) {
    size_t Count = 0;
    while (Count < Rest.size() && !Rest[Count].IsEndOfInstance()) {
      Count++;
    }
    Instances.push_back(
        text::Utf16ToUtf8Lossy(WritePath(Rest.first(Count), TextTarget::Utf8).Text));
    if (Count == Rest.size()) {
      return Instances;
    }
    Rest = Rest.subspan(Count + 1);
  }
}

}  // namespace devpath
