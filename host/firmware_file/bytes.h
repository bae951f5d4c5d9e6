// Byte buffers and the little-endian record access that every reader and
// writer of firmware files shares. Records are copied in and out with
// memcpy, so no field is ever read through a misaligned pointer; readers
// check the bounds before they load.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace fwfile {

static_assert(std::endian::native == std::endian::little,
              "the PI records are little-endian and are copied as they are");

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;

template <typename Record>
Record LoadRecord(ByteView Data, size_t Offset) {
  Record Value;
  memcpy(&Value, Data.data() + Offset, sizeof(Record));
  return Value;
}

template <typename Record>
void AppendRecord(Bytes &Out, const Record &Value) {
  const auto *First = reinterpret_cast<const uint8_t *>(&Value);
  Out.insert(Out.end(), First, First + sizeof(Record));
}

template <typename Record>
void StoreRecord(Bytes &Out, size_t Offset, const Record &Value) {
  memcpy(Out.data() + Offset, &Value, sizeof(Record));
}

constexpr uint32_t LoadSize24(const uint8_t Size[3]) {
  return static_cast<uint32_t>(Size[0] | (Size[1] << 8) | (Size[2] << 16));
}

constexpr void StoreSize24(uint8_t Size[3], uint32_t Value) {
  Size[0] = static_cast<uint8_t>(Value);
  Size[1] = static_cast<uint8_t>(Value >> 8);
  Size[2] = static_cast<uint8_t>(Value >> 16);
}

constexpr uint64_t AlignUp(uint64_t Value, uint64_t Alignment) {
  return (Value + Alignment - 1) / Alignment * Alignment;
}

// Pads Out with Fill up to the next multiple of Alignment.
inline void PadTo(Bytes &Out, size_t Alignment, uint8_t Fill) {
  Out.resize(AlignUp(Out.size(), Alignment), Fill);
}

}  // namespace fwfile
