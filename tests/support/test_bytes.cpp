#include "test_bytes.h"

#include <stdexcept>

#include "host/text/text_codec.h"
#include "support/unaligned.h"

ByteVector HexBytes(const std::string &Text) {
  pi::Expected<ByteVector> Bytes = text::HexToBytes(Text, " ,\n");
  if (!Bytes.Ok()) {
    throw std::invalid_argument(Bytes.Error().Message + " in expectation: " + Text);
  }
  return *Bytes;
}

ByteVector Concat(std::initializer_list<ByteVector> Parts) {
  ByteVector Out;
  for (const ByteVector &Part : Parts) {
    Out.insert(Out.end(), Part.begin(), Part.end());
  }
  return Out;
}

ByteVector BytesAt(const void *Pointer, size_t Size) {
  const auto *Bytes = static_cast<const uint8_t *>(Pointer);
  return ByteVector(Bytes, Bytes + Size);
}

ByteVector NodeBytes(const EFI_DEVICE_PATH_PROTOCOL *Node) {
  if (Node == nullptr) {
    return {};
  }
  size_t Length = ReadUnaligned16(Node->Length);
  return BytesAt(Node, Length);
}

ByteVector PathBytes(const EFI_DEVICE_PATH_PROTOCOL *Path) {
  if (Path == nullptr) {
    return {};
  }
  const auto *Start = reinterpret_cast<const uint8_t *>(Path);
  size_t Offset = 0;
  for (;;) {
    const uint8_t *Node = Start + Offset;
    size_t Length = ReadUnaligned16(&Node[2]);
    // A Length of 0 would keep the walk on the same node forever, and 1 to 3 would land inside the
    // header.
    if (Length < 4) {
      throw std::runtime_error("node with Length below 4 in path under test");
    }
    Offset += Length;
    // Offset already counts the end node here, so its bytes are part of the result. An
    // end-of-instance node is walked over like any other.
    if (Node[0] == END_DEVICE_PATH_TYPE && Node[1] == END_ENTIRE_DEVICE_PATH_SUBTYPE) {
      return ByteVector(Start, Start + Offset);
    }
  }
}

std::string HexText(const ByteVector &Bytes) {
  return text::BytesToHex(Bytes, " ");
}
