// The binary device path toolkit on arbitrary bytes, compared with a plain
// model of the format: DevicePathIsWellFormed, GetDevicePathSize,
// AppendDevicePath, AppendDeviceNode and CreateDeviceNode.
//
// The toolkit walks a path by its Length fields and has no size bound: by
// contract its inputs are paths, not byte strings. Arbitrary bytes are made a
// sound input by what follows them: each input sits at the start of a block
// that continues with zeros up to the last byte that a walk keeping to the
// format's rules can touch (a node header in the zeros has Length 0 and ends
// the walk). A walk that breaks the rules runs off the block, and the
// sanitizer reports it.
#include <algorithm>
#include <cstring>
#include <optional>

#include "fuzz_common.h"
#include "support/device_path.h"

namespace {

constexpr size_t kMaxInput = 1 << 16;

using ByteVector = std::vector<uint8_t>;

// Bytes that a walk by the rules reads from Data (zeros past Size): every
// node header up to the one that ends the walk, and the last character of
// each file path node. At least MinimumExtent.
size_t WalkExtent(const uint8_t *Data, size_t Size, size_t MinimumExtent) {
  auto At = [&](size_t Offset) -> uint8_t { return Offset < Size ? Data[Offset] : 0; };
  size_t Extent = MinimumExtent;
  size_t Offset = 0;
  for (;;) {
    Extent = std::max(Extent, Offset + 4);
    uint8_t Type = At(Offset);
    uint8_t SubType = At(Offset + 1);
    size_t Length = static_cast<size_t>(At(Offset + 2) | (At(Offset + 3) << 8));
    if ((Type == END_DEVICE_PATH_TYPE && SubType == END_ENTIRE_DEVICE_PATH_SUBTYPE) || Length < 4) {
      return Extent;
    }
    if (Type == MEDIA_DEVICE_PATH && SubType == MEDIA_FILEPATH_DP) {
      Extent = std::max(Extent, Offset + Length);
    }
    Offset += Length;
  }
}

// An input region and the zeros after it, in a block of exactly that size.
struct PaddedInput {
  PaddedInput(const uint8_t *Data, size_t Size, size_t MinimumExtent = 0)
      : Block(std::max(Size, WalkExtent(Data, Size, MinimumExtent)), 0) {
    std::copy(Data, Data + Size, Block.begin());
  }
  const EFI_DEVICE_PATH_PROTOCOL *Path() const {
    return reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Block.data());
  }
  ByteVector Block;
};

// Size of the path at the start of Bytes by the well-formedness rule, or
// nothing when it is not well formed.
std::optional<size_t> ModelSize(const ByteVector &Bytes) {
  size_t Offset = 0;
  for (;;) {
    if (Offset + 4 > Bytes.size()) {
      return std::nullopt;
    }
    const uint8_t *Node = &Bytes[Offset];
    size_t Length = fuzz::NodeLength(Node);
    if (Node[0] == END_DEVICE_PATH_TYPE && Node[1] == END_ENTIRE_DEVICE_PATH_SUBTYPE) {
      return Length == 4 ? std::optional<size_t>(Offset + 4) : std::nullopt;
    }
    if (Length < 4 || Offset + Length > Bytes.size()) {
      return std::nullopt;
    }
    if (Node[0] == MEDIA_DEVICE_PATH && Node[1] == MEDIA_FILEPATH_DP &&
        (Node[Length - 2] != 0 || Node[Length - 1] != 0)) {
      return std::nullopt;
    }
    Offset += Length;
  }
}

const ByteVector kEnd = {0x7F, 0xFF, 0x04, 0x00};

std::optional<ByteVector> ModelCopy(const ByteVector &Bytes) {
  std::optional<size_t> Size = ModelSize(Bytes);
  if (!Size) {
    return std::nullopt;
  }
  return ByteVector(Bytes.data(), Bytes.data() + *Size);
}

std::optional<ByteVector> ModelAppendPath(const ByteVector *First, const ByteVector *Second) {
  if (First == nullptr) {
    return Second == nullptr ? std::optional<ByteVector>(kEnd) : ModelCopy(*Second);
  }
  if (Second == nullptr) {
    return ModelCopy(*First);
  }
  std::optional<size_t> Size1 = ModelSize(*First);
  std::optional<size_t> Size2 = ModelSize(*Second);
  if (!Size1 || !Size2) {
    return std::nullopt;
  }
  ByteVector Joined(First->data(), First->data() + (*Size1 - 4));
  Joined.insert(Joined.end(), Second->data(), Second->data() + *Size2);
  return Joined;
}

std::optional<ByteVector> ModelAppendNode(const ByteVector *Path, const ByteVector *Node) {
  if (Node == nullptr) {
    return Path == nullptr ? std::optional<ByteVector>(kEnd) : ModelCopy(*Path);
  }
  size_t Length = fuzz::NodeLength(Node->data());
  if (Length < 4) {
    return std::nullopt;
  }
  ByteVector OneNode(Node->data(), Node->data() + Length);
  OneNode.insert(OneNode.end(), kEnd.begin(), kEnd.end());
  return ModelAppendPath(Path, &OneNode);
}

