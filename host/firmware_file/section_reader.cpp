#include <optional>
#include <string>

#include "host/firmware_file/lzma_alone.h"
#include "host/firmware_file/section.h"
#include "host/firmware_file/section_header.h"
#include "host/pi/value_text.h"

namespace fwfile {

namespace {

struct Reader {
  const ReadLimits &Limits;
  uint64_t &Decompressed;
  size_t Nesting = 0;

  pi::Expected<std::vector<Section>> ReadStream(ByteView Stream, uint64_t Base);
  pi::Expected<Section> ReadOne(ByteView Stream, size_t Offset, uint64_t Base);
  std::optional<pi::Error> Body(Section &Read, uint64_t Base);
  std::optional<pi::Error> GuidDefined(Section &Read, uint64_t Base);
  std::optional<pi::Error> Compression(Section &Read, uint64_t Base);
  std::optional<pi::Error> Open(Section &Read, ByteView Inner, uint64_t InnerBase,
                                bool FromDecompression = false);
  std::optional<pi::Error> OpenLzma(Section &Read, uint64_t DataBase);
};

std::string ByteCount(uint64_t Count) {
  return std::to_string(Count) + " bytes";
}

pi::Error At(uint64_t Offset, std::string Rule) {
  return pi::Error{Offset, std::move(Rule)};
}

// UTF-16 text ended by its NUL, which is the last unit.
std::optional<pi::Error> TextRule(const Section &Read, size_t TextStart) {
  size_t Length = Read.Data.size() - TextStart;
  std::string Name = SectionTypeName(Read.Type);
  if (Length < 2 || Length % 2 != 0) {
    return At(Read.Offset,
              Name + " text must be whole UTF-16 units ending in NUL, it has " + ByteCount(Length));
  }
  if (Read.Data[Read.Data.size() - 2] != 0 || Read.Data[Read.Data.size() - 1] != 0) {
    return At(Read.Offset, Name + " text must end with a NUL character");
  }
  return std::nullopt;
}

pi::Expected<Section> Reader::ReadOne(ByteView Stream, size_t Offset, uint64_t Base) {
  size_t Left = Stream.size() - Offset;
  if (Left < sizeof(EFI_COMMON_SECTION_HEADER)) {
    return At(Base + Offset, "a section header needs 4 bytes, the stream has " + ByteCount(Left));
  }
  auto Header = LoadRecord<EFI_COMMON_SECTION_HEADER>(Stream, Offset);
  Section Read;
  Read.Type = Header.Type;
  Read.Offset = Base + Offset;
  uint64_t Size = LoadSize24(Header.Size);
  Read.HeaderSize = sizeof(EFI_COMMON_SECTION_HEADER);
  if (Size == kSectionSizeInExtendedField) {
    if (Left < sizeof(EFI_COMMON_SECTION_HEADER2)) {
      return At(Read.Offset, "a section with Size 0xFFFFFF has an 8-byte header, the stream has " +
                                 ByteCount(Left));
    }
    Size = LoadRecord<EFI_COMMON_SECTION_HEADER2>(Stream, Offset).ExtendedSize;
    Read.HeaderSize = sizeof(EFI_COMMON_SECTION_HEADER2);
  }
  if (Size < Read.HeaderSize) {
    return At(Read.Offset, "section size " + std::to_string(Size) + " is smaller than its " +
                               std::to_string(Read.HeaderSize) + "-byte header");
  }
  if (Size > Left) {
    return At(Read.Offset, "the section of " + ByteCount(Size) +
                               " runs past the end of its stream, " + ByteCount(Left) +
                               " from here");
  }
  Read.Size = static_cast<uint32_t>(Size);
  ByteView Contents = Stream.subspan(Offset + Read.HeaderSize, Size - Read.HeaderSize);
  Read.Data.assign(Contents.begin(), Contents.end());
  if (std::optional<pi::Error> Broken = Body(Read, Base + Offset)) {
    return *Broken;
  }
  return Read;
}

std::optional<pi::Error> Reader::Body(Section &Read, uint64_t SectionBase) {
  if (IsEncapsulation(Read.Type) && Nesting == Limits.MaxNesting) {
    return At(Read.Offset, "encapsulation sections nest deeper than " +
                               std::to_string(Limits.MaxNesting) + " levels");
  }
  switch (static_cast<SectionType>(Read.Type)) {
    case SectionType::GuidDefined:
      return GuidDefined(Read, SectionBase);
    case SectionType::Compression:
      return Compression(Read, SectionBase);
    case SectionType::Disposable:
      return Open(Read, Read.Data, SectionBase + Read.HeaderSize);
    case SectionType::UserInterface:
      return TextRule(Read, 0);
    case SectionType::Version:
      if (Read.Data.size() < kVersionBuildNumberSize) {
        return At(Read.Offset, "a VERSION section starts with a 2-byte build number");
      }
      return TextRule(Read, kVersionBuildNumberSize);
    case SectionType::FreeformSubtypeGuid:
      if (Read.Data.size() < sizeof(EFI_GUID)) {
        return At(Read.Offset, "a FREEFORM_SUBTYPE_GUID section starts with a 16-byte GUID");
      }
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

std::optional<pi::Error> Reader::GuidDefined(Section &Read, uint64_t SectionBase) {
  if (Read.Data.size() < sizeof(EFI_GUID_DEFINED_SECTION_FIELDS)) {
    return At(Read.Offset, "a GUID_DEFINED section header needs 20 bytes after the common " +
                               std::string("header, the section has ") +
                               ByteCount(Read.Data.size()));
  }
  auto Fields = LoadRecord<EFI_GUID_DEFINED_SECTION_FIELDS>(Read.Data, 0);
  Read.DefinitionGuid = Fields.SectionDefinitionGuid;
  Read.GuidAttributes = Fields.Attributes;
  uint32_t HeaderEnd = Read.HeaderSize + sizeof(Fields);
  if (Fields.DataOffset < HeaderEnd || Fields.DataOffset > Read.Size) {
    return At(Read.Offset, "DataOffset " + pi::HexNumber(Fields.DataOffset) +
                               " must lie between the end of the header at " +
                               pi::HexNumber(HeaderEnd) + " and the end of the section at " +
                               pi::HexNumber(Read.Size));
  }
  Read.Data.erase(Read.Data.begin(), Read.Data.begin() + (Fields.DataOffset - Read.HeaderSize));
  Read.HeaderSize = Fields.DataOffset;
  if ((Fields.Attributes & EFI_GUIDED_SECTION_PROCESSING_REQUIRED) == 0) {
    return Open(Read, Read.Data, SectionBase + Read.HeaderSize);
  }
  if (GuidEqual(Fields.SectionDefinitionGuid, gLzmaCustomDecompressGuid)) {
    return OpenLzma(Read, SectionBase + Read.HeaderSize);
  }
  return std::nullopt;
}

std::optional<pi::Error> Reader::Compression(Section &Read, uint64_t SectionBase) {
  if (Read.Data.size() < kCompressionFieldsSize) {
    return At(Read.Offset, "a COMPRESSION section header needs 5 bytes after the common " +
                               std::string("header, the section has ") +
                               ByteCount(Read.Data.size()));
  }
  uint32_t UncompressedLength = LoadRecord<uint32_t>(Read.Data, 0);
  uint8_t CompressionType = Read.Data[4];
  Read.Data.erase(Read.Data.begin(), Read.Data.begin() + kCompressionFieldsSize);
  Read.HeaderSize += kCompressionFieldsSize;
  if (CompressionType == EFI_STANDARD_COMPRESSION) {
    return std::nullopt;
  }
  if (CompressionType != EFI_NOT_COMPRESSED) {
    return At(Read.Offset, "CompressionType " + pi::HexNumber(CompressionType) +
                               " is neither 0 (not compressed) nor 1 (standard compression)");
  }
  if (UncompressedLength != Read.Data.size()) {
    return At(Read.Offset, "an uncompressed COMPRESSION section holds " +
                               ByteCount(Read.Data.size()) + " but its UncompressedLength says " +
                               std::to_string(UncompressedLength));
  }
  return Open(Read, Read.Data, SectionBase + Read.HeaderSize);
}

// Decompressed streams have offsets of their own, so an error in one is
// reported at the section that holds it, with the inner offset in the rule.
std::optional<pi::Error> Reader::Open(Section &Read, ByteView Inner, uint64_t InnerBase,
                                      bool FromDecompression) {
  Nesting++;
  pi::Expected<std::vector<Section>> Children = ReadStream(Inner, InnerBase);
  Nesting--;
  if (!Children.Ok() && FromDecompression) {
    return At(Read.Offset,
              "in the data decompressed from this section, " + AtOffset(Children.Error()));
  }
  if (!Children.Ok()) {
    return Children.Error();
  }
  Read.Children = std::move(Children).Take();
  Read.Opened = true;
  return std::nullopt;
}

std::optional<pi::Error> Reader::OpenLzma(Section &Read, uint64_t DataBase) {
  pi::Expected<Bytes> Data = LzmaAloneDecompress(Read.Data, Limits.MaxDecompressed - Decompressed);
  if (!Data.Ok()) {
    return At(DataBase + Data.Error().Offset, Data.Error().Message);
  }
  Decompressed += Data->size();
  return Open(Read, *Data, 0, true);
}

pi::Expected<std::vector<Section>> Reader::ReadStream(ByteView Stream, uint64_t Base) {
  std::vector<Section> Sections;
  size_t Offset = 0;
  while (AlignUp(Offset, kSectionAlignment) < Stream.size()) {
    Offset = AlignUp(Offset, kSectionAlignment);
    pi::Expected<Section> Read = ReadOne(Stream, Offset, Base);
    if (!Read.Ok()) {
      return Read.Error();
    }
    Offset += Read->Size;
    Sections.push_back(std::move(Read).Take());
  }
  return Sections;
}

}  // namespace

pi::Expected<std::vector<Section>> ReadSectionStream(ByteView Stream, uint64_t Base,
                                                     const ReadLimits &Limits,
                                                     uint64_t &Decompressed) {
  Reader Read{Limits, Decompressed};
  return Read.ReadStream(Stream, Base);
}

pi::Expected<std::vector<Section>> ReadSectionStream(ByteView Stream, uint64_t Base,
                                                     const ReadLimits &Limits) {
  uint64_t Decompressed = 0;
  return ReadSectionStream(Stream, Base, Limits, Decompressed);
}

const Section *FindSection(const std::vector<Section> &Sections, SectionType Type) {
  for (const Section &Candidate : Sections) {
    if (Candidate.Type == static_cast<uint8_t>(Type)) {
      return &Candidate;
    }
    if (const Section *Inner = FindSection(Candidate.Children, Type)) {
      return Inner;
    }
  }
  return nullptr;
}

std::u16string SectionText(const Section &Text) {
  size_t Start =
      Text.Type == static_cast<uint8_t>(SectionType::Version) ? kVersionBuildNumberSize : 0;
  std::u16string Result;
  for (size_t Index = Start; Index + 2 < Text.Data.size(); Index += 2) {
    Result += static_cast<char16_t>(Text.Data[Index] | (Text.Data[Index + 1] << 8));
  }
  return Result;
}

uint16_t VersionBuildNumber(const Section &Version) {
  return LoadRecord<uint16_t>(Version.Data, 0);
}

}  // namespace fwfile
