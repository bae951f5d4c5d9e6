// Sections: each kind written with its PI header, read back with its
// fields, the LZMA GUID-defined section in the "alone" form that liblzma's
// own .lzma decoder reads, and damaged sections refused at the offset where
// they break a rule.
#include <gtest/gtest.h>
#include <lzma.h>

#include <string>
#include <vector>

#include "host/firmware_file/lzma_alone.h"
#include "host/firmware_file/section.h"
#include "host/firmware_file/section_writer.h"
#include "host/pi/value_text.h"
#include "test_bytes.h"
#include "written.h"

namespace {

using fwfile::Bytes;
using fwfile::SectionType;

// The GUID as it is stored: the first three fields are little-endian, so EE4E5898 becomes 98 58 4E
// EE, and the last eight bytes keep their order.
const std::string kLzmaGuid = "98 58 4E EE 14 39 59 42 9D 6E DC 7B D7 94 03 CF";

std::vector<fwfile::Section> Read(const Bytes &Stream, uint64_t Base = 0,
                                  const fwfile::ReadLimits &Limits = {}) {
  pi::Expected<std::vector<fwfile::Section>> Sections =
      fwfile::ReadSectionStream(Stream, Base, Limits);
  EXPECT_TRUE(Sections.Ok()) << (Sections.Ok() ? "" : fwfile::AtOffset(Sections.Error()));
  return Sections.Ok() ? *Sections : std::vector<fwfile::Section>{};
}

// liblzma's .lzma decoder, independent of ours.
Bytes AloneDecode(const Bytes &Stream, size_t Size) {
  lzma_stream Coder = LZMA_STREAM_INIT;
  // UINT64_MAX switches the memory limit off, so a large dictionary in the header cannot be the
  // reason for a failure.
  EXPECT_EQ(lzma_alone_decoder(&Coder, UINT64_MAX), LZMA_OK);
  // The 16 spare bytes let a stream that decodes to more than Size show up as a longer result, and
  // they keep the buffer non-empty when Size is 0.
  Bytes Out(Size + 16);
  Coder.next_in = Stream.data();
  Coder.avail_in = Stream.size();
  Coder.next_out = Out.data();
  Coder.avail_out = Out.size();
  // All input is present and the output has room, so one call must reach the end of the stream.
  // LZMA_OK would mean that it stopped early.
  EXPECT_EQ(lzma_code(&Coder, LZMA_FINISH), LZMA_STREAM_END);
  Out.resize(Coder.total_out);
  // Frees the decoder's memory. The checks above are EXPECT, which do not return, so this line is
  // reached even after a failure.
  lzma_end(&Coder);
  return Out;
}

// liblzma's .lzma encoder: the size unknown in the header, an end marker.
Bytes AloneEncode(const Bytes &Data) {
  lzma_options_lzma Options;
  // Fills in every option; Options is uninitialized before this call.
  lzma_lzma_preset(&Options, 6);
  lzma_stream Coder = LZMA_STREAM_INIT;
  EXPECT_EQ(lzma_alone_encoder(&Coder, &Options), LZMA_OK);
  // Room for the header, the end marker and data that does not compress, because the single
  // lzma_code call below must finish.
  Bytes Out(Data.size() * 2 + 1024);
  Coder.next_in = Data.data();
  Coder.avail_in = Data.size();
  Coder.next_out = Out.data();
  Coder.avail_out = Out.size();
  EXPECT_EQ(lzma_code(&Coder, LZMA_FINISH), LZMA_STREAM_END);
  Out.resize(Coder.total_out);
  lzma_end(&Coder);
  return Out;
}

// One byte per character and no NUL at the end.
Bytes Text(const std::string &Ascii) {
  Bytes Out(Ascii.begin(), Ascii.end());
  return Out;
}

TEST(SectionWriter, WritesEachLeafWithItsHeader) {
  EXPECT_EQ(HexText(Written(fwfile::LeafSection(SectionType::Raw, HexBytes("AB")))),
            "05 00 00 19 AB");
  EXPECT_EQ(HexText(Written(fwfile::LeafSection(SectionType::Pe32, HexBytes("4D 5A")))),
            "06 00 00 10 4D 5A");
  EXPECT_EQ(HexText(Written(fwfile::LeafSection(SectionType::DxeDepex, HexBytes("06 08")))),
            "06 00 00 13 06 08");
  // UTF-16 text with its NUL.
  EXPECT_EQ(HexText(Written(fwfile::UserInterfaceSection(u"Ab"))), "0A 00 00 15 41 00 62 00 00 00");
  // BuildNumber 0x0102, then the text.
  EXPECT_EQ(HexText(Written(fwfile::VersionSection(0x0102, u"1"))),
            "0A 00 00 14 02 01 31 00 00 00");
}

TEST(SectionWriter, UsesTheExtendedHeaderWhenSizeCannotHoldTheTotal) {
  // 0xFFFFFB bytes of contents make 0xFFFFFF with the short header, the
  // value that means "see ExtendedSize"; so: 8-byte header, 0x1000003.
  Bytes Section = Written(fwfile::LeafSection(SectionType::Raw, Bytes(0xFFFFFB, 0x5A)));
  EXPECT_EQ(HexText(Bytes(Section.begin(), Section.begin() + 8)), "FF FF FF 19 03 00 00 01");
  EXPECT_EQ(Section.size(), 0x1000003u);
  std::vector<fwfile::Section> Sections = Read(Section);
  ASSERT_EQ(Sections.size(), 1u);
  EXPECT_EQ(Sections[0].HeaderSize, 8u);
  EXPECT_EQ(Sections[0].Data.size(), 0xFFFFFBu);
  // One less fits the short header.
  Bytes Short = Written(fwfile::LeafSection(SectionType::Raw, Bytes(0xFFFFFA)));
  EXPECT_EQ(HexText(Bytes(Short.begin(), Short.begin() + 4)), "FE FF FF 19");
}

// Padding goes between sections and is not counted in their Size fields: 5 and 6 bytes both take
// up 8, but the headers still say 05 and 06. A section of 4 bytes, a header without contents, is
// valid.
TEST(SectionWriter, AlignsEverySectionOfAStreamToFourBytes) {
  std::vector<Bytes> Sections = {HexBytes("05 00 00 19 AB"), HexBytes("06 00 00 10 4D 5A"),
                                 HexBytes("04 00 00 19")};
  EXPECT_EQ(HexText(fwfile::SectionStream(Sections)),
            "05 00 00 19 AB 00 00 00 06 00 00 10 4D 5A 00 00 04 00 00 19");
}

TEST(SectionReader, ReadsEachSectionWithItsOffsetAndFields) {
  Bytes Stream = HexBytes(
      "05 00 00 19 AB 00 00 00"                                        // RAW at 0
      "0A 00 00 15 41 00 62 00 00 00 00 00"                            // USER_INTERFACE at 8
      "0A 00 00 14 02 01 31 00 00 00 00 00"                            // VERSION at 0x14
      "14 00 00 18 00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF");  // FREEFORM_SUBTYPE_GUID
  // The sections take up 8, 12 and 12 bytes with their padding, so they start at 0, 8, 0x14 and
  // 0x20, and the base of 0x60 moves them to 0x60, 0x68, 0x74 and 0x80.
  std::vector<fwfile::Section> Sections = Read(Stream, 0x60);
  ASSERT_EQ(Sections.size(), 4u);
  EXPECT_EQ(Sections[0].Type, 0x19);
  EXPECT_EQ(Sections[0].Offset, 0x60u);
  EXPECT_EQ(HexText(Sections[0].Data), "AB");
  EXPECT_EQ(Sections[1].Offset, 0x68u);
  EXPECT_EQ(fwfile::SectionText(Sections[1]), u"Ab");
  EXPECT_EQ(Sections[2].Offset, 0x74u);
  EXPECT_EQ(fwfile::VersionBuildNumber(Sections[2]), 0x0102);
  EXPECT_EQ(fwfile::SectionText(Sections[2]), u"1");
  EXPECT_EQ(Sections[3].Offset, 0x80u);
  EXPECT_EQ(Sections[3].Size, 0x14u);
  // The pointer leads into the vector that was passed in, so it must not outlive it. A type that
  // is not there gives null.
  EXPECT_EQ(fwfile::FindSection(Sections, SectionType::Version), &Sections[2]);
  EXPECT_EQ(fwfile::FindSection(Sections, SectionType::Pe32), nullptr);
}

TEST(SectionReader, OpensUncompressedEncapsulations) {
  // COMPRESSION, not compressed: UncompressedLength 5, type 0, then a RAW
  // section; DISPOSABLE around it; a GUID-defined section whose processing
  // is optional (attributes 0), read as it is.
  Bytes Stream = HexBytes(
      "12 00 00 03"                                // DISPOSABLE, 0x12 bytes
      "0E 00 00 01 05 00 00 00 00 05 00 00 19 AB"  // COMPRESSION, 0x0E bytes
      "00 00"
      "1D 00 00 02 " +
      kLzmaGuid + " 18 00 00 00 05 00 00 19 CD");
  std::vector<fwfile::Section> Sections = Read(Stream, 0x100);
  ASSERT_EQ(Sections.size(), 2u);
  ASSERT_TRUE(Sections[0].Opened);
  ASSERT_EQ(Sections[0].Children.size(), 1u);
  const fwfile::Section &Compression = Sections[0].Children[0];
  EXPECT_EQ(Compression.Offset, 0x104u);
  EXPECT_EQ(Compression.HeaderSize, 9u);
  ASSERT_EQ(Compression.Children.size(), 1u);
  // 0x104 + 9 = 0x10D is not a multiple of 4: alignment inside an encapsulation counts from the
  // start of its own contents.
  EXPECT_EQ(Compression.Children[0].Offset, 0x10Du);
  EXPECT_EQ(HexText(Compression.Children[0].Data), "AB");
  EXPECT_TRUE(Sections[1].Opened);
  EXPECT_EQ(Sections[1].GuidAttributes, 0);
  ASSERT_EQ(Sections[1].Children.size(), 1u);
  // Nothing was decompressed, so the child keeps a position in the outer stream.
  EXPECT_EQ(Sections[1].Children[0].Offset, 0x114u + 0x18u);
  // The search goes depth first: the RAW section two levels down in the first section is found
  // before the one directly inside the second.
  EXPECT_EQ(fwfile::FindSection(Sections, SectionType::Raw), &Compression.Children[0]);
}

// Contents that cannot be opened are no error: the section comes back with Opened false and its
// bytes, without the header, in Data. The UncompressedLength of 0x10 is not held against the 2
// bytes present, as it would be for type 0.
TEST(SectionReader, KeepsWhatItCannotOpenClosed) {
  // EFI standard compression, and a GUID that needs an extractor.
  Bytes Stream = HexBytes(
      "0B 00 00 01 10 00 00 00 01 EE EE 00"
      "1A 00 00 02 00 11 22 33 44 55 66 77 88 99 AA BB CC DD EE FF 18 00 01 00 EE EE");
  std::vector<fwfile::Section> Sections = Read(Stream);
  ASSERT_EQ(Sections.size(), 2u);
  EXPECT_FALSE(Sections[0].Opened);
  EXPECT_EQ(HexText(Sections[0].Data), "EE EE");
  EXPECT_FALSE(Sections[1].Opened);
  EXPECT_EQ(HexText(Sections[1].Data), "EE EE");
  EXPECT_EQ(Sections[1].HeaderSize, 0x18u);
}

TEST(LzmaSection, HasThePiHeaderAndTheAloneStreamWithItsSize) {
  std::vector<Bytes> Inner = {Written(fwfile::LeafSection(SectionType::Pe32, Bytes(3000, 0x90))),
                              Written(fwfile::UserInterfaceSection(u"QuenlarSbDxe"))};
  Bytes Stream = fwfile::SectionStream(Inner);
  ASSERT_EQ(Stream.size(), 0xBB8u + 4 + 0x1E);  // PE32 0xBBC, padding none, UI 0x1E
  Bytes Section = Written(fwfile::LzmaGuidedSection(Stream));
  // Size, GUID_DEFINED, the LZMA GUID, DataOffset 0x18, PROCESSING_REQUIRED;
  // then lc=3 lp=0 pb=2 ((2 * 5 + 0) * 9 + 3 = 0x5D), a 4 KiB dictionary
  // (the smallest power of two that holds the 3,034 bytes) and their size.
  uint32_t Size = static_cast<uint32_t>(Section.size());
  Bytes Expected = {static_cast<uint8_t>(Size), static_cast<uint8_t>(Size >> 8),
                    static_cast<uint8_t>(Size >> 16)};
  Bytes Rest = HexBytes("02 " + kLzmaGuid + " 18 00 01 00 5D 00 10 00 00 DA 0B 00 00 00 00 00 00");
  Expected.insert(Expected.end(), Rest.begin(), Rest.end());
  EXPECT_EQ(HexText(Bytes(Section.begin(), Section.begin() + 0x18 + 13)), HexText(Expected));
  EXPECT_LT(Section.size(), Stream.size() / 4);  // 3,000 NOPs compress well

  Bytes Data(Section.begin() + 0x18, Section.end());
  EXPECT_EQ(AloneDecode(Data, Stream.size()), Stream);

  std::vector<fwfile::Section> Sections = Read(Section, 0x60);
  ASSERT_EQ(Sections.size(), 1u);
  EXPECT_TRUE(Sections[0].Opened);
  EXPECT_EQ(pi::GuidText(Sections[0].DefinitionGuid), "EE4E5898-3914-4259-9D6E-DC7BD79403CF");
  ASSERT_EQ(Sections[0].Children.size(), 2u);
  // Offsets inside count from the start of the decompressed data.
  EXPECT_EQ(Sections[0].Children[0].Offset, 0u);
  EXPECT_EQ(Sections[0].Children[0].Data, Bytes(3000, 0x90));
  EXPECT_EQ(Sections[0].Children[1].Offset, 0xBBCu);
  EXPECT_EQ(fwfile::SectionText(Sections[0].Children[1]), u"QuenlarSbDxe");
}

TEST(LzmaAlone, ReadsStreamsOfOtherEncodersOnceTheirSizeIsKnown) {
  Bytes Data = Text("QuenlarSbDxe QuenlarSbDxe QuenlarSbDxe, and the rest of a driver");
  Bytes Stream = AloneEncode(Data);
  // liblzma leaves the size unknown and ends with a marker.
  pi::Expected<Bytes> Unknown = fwfile::LzmaAloneDecompress(Stream, 1 << 20);
  ASSERT_FALSE(Unknown.Ok());
  EXPECT_EQ(fwfile::AtOffset(Unknown.Error()),
            "offset 0x5: the LZMA header must give the uncompressed size");
  for (size_t Index = 0; Index < 8; Index++) {
    Stream[5 + Index] = static_cast<uint8_t>(Data.size() >> (8 * Index));
  }
  pi::Expected<Bytes> Known = fwfile::LzmaAloneDecompress(Stream, 1 << 20);
  ASSERT_TRUE(Known.Ok()) << fwfile::AtOffset(Known.Error());
  EXPECT_EQ(*Known, Data);
  // Our own stream the other way round, with its size and no marker.
  EXPECT_EQ(AloneDecode(Written(fwfile::LzmaAloneCompress(Data)), Data.size()), Data);
  EXPECT_EQ(AloneDecode(Written(fwfile::LzmaAloneCompress({})), 0), Bytes{});
}

struct BadCase {
  // A std::string and not a pointer, because several cases are put together at run time.
  std::string Stream;  // hex
  uint64_t Offset;     // with the stream at 0x40
  const char *Rule;    // a part of it
};

TEST(SectionReader, RefusesDamagedSectionsAtTheirOffset) {
  Bytes Good = Written(
      fwfile::LzmaGuidedSection(Written(fwfile::LeafSection(SectionType::Raw, Bytes(64, 0x11)))));
  Bytes Corrupt = Good;
  Corrupt[0x18 + 13] = 0xFF;  // the range coder's first byte is always 0
  Bytes Huge = Good;
  Huge[0x18 + 5 + 3] = 0x40;  // claims 1 GiB and 68 bytes
  Bytes BadInside =
      Written(fwfile::LzmaGuidedSection(HexBytes("05 00 00 19 AB 00 00 00 03 00 00 19")));
  std::string Nested = "05 00 00 19 AB";
  for (int Level = 0; Level < 9; Level++) {
    size_t Size = HexBytes(Nested).size() + 4;
    Nested = HexText({static_cast<uint8_t>(Size), 0, 0, 0x03}) + " " + Nested;
  }
  const BadCase Cases[] = {
      {"05 00", 0x40, "a section header needs 4 bytes, the stream has 2 bytes"},
      {"05 00 00 19 AB 00 00 00 01", 0x48, "a section header needs 4 bytes, the stream has 1"},
      {"03 00 00 19", 0x40, "section size 3 is smaller than its 4-byte header"},
      {"08 00 00 19 AA", 0x40, "the section of 8 bytes runs past the end of its stream, 5 bytes"},
      {"FF FF FF 19 00 00", 0x40, "a section with Size 0xFFFFFF has an 8-byte header"},
      {"FF FF FF 19 07 00 00 00", 0x40, "section size 7 is smaller than its 8-byte header"},
      {"06 00 00 15 41 00", 0x40, "USER_INTERFACE text must end with a NUL character"},
      {"05 00 00 15 00", 0x40, "USER_INTERFACE text must be whole UTF-16 units"},
      {"04 00 00 15", 0x40, "USER_INTERFACE text must be whole UTF-16 units ending in NUL"},
      {"05 00 00 14 01", 0x40, "a VERSION section starts with a 2-byte build number"},
      {"06 00 00 14 01 00", 0x40, "VERSION text must be whole UTF-16 units"},
      {"08 00 00 18 00 00 00 00", 0x40, "starts with a 16-byte GUID"},
      {"08 00 00 02 00 00 00 00", 0x40, "a GUID_DEFINED section header needs 20 bytes"},
      {"18 00 00 02 " + kLzmaGuid + " 10 00 01 00", 0x40,
       "DataOffset 0x10 must lie between the end of the header at 0x18"},
      {"18 00 00 02 " + kLzmaGuid + " 19 00 01 00", 0x40, "and the end of the section at 0x18"},
      {"08 00 00 01 00 00 00 00", 0x40, "a COMPRESSION section header needs 5 bytes"},
      {"09 00 00 01 00 00 00 00 02", 0x40, "CompressionType 0x2 is neither 0"},
      {"0E 00 00 01 04 00 00 00 00 05 00 00 19 AB", 0x40,
       "holds 5 bytes but its UncompressedLength says 4"},
      {"0D 00 00 01 05 00 00 00 00 05 00 00 19", 0x40,
       "holds 4 bytes but its UncompressedLength says 5"},
      // Inside an opened encapsulation, at the inner section's own offset.
      {"10 00 00 03 05 00 00 19 AB 00 00 00 03 00 00 19", 0x4C, "section size 3"},
      {"1C 00 00 02 " + kLzmaGuid + " 18 00 01 00 01 02 03 04", 0x58,
       "an LZMA stream starts with a 13-byte header, this one has 4 bytes"},
      {HexText(Corrupt), 0x40 + 0x18 + 13, "LZMA data: corrupt data"},
      {HexText(Huge), 0x40 + 0x18 + 5, "claims 1073741892 uncompressed bytes, more than the limit"},
      {HexText(BadInside), 0x40,
       "in the data decompressed from this section, offset 0x8: section size 3"},
      {Nested, 0x40 + 8 * 4, "encapsulation sections nest deeper than 8 levels"},
  };
  for (const BadCase &Case : Cases) {
    pi::Expected<std::vector<fwfile::Section>> Sections =
        fwfile::ReadSectionStream(HexBytes(Case.Stream), 0x40);
    ASSERT_FALSE(Sections.Ok()) << Case.Rule;
    EXPECT_EQ(Sections.Error().Offset, Case.Offset) << Sections.Error().Message;
    EXPECT_NE(Sections.Error().Message.find(Case.Rule), std::string::npos)
        << Case.Rule << " / " << Sections.Error().Message;
  }
}

TEST(SectionReader, BoundsTheDecompressedBytesOfOneInput) {
  Bytes Section = Written(
      fwfile::LzmaGuidedSection(Written(fwfile::LeafSection(SectionType::Raw, Bytes(4096)))));
  std::vector<Bytes> Twice = {Section, Section};
  Bytes Stream = fwfile::SectionStream(Twice);
  fwfile::ReadLimits Limits;
  Limits.MaxDecompressed = 4100 + 4100 - 1;  // each opens alone, both together are too many
  EXPECT_EQ(Read(Section, 0, Limits).size(), 1u);
  pi::Expected<std::vector<fwfile::Section>> Both = fwfile::ReadSectionStream(Stream, 0, Limits);
  ASSERT_FALSE(Both.Ok());
  EXPECT_EQ(Both.Error().Offset, fwfile::AlignUp(Section.size(), 4) + 0x18 + 5);
  EXPECT_NE(Both.Error().Message.find("more than the limit of 4099"), std::string::npos)
      << Both.Error().Message;
}

}  // namespace
