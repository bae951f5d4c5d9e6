// Both converters on arbitrary text while one pool allocation fails, or every
// allocation from one on. The first input byte picks the failing allocation
// (1 to 128) and, in its top bit, whether the failure persists; the rest is
// the text. Whatever fails, nothing leaks, nothing is freed twice, and the
// result is null or exactly what the text gives when nothing fails: a path or
// node that quietly lost a part would name another device.
#include <optional>

#include "devpath_text/devpath_text.h"
#include "fuzz_common.h"
#include "support/device_path.h"

namespace {

struct Failure {
  uint64_t At;  // 0: nothing fails
  bool Persistent;
};

// The path's bytes, none for null, converted with Fail armed.
std::optional<std::vector<uint8_t>> PathUnder(const std::vector<CHAR16> &Text,
                                              const Failure &Fail) {
  fuzz::Pool().FailAllocation(Fail.At, Fail.Persistent);
  EFI_DEVICE_PATH_PROTOCOL *Path = ConvertTextToDevicePath(Text.data());
  fuzz::Pool().FailAllocation(0);
  if (Path == nullptr) {
    return std::nullopt;
  }
  std::vector<uint8_t> Bytes = fuzz::CheckReturnedPath(Path);
  gBootServices->FreePool(Path);
  return Bytes;
}

// The node's bytes, none for null, converted with Fail armed.
std::optional<std::vector<uint8_t>> NodeUnder(const std::vector<CHAR16> &Text,
                                              const Failure &Fail) {
  fuzz::Pool().FailAllocation(Fail.At, Fail.Persistent);
  EFI_DEVICE_PATH_PROTOCOL *Node = ConvertTextToDeviceNode(Text.data());
  fuzz::Pool().FailAllocation(0);
  if (Node == nullptr) {
    return std::nullopt;
  }
  const auto *Bytes = reinterpret_cast<const uint8_t *>(Node);
  size_t Length = fuzz::NodeLength(Bytes);
  FUZZ_CHECK(fuzz::Pool().BlockSize(Node) == Length && Length >= 4,
             "node Length " + std::to_string(Length));
  std::vector<uint8_t> Result(Bytes, Bytes + Length);
  gBootServices->FreePool(Node);
  return Result;
}

void CheckNullOrUnfailed(const std::optional<std::vector<uint8_t>> &Failed,
                         const std::optional<std::vector<uint8_t>> &Unfailed, const char *What) {
  if (!Failed) {
    return;
  }
  FUZZ_CHECK(Unfailed.has_value(),
             std::string(What) + " " + fuzz::Hex(*Failed) + " where nothing failing gives null");
  FUZZ_CHECK(*Failed == *Unfailed, std::string(What) + " " + fuzz::Hex(*Failed) +
                                       " where nothing failing gives " + fuzz::Hex(*Unfailed));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  fuzz::StartInput();
  if (Size < 1) {
    return 0;
  }
  size_t BlocksBefore = fuzz::Pool().LiveBlocks();
  const Failure Fail = {static_cast<uint64_t>(Data[0] & 0x7F) + 1, (Data[0] & 0x80) != 0};
  std::vector<CHAR16> Text = fuzz::DecodeText(Data + 1, Size - 1);

  std::optional<std::vector<uint8_t>> Path = PathUnder(Text, Fail);
  fuzz::CheckPoolClean(BlocksBefore);
  CheckNullOrUnfailed(Path, PathUnder(Text, {0, false}), "path");
  fuzz::CheckPoolClean(BlocksBefore);

  std::optional<std::vector<uint8_t>> Node = NodeUnder(Text, Fail);
  fuzz::CheckPoolClean(BlocksBefore);
  CheckNullOrUnfailed(Node, NodeUnder(Text, {0, false}), "node");
  fuzz::CheckPoolClean(BlocksBefore);
  return 0;
}
