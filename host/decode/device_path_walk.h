// The bounded walk over a binary device path: every node found by its
// Length, nothing read past the bytes given, and the first thing that makes
// the path ill formed reported with its offset. The rules are those of the
// converter's toolkit (a node of at least 4 bytes, a file path node ending
// in a zero character, an end node of exactly 4 bytes), plus the bound that
// a buffer imposes: no node past the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "host/pi/expected.h"

namespace devpath {

struct PathNode {
  // Offset of the node from the start of the walked bytes (plus the base the
  // caller gave), as error messages and the fields view show it.
  size_t Offset = 0;
  // The whole node, header included.
  std::span<const uint8_t> Bytes;

  uint8_t Type() const { return Bytes[0]; }
  uint8_t SubType() const { return Bytes[1]; }
  bool IsEndOfPath() const;
  // 7F 01 04 00: the separator between the instances of a path.
  bool IsEndOfInstance() const;
};

struct WalkedPath {
  // Every node up to and including the end-of-entire-path node.
  std::vector<PathNode> Nodes;
  // Bytes from the first node to the end of the end node.
  size_t Size = 0;
};

// The path at the start of Bytes, which may go on after it. BaseOffset is
// added to every offset reported, for paths inside a larger record, which
// the messages call Extent ("the input", "the file path list").
pi::Expected<WalkedPath> WalkOnePath(std::span<const uint8_t> Bytes, size_t BaseOffset = 0,
                                     const char *Extent = "the input");

// A path that fills Bytes exactly: bytes after its end node are an error.
pi::Expected<WalkedPath> WalkDevicePath(std::span<const uint8_t> Bytes);

}  // namespace devpath
