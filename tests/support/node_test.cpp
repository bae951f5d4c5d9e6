#include "node_test.h"

#include "support/memory.h"

namespace {

// Long enough for any case table row, short enough that a trace of a
// length-limit text stays readable.
constexpr size_t kTraceCharacters = 80;

}  // namespace

const std::vector<std::string> &NodeKeywords() {
  static const std::vector<std::string> Keywords = {
#define NODE_KIND(Name, Keyword, Type, SubType, Length) Keyword,
#include "devpath_text/node_kinds.inc"
  };
  return Keywords;
}

std::string Narrow(std::u16string_view Text) {
  std::string Result;
  for (char16_t Character : Text) {
    Result += Character < 0x80 ? static_cast<char>(Character) : '?';
  }
  return Result;
}

ByteVector NodeTest::ConvertNode(const std::u16string &Text) {
  EFI_DEVICE_PATH_PROTOCOL *Node = ConvertTextToDeviceNode(Text.c_str());
  ByteVector Bytes = NodeBytes(Node);
  if (Node != nullptr) {
    EXPECT_EQ(Pool().BlockSize(Node), Bytes.size()) << "Length and allocation differ";
    PoolFree(Node);
  }
  EXPECT_EQ(Pool().LiveBlocks(), 0u) << "after converting the node text";
  return Bytes;
}

void NodeTest::ExpectNodes(const std::vector<NodeCase> &Cases) {
  for (const NodeCase &Case : Cases) {
    SCOPED_TRACE(Narrow(std::u16string_view(Case.Text).substr(0, kTraceCharacters)));
    EXPECT_EQ(HexText(ConvertNode(Case.Text)), HexText(HexBytes(Case.Bytes)));
  }
}

void NodeTest::ExpectNoNodeWhenAllocationFails(NodeBuilder Builder,
                                               const std::u16string &Parameters) {
  SCOPED_TRACE(Narrow(std::u16string_view(Parameters).substr(0, kTraceCharacters)));
  std::u16string Writable = Parameters;
  Pool().FailAllocation(1);
  EFI_DEVICE_PATH_PROTOCOL *Node = nullptr;
  EXPECT_EQ(Builder(Writable.data(), &Node), EFI_OUT_OF_RESOURCES);
  Pool().FailAllocation(0);
  EXPECT_EQ(Node, nullptr);
  if (Node != nullptr) {
    PoolFree(Node);
  }
  EXPECT_EQ(Pool().LiveBlocks(), 0u);
}
