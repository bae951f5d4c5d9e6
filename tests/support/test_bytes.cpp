#include "test_bytes.h"

#include <cctype>
#include <cstdio>
#include <stdexcept>

ByteVector HexBytes(const std::string &Text) {
  ByteVector Bytes;
  int High = -1;
  for (char Character : Text) {
    if (Character == ' ' || Character == ',' || Character == '\n') {
      continue;
    }
    if (!std::isxdigit(static_cast<unsigned char>(Character))) {
      throw std::invalid_argument("not a hex digit in expectation: " + Text);
    }
    int Value = std::isdigit(static_cast<unsigned char>(Character))
                    ? Character - '0'
                    : std::toupper(static_cast<unsigned char>(Character)) - 'A' + 10;
    if (High < 0) {
      High = Value;
    } else {
      Bytes.push_back(static_cast<uint8_t>(High * 16 + Value));
      High = -1;
    }
  }
  if (High >= 0) {
    throw std::invalid_argument("odd number of hex digits in expectation: " + Text);
  }
  return Bytes;
}

ByteVector BytesAt(const void *Pointer, size_t Size) {
  const auto *Bytes = static_cast<const uint8_t *>(Pointer);
  return ByteVector(Bytes, Bytes + Size);
}

ByteVector NodeBytes(const EFI_DEVICE_PATH_PROTOCOL *Node) {
  if (Node == nullptr) {
    return {};
  }
  size_t Length = Node->Length[0] | (Node->Length[1] << 8);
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
    size_t Length = Node[2] | (Node[3] << 8);
    if (Length < 4) {
      throw std::runtime_error("node with Length below 4 in path under test");
    }
    Offset += Length;
    if (Node[0] == END_DEVICE_PATH_TYPE && Node[1] == END_ENTIRE_DEVICE_PATH_SUBTYPE) {
      return ByteVector(Start, Start + Offset);
    }
  }
}

std::string HexText(const ByteVector &Bytes) {
  std::string Text;
  char Byte[4];
  for (size_t Index = 0; Index < Bytes.size(); Index++) {
    std::snprintf(Byte, sizeof Byte, "%s%02X", Index == 0 ? "" : " ", Bytes[Index]);
    Text += Byte;
  }
  return Text;
}
