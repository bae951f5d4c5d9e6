// Bounds on the work a reader does for one input, so that a small damaged
// or hostile file cannot make it nest without end or decompress gigabytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fwfile {

// The largest firmware volume or file that the tools read or build: more
// than a flash device holds.
constexpr uint64_t kMaxVolumeBytes = 64ull << 20;

struct ReadLimits {
  // Encapsulation sections inside encapsulation sections.
  size_t MaxNesting = 8;
  // All bytes decompressed while reading one volume or file.
  uint64_t MaxDecompressed = 64ull << 20;
};

}  // namespace fwfile
