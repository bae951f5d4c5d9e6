// ConvertTextToDevicePath on arbitrary UTF-16 text. Beyond surviving, the
// result must be a well-formed path in a block of exactly its size, the input
// must be unchanged, and the result must equal the path obtained by cutting
// the text into node texts by hand and joining the nodes one by one: the
// converter is the composition of ConvertTextToDeviceNode and
// AppendDeviceNode, where a node that cannot be made or a failed join fails
// the whole conversion (a path that silently lost a node would name another
// device). Only an empty node text and "Dns()" give no node by rule, and
// leave no trace.
#include <cstring>
#include <optional>

#include "devpath_text/devpath_text.h"
#include "fuzz_common.h"
#include "support/device_path.h"
#include "support/memory.h"

namespace {

bool IsSkipped(CHAR16 Character) {
  return Character == u'(' || Character == u')' || Character == u',' || Character == u'/';
}

// A node text that gives no node by rule rather than by failure: an empty
// one, or "Dns" with an empty parameter list.
bool DeclinedByRule(const CHAR16 *NodeText) {
  static const char16_t kEmptyDns[] = u"Dns()";
  for (size_t Index = 0; kEmptyDns[Index] != 0; Index++) {
    if (NodeText[Index] != kEmptyDns[Index]) {
      return NodeText[0] == 0;
    }
  }
  return true;
}

// The path that the text should give, null for null; built from the real
// node converter and join, following the cutting rules of the text form.
std::optional<std::vector<uint8_t>> ExpectedPath(const std::vector<CHAR16> &Text) {
  if (Text[0] == 0) {
    return std::nullopt;
  }
  std::vector<CHAR16> Copy = Text;
  size_t Cursor = 0;
  auto *Path = AppendDeviceNode(nullptr, nullptr);
  FUZZ_CHECK(Path != nullptr, "no empty path without allocation failures");
  for (;;) {
    if (Copy[Cursor] == 0) {
      break;
    }
    while (IsSkipped(Copy[Cursor])) {
      Cursor++;
    }
    size_t Start = Cursor;
    long Depth = 0;
    while (Copy[Cursor] != 0) {
      CHAR16 Character = Copy[Cursor];
      if (Depth == 0 && (Character == u',' || Character == u'/')) {
        break;
      }
      Depth += Character == u'(' ? 1 : Character == u')' ? -1 : 0;
      Cursor++;
    }
    if (Copy[Cursor] == 0 && Depth != 0) {
      break;
    }
    bool InstanceEnds = Copy[Cursor] == u',';
    if (Copy[Cursor] != 0) {
      Copy[Cursor] = 0;
      Cursor++;
    }
    auto *Node = ConvertTextToDeviceNode(&Copy[Start]);
    if (Node == nullptr && !DeclinedByRule(&Copy[Start])) {
      PoolFree(Path);
      return std::nullopt;
    }
    auto *Joined = AppendDeviceNode(Path, Node);
    PoolFree(Path);
    PoolFree(Node);
    Path = Joined;
    if (Path == nullptr) {
      return std::nullopt;
    }
    if (InstanceEnds) {
      static const uint8_t kEndInstance[] = {0x7F, 0x01, 0x04, 0x00};
      auto *Separated =
          AppendDeviceNode(Path, reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(kEndInstance));
      PoolFree(Path);
      Path = Separated;
      if (Path == nullptr) {
        return std::nullopt;
      }
    }
  }
  if (Path == nullptr) {
    return std::nullopt;
  }
  std::vector<uint8_t> Bytes = fuzz::CheckReturnedPath(Path);
  gBootServices->FreePool(Path);
  return Bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  fuzz::StartInput();
  size_t BlocksBefore = fuzz::Pool().LiveBlocks();
  std::vector<CHAR16> Text = fuzz::DecodeText(Data, Size);
  const std::vector<CHAR16> Original = Text;

  EFI_DEVICE_PATH_PROTOCOL *Path = ConvertTextToDevicePath(Text.data());
  FUZZ_CHECK(Text == Original, "the caller's text was changed");
  std::optional<std::vector<uint8_t>> Actual;
  if (Path != nullptr) {
    Actual = fuzz::CheckReturnedPath(Path);
    gBootServices->FreePool(Path);
  }
  fuzz::CheckPoolClean(BlocksBefore);

  std::optional<std::vector<uint8_t>> Expected = ExpectedPath(Original);
  fuzz::CheckPoolClean(BlocksBefore);
  FUZZ_CHECK(Actual.has_value() == Expected.has_value(),
             Actual ? "converter gave " + fuzz::Hex(*Actual) + ", expected null"
                    : "converter gave null, expected " + fuzz::Hex(*Expected));
  if (Actual) {
    FUZZ_CHECK(*Actual == *Expected,
               "converter gave " + fuzz::Hex(*Actual) + ", expected " + fuzz::Hex(*Expected));
  }

  FUZZ_CHECK(ConvertTextToDevicePath(nullptr) == nullptr, "null text gives a path");
  return 0;
}
