// The generic keywords: a node given as its type, subtype and raw data.
// Every node can be written so, which is how the decoder writes a node that
// no keyword form reproduces exactly.
#include "host/decode/field_text.h"
#include "host/decode/node_forms.h"

namespace devpath {

namespace {

constexpr size_t kDataOffset = sizeof(EFI_DEVICE_PATH_PROTOCOL);

bool ReadGeneric(NodeReading &Reading, bool WithType) {
  if (WithType) {
    HexParam(Reading, RECORD_FIELD(EFI_DEVICE_PATH_PROTOCOL, Type));
  }
  HexParam(Reading, RECORD_FIELD(EFI_DEVICE_PATH_PROTOCOL, SubType));
  std::span<const uint8_t> Data = Reading.Bytes().subspan(kDataOffset);
  // No data parameter at all for no data: the converter reads both the same.
  if (!Data.empty()) {
    std::u16string Digits = HexDigits(Data);
    Reading.Show("Data", Digits);
    Reading.Param(Digits);
  }
  return true;
}

bool ReadTypedGeneric(NodeReading &Reading) {
  return ReadGeneric(Reading, true);
}

bool ReadClassGeneric(NodeReading &Reading) {
  return ReadGeneric(Reading, false);
}

constexpr ParamRule kTypedParams[] = {
    {"type", ParamCheck::Number, 1},
    {"subtype", ParamCheck::Number, 1},
    {"data", ParamCheck::GenericData},
};

constexpr ParamRule kClassParams[] = {
    {"subtype", ParamCheck::Number, 1},
    {"data", ParamCheck::GenericData},
};

}  // namespace

constinit const NodeForm kPathForm = {ReadTypedGeneric, kTypedParams};
constinit const NodeForm kHardwarePathForm = {ReadClassGeneric, kClassParams};
constinit const NodeForm kAcpiPathForm = {ReadClassGeneric, kClassParams};
constinit const NodeForm kMsgForm = {ReadClassGeneric, kClassParams};
constinit const NodeForm kMediaPathForm = {ReadClassGeneric, kClassParams};
constinit const NodeForm kBbsPathForm = {ReadClassGeneric, kClassParams};

}  // namespace devpath
