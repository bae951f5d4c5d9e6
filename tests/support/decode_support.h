// Shared pieces of the decoder suites: the converter run on a text (the
// other direction of the round trip), with the pool checked after each run.
#pragma once

#include <optional>
#include <string>

#include "pool_fixture.h"
#include "test_bytes.h"

class DecodeTest : public PoolTest {
 protected:
  // The bytes of the path that the text converts to; none for a null result.
  std::optional<ByteVector> ConvertPath(const std::u16string &Text);
  // The bytes of the node that the text converts to as one node text.
  std::optional<ByteVector> ConvertNode(const std::u16string &Text);
};

// The text with ASCII kept and every other code unit as \uXXXX, for
// failure messages.
std::string Shown(const std::u16string &Text);
