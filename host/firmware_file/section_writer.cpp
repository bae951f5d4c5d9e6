#include "host/firmware_file/section_writer.h"

#include "host/firmware_file/lzma_alone.h"
#include "host/firmware_file/section_header.h"

namespace fwfile {

namespace {

// The common header of a section with AfterHeader bytes after it, with
// ExtendedSize when Size cannot hold the total.
pi::Expected<Bytes> SectionHeader(SectionType Type, size_t AfterHeader) {
  Bytes Header;
  EFI_COMMON_SECTION_HEADER Common{};
  Common.Type = static_cast<UINT8>(Type);
  uint64_t Size = sizeof(EFI_COMMON_SECTION_HEADER) + AfterHeader;
  if (Size < kSectionSizeInExtendedField) {
    StoreSize24(Common.Size, static_cast<uint32_t>(Size));
    AppendRecord(Header, Common);
    return Header;
  }
  Size = sizeof(EFI_COMMON_SECTION_HEADER2) + AfterHeader;
  if (Size > UINT32_MAX) {
    return pi::Error{.Message = "a section holds at most 4 GiB"};
  }
  StoreSize24(Common.Size, kSectionSizeInExtendedField);
  AppendRecord(Header, EFI_COMMON_SECTION_HEADER2{Common, static_cast<UINT32>(Size)});
  return Header;
}

void AppendText(Bytes &Out, std::u16string_view Text) {
  for (char16_t Unit : Text) {
    Out.push_back(static_cast<uint8_t>(Unit));
    Out.push_back(static_cast<uint8_t>(Unit >> 8));
  }
  Out.push_back(0);
  Out.push_back(0);
}

}  // namespace

pi::Expected<Bytes> LeafSection(SectionType Type, ByteView Contents) {
  pi::Expected<Bytes> Out = SectionHeader(Type, Contents.size());
  if (Out) {
    Out->insert(Out->end(), Contents.begin(), Contents.end());
  }
  return Out;
}

pi::Expected<Bytes> UserInterfaceSection(std::u16string_view Name) {
  Bytes Text;
  AppendText(Text, Name);
  return LeafSection(SectionType::UserInterface, Text);
}

pi::Expected<Bytes> VersionSection(uint16_t BuildNumber, std::u16string_view Version) {
  Bytes Contents;
  AppendRecord(Contents, BuildNumber);
  AppendText(Contents, Version);
  return LeafSection(SectionType::Version, Contents);
}

pi::Expected<Bytes> LzmaGuidedSection(ByteView Stream) {
  pi::Expected<Bytes> Data = LzmaAloneCompress(Stream);
  if (!Data) {
    return Data;
  }
  size_t AfterHeader = sizeof(EFI_GUID_DEFINED_SECTION_FIELDS) + Data->size();
  pi::Expected<Bytes> Out = SectionHeader(SectionType::GuidDefined, AfterHeader);
  if (!Out) {
    return Out;
  }
  EFI_GUID_DEFINED_SECTION_FIELDS Fields{};
  Fields.SectionDefinitionGuid = gLzmaCustomDecompressGuid;
  Fields.DataOffset = static_cast<UINT16>(Out->size() + sizeof(Fields));
  Fields.Attributes = EFI_GUIDED_SECTION_PROCESSING_REQUIRED;
  AppendRecord(*Out, Fields);
  Out->insert(Out->end(), Data->begin(), Data->end());
  return Out;
}

Bytes SectionStream(std::span<const Bytes> Sections) {
  Bytes Out;
  for (const Bytes &Section : Sections) {
    PadTo(Out, kSectionAlignment, 0);
    Out.insert(Out.end(), Section.begin(), Section.end());
  }
  return Out;
}

}  // namespace fwfile
