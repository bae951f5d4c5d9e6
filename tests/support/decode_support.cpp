#include "decode_support.h"

#include <cstdio>

#include "devpath_text/devpath_text.h"
#include "support/device_path.h"
#include "support/memory.h"

std::optional<ByteVector> DecodeTest::ConvertPath(const std::u16string &Text) {
  EFI_DEVICE_PATH_PROTOCOL *Path = ConvertTextToDevicePath(Text.c_str());
  if (Path == nullptr) {
    EXPECT_EQ(Pool().LiveBlocks(), 0u);
    return std::nullopt;
  }
  EXPECT_TRUE(DevicePathIsWellFormed(Path));
  ByteVector Bytes = PathBytes(Path);
  PoolFree(Path);
  EXPECT_EQ(Pool().LiveBlocks(), 0u);
  return Bytes;
}

std::optional<ByteVector> DecodeTest::ConvertNode(const std::u16string &Text) {
  EFI_DEVICE_PATH_PROTOCOL *Node = ConvertTextToDeviceNode(Text.c_str());
  if (Node == nullptr) {
    return std::nullopt;
  }
  ByteVector Bytes = NodeBytes(Node);
  PoolFree(Node);
  EXPECT_EQ(Pool().LiveBlocks(), 0u);
  return Bytes;
}

std::string Shown(const std::u16string &Text) {
  std::string Result;
  for (char16_t Unit : Text) {
    if (Unit >= 0x20 && Unit < 0x7F) {
      Result += static_cast<char>(Unit);
    } else {
      char Escape[8];
      std::snprintf(Escape, sizeof Escape, "\\u%04X", static_cast<unsigned>(Unit));
      Result += Escape;
    }
  }
  return Result;
}
