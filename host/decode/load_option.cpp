#include "host/decode/load_option.h"

#include <stddef.h>

#include <algorithm>

#include "host/decode/device_path_decoder.h"
#include "host/decode/device_path_walk.h"
#include "host/pi/value_text.h"
#include "host/text/text_codec.h"
#include "support/unaligned.h"
#include "uefi/base_types.h"

namespace devpath {

namespace {

// The fixed start of EFI_LOAD_OPTION; the description follows at once.
struct LoadOptionHeader {
  // Byte arrays keep the record free of padding: a 32-bit and a 16-bit member would round its size
  // up to 8, and the description would be looked for 2 bytes too late.
  UINT8 Attributes[4];
  UINT8 FilePathListLength[2];
};
static_assert(offsetof(LoadOptionHeader, Attributes) == 0);
static_assert(offsetof(LoadOptionHeader, FilePathListLength) == 4);
static_assert(sizeof(LoadOptionHeader) == 6);

// The efivarfs file form: the variable attributes, then the data.
struct EfivarfsHeader {
  UINT8 Attributes[4];
};
static_assert(sizeof(EfivarfsHeader) == 4);

// The length is stored in 16 bits, so a longer list would be cut silently when it is written.
constexpr size_t kMaxFilePathListLength = 0xFFFF;

struct NamedBit {
  uint32_t Mask;
  const char *Name;
};

// The category is missing here because it is a value several bits wide, not a flag; CategoryName
// words it.
constexpr NamedBit kLoadOptionBits[] = {
    {LOAD_OPTION_ACTIVE, "ACTIVE"},
    {LOAD_OPTION_FORCE_RECONNECT, "FORCE_RECONNECT"},
    {LOAD_OPTION_HIDDEN, "HIDDEN"},
};

constexpr NamedBit kVariableBits[] = {
    {EFI_VARIABLE_NON_VOLATILE, "NON_VOLATILE"},
    {EFI_VARIABLE_BOOTSERVICE_ACCESS, "BOOTSERVICE_ACCESS"},
    {EFI_VARIABLE_RUNTIME_ACCESS, "RUNTIME_ACCESS"},
    {EFI_VARIABLE_HARDWARE_ERROR_RECORD, "HARDWARE_ERROR_RECORD"},
    {EFI_VARIABLE_AUTHENTICATED_WRITE_ACCESS, "AUTHENTICATED_WRITE_ACCESS"},
    {EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS, "TIME_BASED_AUTHENTICATED_WRITE_ACCESS"},
    {EFI_VARIABLE_APPEND_WRITE, "APPEND_WRITE"},
    {EFI_VARIABLE_ENHANCED_AUTHENTICATED_ACCESS, "ENHANCED_AUTHENTICATED_ACCESS"},
};

std::string At(size_t Offset) {
  return "+" + std::to_string(Offset);
}

// Writes the lowest byte first whatever the host's byte order: 0x00000109 becomes 09 01 00 00.
void Append32(std::vector<uint8_t> &Bytes, uint32_t Value) {
  for (int Shift = 0; Shift < 32; Shift += 8) {
    Bytes.push_back(static_cast<uint8_t>(Value >> Shift));
  }
}

// Reads 4 bytes without looking at the span's size, so callers check the length first.
uint32_t Read32(std::span<const uint8_t> Bytes) {
  return ReadUnaligned32(Bytes.data());
}

// The paths of a file path list, which must hold nothing but whole paths.
pi::Expected<std::vector<size_t>> WalkFilePathList(std::span<const uint8_t> List,
                                                   size_t ListOffset) {
  std::vector<size_t> Offsets;
  size_t Offset = 0;
  while (Offset < List.size()) {
    pi::Expected<WalkedPath> Path =
        WalkOnePath(List.subspan(Offset), ListOffset + Offset, "the file path list");
    if (!Path) {
      return Path.Error();
    }
    Offsets.push_back(ListOffset + Offset);
    Offset += Path->Size;
  }
  return Offsets;
}

// The names of the bits set, then the bits without a name in hexadecimal.
std::vector<std::string> BitNames(uint32_t Value, std::span<const NamedBit> Bits,
                                  uint32_t OtherKnownBits = 0,
                                  std::optional<std::string> AfterNames = std::nullopt) {
  std::vector<std::string> Names;
  uint32_t Known = OtherKnownBits;
  for (const NamedBit &Bit : Bits) {
    Known |= Bit.Mask;
    if ((Value & Bit.Mask) != 0) {
      Names.emplace_back(Bit.Name);
    }
  }
  if (AfterNames) {
    Names.push_back(*AfterNames);
  }
  if ((Value & ~Known) != 0) {
    Names.push_back(pi::HexField(Value & ~Known));
  }
  return Names;
}

std::string CategoryName(uint32_t Attributes) {
  uint32_t Category = Attributes & LOAD_OPTION_CATEGORY;
  if (Category == LOAD_OPTION_CATEGORY_BOOT) {
    return "CATEGORY_BOOT";
  }
  return Category == LOAD_OPTION_CATEGORY_APP ? "CATEGORY_APP"
                                              : "CATEGORY " + pi::HexField(Category);
}

// Tab and line breaks count as controls too, so optional data holding them is shown in hexadecimal
// alone.
bool IsControl(char16_t Unit) {
  return Unit < 0x20 || (Unit >= 0x7F && Unit <= 0x9F);
}

// Gives a reading of the data as UTF-16 only when it is plausible text, since optional data may be
// anything.
std::optional<std::string> OptionalDataAsText(std::span<const uint8_t> Data) {
  if (Data.size() < 2 || Data.size() % 2 != 0) {
    return std::nullopt;
  }
  // Bytes that are all printable ASCII are probably 8-bit text, which would pair up into unrelated
  // characters: 61 62 would read as U+6261. ASCII text in UTF-16 has zero high bytes and so is not
  // caught by this test.
  bool Ascii = std::all_of(Data.begin(), Data.end(),
                           [](uint8_t Byte) { return Byte >= 0x20 && Byte < 0x7F; });
  std::u16string Text = text::Utf16FromLittleEndian(Data);
  // Only one ending zero is dropped. Another one left in the text is a control character, so the
  // data is then refused.
  if (Text.back() == 0) {
    Text.pop_back();
  }
  if (Ascii || Text.empty() || text::HasUnpairedSurrogate(Text) ||
      std::any_of(Text.begin(), Text.end(), IsControl)) {
    return std::nullopt;
  }
  return text::Utf16ToUtf8Lossy(Text);
}

std::string Joined(const std::vector<std::string> &Names) {
  std::string Text;
  for (const std::string &Name : Names) {
    Text += " " + Name;
  }
  return Text;
}

}  // namespace

pi::Expected<std::vector<uint8_t>> EncodeLoadOption(const LoadOption &Option,
                                                    std::optional<uint32_t> EfivarfsAttributes) {
  if (Option.Description.find(u'\0') != std::u16string::npos) {
    return pi::Error{Option.Description.find(u'\0'),
                     "the description holds a zero character, which would end it"};
  }
  if (Option.FilePathList.empty() || Option.FilePathList.size() > kMaxFilePathListLength) {
    return pi::Error{0, "the file path list holds " + std::to_string(Option.FilePathList.size()) +
                            " bytes; a load option holds 1 to 65535"};
  }
  pi::Expected<std::vector<size_t>> Paths = WalkFilePathList(Option.FilePathList, 0);
  if (!Paths) {
    return Paths.Error();
  }
  std::vector<uint8_t> Bytes;
  if (EfivarfsAttributes) {
    Append32(Bytes, *EfivarfsAttributes);
  }
  Append32(Bytes, Option.Attributes);
  Bytes.push_back(static_cast<uint8_t>(Option.FilePathList.size()));
  Bytes.push_back(static_cast<uint8_t>(Option.FilePathList.size() >> 8));
  for (char16_t Unit : Option.Description + u'\0') {
    Bytes.push_back(static_cast<uint8_t>(Unit));
    Bytes.push_back(static_cast<uint8_t>(Unit >> 8));
  }
  Bytes.insert(Bytes.end(), Option.FilePathList.begin(), Option.FilePathList.end());
  Bytes.insert(Bytes.end(), Option.OptionalData.begin(), Option.OptionalData.end());
  return Bytes;
}

pi::Expected<ReadLoadOption> ReadLoadOptionBytes(std::span<const uint8_t> Bytes, bool Efivarfs) {
  ReadLoadOption Read;
  size_t Base = 0;
  if (Efivarfs) {
    if (Bytes.size() < sizeof(EfivarfsHeader)) {
      return pi::Error{Bytes.size(), "truncated: the efivarfs attributes need 4 bytes, " +
                                         std::to_string(Bytes.size()) + " given"};
    }
    Read.VariableAttributes = Read32(Bytes);
    Base = sizeof(EfivarfsHeader);
  }
  std::span<const uint8_t> Record = Bytes.subspan(Base);
  if (Record.size() < sizeof(LoadOptionHeader)) {
    return pi::Error{Bytes.size(),
                     "truncated: a load option starts with 6 bytes of attributes and file path "
                     "list length, " +
                         std::to_string(Record.size()) + " given at " + At(Base)};
  }
  Read.Option.Attributes = Read32(Record);
  size_t ListLength = ReadUnaligned16(&Record[4]);
  size_t DescriptionEnd = sizeof(LoadOptionHeader);
  while (DescriptionEnd + 1 < Record.size() &&
         (Record[DescriptionEnd] != 0 || Record[DescriptionEnd + 1] != 0)) {
    DescriptionEnd += 2;
  }
  if (DescriptionEnd + 1 >= Record.size()) {
    return pi::Error{Base + sizeof(LoadOptionHeader),
                     "the description at " + At(Base + sizeof(LoadOptionHeader)) +
                         " has no terminating zero character before the end of the input"};
  }
  Read.Option.Description = text::Utf16FromLittleEndian(
      Record.subspan(sizeof(LoadOptionHeader), DescriptionEnd - sizeof(LoadOptionHeader)));
  size_t ListStart = DescriptionEnd + 2;
  Read.FilePathListOffset = Base + ListStart;
  if (ListLength == 0) {
    return pi::Error{Base + 4, "the file path list length at " + At(Base + 4) +
                                   " is 0: a load option names at least one device path"};
  }
  if (ListLength > Record.size() - ListStart) {
    return pi::Error{Base + 4, "the file path list length at " + At(Base + 4) + " says " +
                                   std::to_string(ListLength) + " bytes, but " +
                                   std::to_string(Record.size() - ListStart) +
                                   " follow the description at " + At(Base + ListStart)};
  }
  std::span<const uint8_t> List = Record.subspan(ListStart, ListLength);
  pi::Expected<std::vector<size_t>> Paths = WalkFilePathList(List, Base + ListStart);
  if (!Paths) {
    pi::Error Error = Paths.Error();
    Error.Message = "the file path list length at " + At(Base + 4) + " (" +
                    std::to_string(ListLength) +
                    " bytes) disagrees with its paths: " + Error.Message;
    return Error;
  }
  Read.PathOffsets = *Paths;
  Read.Option.FilePathList.assign(List.begin(), List.end());
  std::span<const uint8_t> Optional = Record.subspan(ListStart + ListLength);
  Read.Option.OptionalData.assign(Optional.begin(), Optional.end());
  return Read;
}

pi::Expected<LoadOptionText> DecodeLoadOption(std::span<const uint8_t> Bytes, bool Efivarfs) {
  pi::Expected<ReadLoadOption> Read = ReadLoadOptionBytes(Bytes, Efivarfs);
  if (!Read) {
    return Read.Error();
  }
  const LoadOption &Option = Read->Option;
  LoadOptionText Text;
  Text.VariableAttributes = Read->VariableAttributes;
  if (Read->VariableAttributes) {
    Text.VariableAttributeNames = BitNames(*Read->VariableAttributes, kVariableBits);
  }
  Text.Attributes = Option.Attributes;
  Text.AttributeNames = BitNames(Option.Attributes, kLoadOptionBits, LOAD_OPTION_CATEGORY,
                                 CategoryName(Option.Attributes));
  Text.Description = text::Utf16ToUtf8Lossy(Option.Description);
  for (size_t Index = 0; Index < Read->PathOffsets.size(); Index++) {
    size_t Start = Read->PathOffsets[Index] - Read->FilePathListOffset;
    size_t End = Index + 1 < Read->PathOffsets.size()
                     ? Read->PathOffsets[Index + 1] - Read->FilePathListOffset
                     : Option.FilePathList.size();
    pi::Expected<std::vector<std::string>> Instances = DecodeDevicePathInstances(
        std::span<const uint8_t>(Option.FilePathList).subspan(Start, End - Start));
    // The walk above found each path well formed, so each decodes.
    Text.Paths.push_back(Instances ? *Instances : std::vector<std::string>{});
  }
  Text.OptionalDataHex = text::BytesToHex(Option.OptionalData);
  Text.OptionalDataText = OptionalDataAsText(Option.OptionalData);
  return Text;
}

std::vector<std::string> LoadOptionLines(const LoadOptionText &Option) {
  std::vector<std::string> Lines;
  if (Option.VariableAttributes) {
    Lines.push_back("variable attributes: " + pi::HexField(*Option.VariableAttributes) +
                    Joined(Option.VariableAttributeNames));
  }
  Lines.push_back("attributes: " + pi::HexField(Option.Attributes) + Joined(Option.AttributeNames));
  Lines.push_back("description: " + Option.Description);
  for (size_t Path = 0; Path < Option.Paths.size(); Path++) {
    for (size_t Instance = 0; Instance < Option.Paths[Path].size(); Instance++) {
      std::string Label = "path " + std::to_string(Path + 1);
      if (Option.Paths[Path].size() > 1) {
        Label += ", instance " + std::to_string(Instance + 1);
      }
      Lines.push_back(Label + ": " + Option.Paths[Path][Instance]);
    }
  }
  if (!Option.OptionalDataHex.empty()) {
    Lines.push_back("optional data: " + Option.OptionalDataHex);
  }
  if (Option.OptionalDataText) {
    Lines.push_back("optional data as text: " + *Option.OptionalDataText);
  }
  return Lines;
}

}  // namespace devpath
