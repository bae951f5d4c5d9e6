// Both converters on arbitrary text while one pool allocation fails, or every
// allocation from one on. The first input byte picks the failing allocation
// (1 to 128) and, in its top bit, whether the failure persists; the rest is
// the text. Whatever fails, nothing leaks, nothing is freed twice, and a
// result that does come back is well formed and fills its block exactly.
#include "devpath_text/devpath_text.h"
#include "fuzz_common.h"
#include "support/device_path.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  fuzz::StartInput();
  if (Size < 1) {
    return 0;
  }
  size_t BlocksBefore = fuzz::Pool().LiveBlocks();
  const uint64_t FailAt = (Data[0] & 0x7F) + 1;
  const bool Persistent = (Data[0] & 0x80) != 0;
  std::vector<CHAR16> Text = fuzz::DecodeText(Data + 1, Size - 1);

  fuzz::Pool().FailAllocation(FailAt, Persistent);
  EFI_DEVICE_PATH_PROTOCOL *Path = ConvertTextToDevicePath(Text.data());
  fuzz::Pool().FailAllocation(0);
  if (Path != nullptr) {
    fuzz::CheckReturnedPath(Path);
    gBootServices->FreePool(Path);
  }
  fuzz::CheckPoolClean(BlocksBefore);

  fuzz::Pool().FailAllocation(FailAt, Persistent);
  EFI_DEVICE_PATH_PROTOCOL *Node = ConvertTextToDeviceNode(Text.data());
  fuzz::Pool().FailAllocation(0);
  if (Node != nullptr) {
    size_t Length = fuzz::NodeLength(reinterpret_cast<const uint8_t *>(Node));
    FUZZ_CHECK(fuzz::Pool().BlockSize(Node) == Length && Length >= 4,
               "node Length " + std::to_string(Length));
    gBootServices->FreePool(Node);
  }
  fuzz::CheckPoolClean(BlocksBefore);
  return 0;
}
