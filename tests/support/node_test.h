// Text conversion for tests: one node or path text in, its bytes out, with
// the pool checked on the way, and a table form comparing many node texts at
// once.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devpath_text/devpath_text.h"
#include "devpath_text/node_kinds.h"
#include "pool_fixture.h"
#include "test_bytes.h"

// A node text and the bytes it must give, as hex text ("" for no node).
struct NodeCase {
  std::u16string Text;
  std::string Bytes;
};

// The keywords of the node kinds, in row order.
const std::vector<std::string> &NodeKeywords();

// Typical parameters of a node of the kind, without the parentheses.
const char *SampleParameters(NodeKind Kind);

class NodeTest : public PoolTest {
 protected:
  // The node's bytes (empty for null). The node's allocation must be exactly
  // its Length, and it goes back to the pool, which must then be empty.
  ByteVector ConvertNode(const std::u16string &Text);

  // The path's bytes (empty for null). The path must be well formed and its
  // allocation exactly its size; it goes back to the pool, which must then
  // be empty.
  ByteVector ConvertPath(const std::u16string &Text);

  // Converts each case; a mismatch shows both byte strings under the text.
  void ExpectNodes(const std::vector<NodeCase> &Cases);
};
