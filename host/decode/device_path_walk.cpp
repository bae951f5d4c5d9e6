#include "host/decode/device_path_walk.h"

#include <algorithm>
#include <string>

#include "support/unaligned.h"
#include "uefi/device_path.h"

namespace devpath {

namespace {

constexpr size_t kHeaderSize = sizeof(EFI_DEVICE_PATH_PROTOCOL);

std::string At(size_t Offset) {
  return "+" + std::to_string(Offset);
}

size_t LengthOf(std::span<const uint8_t> Header) {
  return ReadUnaligned16(&Header[2]);
}

// A file path node holds a zero-terminated text: its last two bytes, as its
// Length counts them, are zero.
bool FilePathIsTerminated(std::span<const uint8_t> Node) {
  // Node must hold at least its 4-byte header. A bare header of Length 4 fails for a file path,
  // because its last two bytes are then the Length itself, 04 00.
  if (Node[0] != MEDIA_DEVICE_PATH || Node[1] != MEDIA_FILEPATH_DP) {
    return true;
  }
  return Node[Node.size() - 2] == 0 && Node[Node.size() - 1] == 0;
}

pi::Error NoEndNode(size_t Offset, size_t Left, const std::string &Extent) {
  if (Left == 0) {
    return {Offset, "no end node: " + Extent + " ends at " + At(Offset)};
  }
  return {Offset, "no end node: " + Extent + " ends at " + At(Offset) + " inside a node header (" +
                      std::to_string(Left) + " of 4 bytes)"};
}

}  // namespace

bool PathNode::IsEndOfPath() const {
  return Type() == END_DEVICE_PATH_TYPE && SubType() == END_ENTIRE_DEVICE_PATH_SUBTYPE;
}

bool PathNode::IsEndOfInstance() const {
  // The size test leaves an end of instance with another Length as an ordinary node, since a comma
  // stands only for the 4-byte form.
  return Type() == END_DEVICE_PATH_TYPE && SubType() == END_INSTANCE_DEVICE_PATH_SUBTYPE &&
         Bytes.size() == kHeaderSize;
}

pi::Expected<WalkedPath> WalkOnePath(std::span<const uint8_t> Bytes, size_t BaseOffset,
                                     const char *Extent) {
  WalkedPath Walked;
  // Room for the nodes of a common path, so that it grows once at most.
  Walked.Nodes.reserve(std::min<size_t>(Bytes.size() / kHeaderSize, 32));
  size_t Offset = 0;
  for (;;) {
    size_t Left = Bytes.size() - Offset;
    size_t Where = BaseOffset + Offset;
    if (Left < kHeaderSize) {
      return NoEndNode(Where, Left, Extent);
    }
    size_t Length = LengthOf(Bytes.subspan(Offset, kHeaderSize));
    PathNode Node{Where, Bytes.subspan(Offset, std::min(Length, Left))};
    if (Node.IsEndOfPath()) {
      if (Length != kHeaderSize) {
        return pi::Error{Where, "end node at " + At(Where) + " has Length " +
                                    std::to_string(Length) + ", not 4"};
      }
      Walked.Nodes.push_back(Node);
      Walked.Size = Offset + kHeaderSize;
      return Walked;
    }
    if (Length < kHeaderSize) {
      return pi::Error{
          Where, "node at " + At(Where) + " has Length " + std::to_string(Length) + ", below 4"};
    }
    if (Length > Left) {
      return pi::Error{Where, "node at " + At(Where) + " has Length " + std::to_string(Length) +
                                  ", past the end of " + Extent + " (" + std::to_string(Left) +
                                  " bytes left)"};
    }
    if (!FilePathIsTerminated(Node.Bytes)) {
      return pi::Error{Where,
                       "file path node at " + At(Where) + " does not end with a zero character"};
    }
    Walked.Nodes.push_back(Node);
    Offset += Length;
  }
}

pi::Expected<WalkedPath> WalkDevicePath(std::span<const uint8_t> Bytes) {
  pi::Expected<WalkedPath> Walked = WalkOnePath(Bytes);
  if (!Walked) {
    return Walked;
  }
  if (Walked->Size != Bytes.size()) {
    size_t Extra = Bytes.size() - Walked->Size;
    return pi::Error{Walked->Size, std::to_string(Extra) + " byte" + (Extra == 1 ? "" : "s") +
                                       " after the end node at +" +
                                       std::to_string(Walked->Size - kHeaderSize)};
  }
  return Walked;
}

}  // namespace devpath
