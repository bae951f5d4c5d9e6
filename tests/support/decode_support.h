// Shared pieces of the decoder suites: the converter run on a text (the
// other direction of the round trip), with the pool checked after each run.
#pragma once

#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "host/decode/node_forms.h"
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

using Random = std::mt19937_64;

// A well-formed binary path of random nodes: mostly with the type, subtype
// and Length of a keyword and contents biased to zero and small values, some
// of any type, some file path nodes, some ends of instance.
ByteVector RandomPath(Random &Rng);

// A path text of random node texts: keywords with random parameters
// (numbers, words, GUIDs, addresses, hexadecimal data, strings with the
// characters that matter to the converter) and file path texts, between
// random separators.
std::u16string RandomPathText(Random &Rng);

// The row of a node text that the converter builds with a keyword's builder:
// the keyword, "(" right after it, and a ")" later.
const devpath::NodeKindRow *KeywordCallRow(std::u16string_view Text);
