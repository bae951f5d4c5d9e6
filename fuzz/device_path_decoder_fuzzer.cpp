// The decoder and the load-option reader on arbitrary bytes: the first byte
// is spent on the choice of the efivarfs form, the rest is the input, held
// in a block of exactly its size so that any read past it is reported.
//   - The path decoders succeed exactly when a plain model of the format
//     finds the bytes a well-formed path that fills them; then the text
//     converts back to the bytes. Otherwise the error names an offset
//     inside the input.
//   - The node decoder succeeds exactly for a node whose Length is the size.
//   - A load option that reads is encoded back to the same bytes; one that
//     does not gives an offset inside the input.
#include <optional>
#include <string>
#include <vector>

#include "devpath_text/devpath_text.h"
#include "fuzz_common.h"
#include "host/decode/device_path_decoder.h"
#include "host/decode/load_option.h"
#include "host/decode/node_fields.h"
#include "support/memory.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Well formed and filling the bytes exactly.
bool ModelFillsWithOnePath(const Bytes &Input) {
  size_t Offset = 0;
  for (;;) {
    if (Input.size() - Offset < 4) {
      return false;
    }
    const uint8_t *Node = &Input[Offset];
    size_t Length = fuzz::NodeLength(Node);
    if (Node[0] == END_DEVICE_PATH_TYPE && Node[1] == END_ENTIRE_DEVICE_PATH_SUBTYPE) {
      return Length == 4 && Offset + 4 == Input.size();
    }
    if (Length < 4 || Length > Input.size() - Offset) {
      return false;
    }
    if (Node[0] == MEDIA_DEVICE_PATH && Node[1] == MEDIA_FILEPATH_DP &&
        (Node[Length - 2] != 0 || Node[Length - 1] != 0)) {
      return false;
    }
    Offset += Length;
  }
}

template <typename Value>
void CheckError(const pi::Expected<Value> &Decoded, const Bytes &Input, const char *What) {
  FUZZ_CHECK(Decoded.Error().Offset <= Input.size() && !Decoded.Error().Message.empty(),
             std::string(What) + ": offset " + std::to_string(Decoded.Error().Offset) +
                 " for an input of " + std::to_string(Input.size()) + " bytes");
}

void CheckPath(const Bytes &Input) {
  bool WellFormed = ModelFillsWithOnePath(Input);
  pi::Expected<std::u16string> Text = devpath::DecodeDevicePath(Input);
  FUZZ_CHECK(Text.Ok() == WellFormed, Text.Ok()
                                          ? "decoded an ill-formed path"
                                          : "refused a well-formed path: " + Text.Error().Message);
  FUZZ_CHECK(devpath::DecodeDevicePathUtf8(Input).Ok() == WellFormed, "UTF-8 decoding disagrees");
  FUZZ_CHECK(devpath::DescribeDevicePath(Input).Ok() == WellFormed, "fields view disagrees");
  FUZZ_CHECK(devpath::DecodeDevicePathNodes(Input).Ok() == WellFormed, "node list disagrees");
  FUZZ_CHECK(devpath::DecodeDevicePathInstances(Input).Ok() == WellFormed,
             "instance list disagrees");
  if (!WellFormed) {
    CheckError(Text, Input, "path");
    return;
  }
  EFI_DEVICE_PATH_PROTOCOL *Path = ConvertTextToDevicePath(Text->c_str());
  FUZZ_CHECK(Path != nullptr, "the decoded text converts to null");
  Bytes Again = fuzz::CheckReturnedPath(Path);
  PoolFree(Path);
  FUZZ_CHECK(Again == Input, "the decoded text converts to " + fuzz::Hex(Again));
}

void CheckNode(const Bytes &Input) {
  bool OneNode = Input.size() >= 4 && fuzz::NodeLength(Input.data()) == Input.size();
  pi::Expected<std::u16string> Text = devpath::DecodeDeviceNode(Input);
  FUZZ_CHECK(Text.Ok() == OneNode, "node decoding disagrees with the node's Length");
  FUZZ_CHECK(devpath::DescribeDeviceNode(Input).Ok() == OneNode, "node fields disagree");
  if (!Text.Ok()) {
    CheckError(Text, Input, "node");
  }
}

void CheckLoadOption(const Bytes &Input, bool Efivarfs) {
  pi::Expected<devpath::ReadLoadOption> Read = devpath::ReadLoadOptionBytes(Input, Efivarfs);
  pi::Expected<devpath::LoadOptionText> Text = devpath::DecodeLoadOption(Input, Efivarfs);
  FUZZ_CHECK(Read.Ok() == Text.Ok(), "reading and decoding the load option disagree");
  if (!Read.Ok()) {
    CheckError(Read, Input, "load option");
    return;
  }
  pi::Expected<Bytes> Encoded = devpath::EncodeLoadOption(Read->Option, Read->VariableAttributes);
  FUZZ_CHECK(Encoded.Ok(), "a load option that reads does not encode: " + Encoded.Error().Message);
  FUZZ_CHECK(*Encoded == Input, "the load option encodes to " + fuzz::Hex(*Encoded));
  devpath::LoadOptionLines(*Text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  fuzz::StartInput();
  if (Size < 1) {
    return 0;
  }
  size_t BlocksBefore = fuzz::Pool().LiveBlocks();
  const Bytes Input(Data + 1, Data + Size);
  CheckPath(Input);
  CheckNode(Input);
  CheckLoadOption(Input, (Data[0] & 1) != 0);
  fuzz::CheckPoolClean(BlocksBefore);
  return 0;
}