std::optional<ByteVector> Result(EFI_DEVICE_PATH_PROTOCOL *Path) {
  if (Path == nullptr) {
    return std::nullopt;
  }
  ByteVector Bytes = fuzz::CheckReturnedPath(Path);
  gBootServices->FreePool(Path);
  return Bytes;
}

void CheckSame(const char *What, const std::optional<ByteVector> &Actual,
               const std::optional<ByteVector> &Expected) {
  FUZZ_CHECK(Actual.has_value() == Expected.has_value(),
             std::string(What) +
                 (Actual ? ": gave " + fuzz::Hex(*Actual) + ", expected null" : ": gave null"));
  if (Actual) {
    FUZZ_CHECK(*Actual == *Expected, std::string(What) + ": gave " + fuzz::Hex(*Actual) +
                                         ", expected " + fuzz::Hex(*Expected));
  }
}

void CheckMeasure(const PaddedInput &Input) {
  std::optional<size_t> Size = ModelSize(Input.Block);
  FUZZ_CHECK(DevicePathIsWellFormed(Input.Path()) == Size.has_value(),
             "DevicePathIsWellFormed disagrees");
  FUZZ_CHECK(GetDevicePathSize(Input.Path()) == Size.value_or(0),
             "GetDevicePathSize " + std::to_string(GetDevicePathSize(Input.Path())));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  fuzz::StartInput();
  if (Size < 1 || Size > kMaxInput) {
    return 0;
  }
  size_t BlocksBefore = fuzz::Pool().LiveBlocks();

  // The first byte splits the rest into the first and the second operand.
  size_t Rest = Size - 1;
  size_t Split = Data[0] * Rest / 255;
  const PaddedInput First(Data + 1, Split);
  // The second operand is also appended as one node: all its Length bytes
  // are read then.
  const uint8_t *SecondData = Data + 1 + Split;
  const size_t SecondSize = Rest - Split;
  auto SecondByte = [&](size_t Offset) -> size_t {
    return Offset < SecondSize ? SecondData[Offset] : 0;
  };
  const PaddedInput Second(SecondData, SecondSize, SecondByte(2) | (SecondByte(3) << 8));
  const ByteVector FirstBefore = First.Block;
  const ByteVector SecondBefore = Second.Block;

  CheckMeasure(First);
  CheckMeasure(Second);
  FUZZ_CHECK(!DevicePathIsWellFormed(nullptr) && GetDevicePathSize(nullptr) == 0,
             "null path measured");

  const ByteVector *A = &First.Block;
  const ByteVector *B = &Second.Block;
  CheckSame("AppendDevicePath(first, second)",
            Result(AppendDevicePath(First.Path(), Second.Path())), ModelAppendPath(A, B));
  CheckSame("AppendDevicePath(first, null)", Result(AppendDevicePath(First.Path(), nullptr)),
            ModelAppendPath(A, nullptr));
  CheckSame("AppendDevicePath(null, second)", Result(AppendDevicePath(nullptr, Second.Path())),
            ModelAppendPath(nullptr, B));
  CheckSame("AppendDevicePath(null, null)", Result(AppendDevicePath(nullptr, nullptr)),
            ModelAppendPath(nullptr, nullptr));
  CheckSame("AppendDeviceNode(first, second)",
            Result(AppendDeviceNode(First.Path(), Second.Path())), ModelAppendNode(A, B));
  CheckSame("AppendDeviceNode(null, second)", Result(AppendDeviceNode(nullptr, Second.Path())),
            ModelAppendNode(nullptr, B));
  CheckSame("AppendDeviceNode(first, null)", Result(AppendDeviceNode(First.Path(), nullptr)),
            ModelAppendNode(A, nullptr));
  FUZZ_CHECK(First.Block == FirstBefore && Second.Block == SecondBefore,
             "an operation changed its input");

  // A node made from the first four bytes: type, subtype and Length.
  if (Size >= 5) {
    UINT16 Length = static_cast<UINT16>(Data[3] | (Data[4] << 8));
    EFI_DEVICE_PATH_PROTOCOL *Node = CreateDeviceNode(Data[1], Data[2], Length);
    FUZZ_CHECK((Node == nullptr) == (Length < 4),
               "CreateDeviceNode with Length " + std::to_string(Length));
    if (Node != nullptr) {
      FUZZ_CHECK(fuzz::Pool().BlockSize(Node) == Length, "CreateDeviceNode block size");
      ByteVector Expected(Length, 0);
      Expected[0] = Data[1];
      Expected[1] = Data[2];
      Expected[2] = Data[3];
      Expected[3] = Data[4];
      const auto *Bytes = reinterpret_cast<const uint8_t *>(Node);
      FUZZ_CHECK(ByteVector(Bytes, Bytes + Length) == Expected, "CreateDeviceNode bytes");
      gBootServices->FreePool(Node);
    }
  }
  fuzz::CheckPoolClean(BlocksBefore);
  return 0;
}
