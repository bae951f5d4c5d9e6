// Load options: the EFI_LOAD_OPTION record built by our encoder from a path
// that our converter makes, checked byte by byte against the layout (UINT32
// attributes, UINT16 file path list length, the zero-ended UTF-16
// description, the list, the optional data), read back into text, and
// refused with the offset when it is truncated or disagrees with itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decode_support.h"
#include "host/decode/hex_input.h"
#include "host/decode/load_option.h"
#include "host/text/text_codec.h"

namespace {

using devpath::LoadOption;

// "Boot", active, the path PciRoot(0x0)/Pci(0x8,0x1)/\A.EFI, and the UTF-16
// optional data "x", laid out by hand.
const std::string kBootOption =
    "01 00 00 00"                                             // attributes: active
    " 28 00"                                                  // file path list: 40 bytes
    " 42 00 6F 00 6F 00 74 00 00 00"                          // "Boot" and its zero
    " 02 01 0C 00 D0 41 03 0A 00 00 00 00"                    // PciRoot(0x0)
    " 01 01 06 00 01 08"                                      // Pci(0x8,0x1)
    " 04 04 12 00 5C 00 41 00 2E 00 45 00 46 00 49 00 00 00"  // \A.EFI
    " 7F FF 04 00"                                            // end of path
    " 78 00";                                                 // optional data "x"

class LoadOptionTest : public DecodeTest {
 protected:
  // The structured counterpart of kBootOption: the two must be changed together. The path bytes
  // come from the converter, so comparing the encoded record with the hand-made one also checks
  // that path: 12 + 6 + 18 + 4 = 40 bytes, the 0x28 in the length field. Each call returns a new
  // object that a test may alter freely.
  LoadOption BootOption() {
    std::optional<ByteVector> Path = ConvertPath(u"PciRoot(0x0)/Pci(0x8,0x1)/\\A.EFI");
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and so cannot stand
    // in a function that returns one.
    EXPECT_TRUE(Path.has_value());
    // If the conversion failed, the list is empty and the encoder refuses it, so the calling test
    // stops there instead of reading an empty optional.
    return {devpath::LOAD_OPTION_ACTIVE, u"Boot", Path.value_or(ByteVector{}), {0x78, 0x00}};
  }

  std::vector<std::string> Lines(const ByteVector &Bytes, bool Efivarfs) {
    pi::Expected<devpath::LoadOptionText> Text = devpath::DecodeLoadOption(Bytes, Efivarfs);
    EXPECT_TRUE(Text.Ok()) << Text.Error().Message;
    return Text ? devpath::LoadOptionLines(*Text) : std::vector<std::string>{};
  }
};

TEST_F(LoadOptionTest, EncodesTheLayout) {
  pi::Expected<ByteVector> Plain = devpath::EncodeLoadOption(BootOption());
  ASSERT_TRUE(Plain.Ok()) << Plain.Error().Message;
  EXPECT_EQ(HexText(*Plain), HexText(HexBytes(kBootOption)));
  pi::Expected<ByteVector> Efivarfs =
      devpath::EncodeLoadOption(BootOption(), devpath::kLoadOptionVariableAttributes);
  ASSERT_TRUE(Efivarfs.Ok());
  EXPECT_EQ(HexText(*Efivarfs), HexText(HexBytes("07 00 00 00 " + kBootOption)));
}

TEST_F(LoadOptionTest, DecodesEveryPart) {
  EXPECT_EQ(
      Lines(HexBytes(kBootOption), false),
      (std::vector<std::string>{"attributes: 0x00000001 ACTIVE CATEGORY_BOOT", "description: Boot",
                                "path 1: PciRoot(0x0)/Pci(0x8,0x1)/\\A.EFI", "optional data: 7800",
                                "optional data as text: x"}));
  // An efivarfs file as xxd -p shows it: 30 bytes a line.
  std::string Dump = text::BytesToHex(HexBytes("07 00 00 00 " + kBootOption));
  for (size_t Break = 60; Break < Dump.size(); Break += 61) {
    Dump.insert(Break, "\n");
  }
  pi::Expected<ByteVector> Pasted = devpath::ParseHexBytes(Dump + "\n");
  ASSERT_TRUE(Pasted.Ok());
  EXPECT_EQ(Lines(*Pasted, true),
            (std::vector<std::string>{
                "variable attributes: 0x00000007 NON_VOLATILE BOOTSERVICE_ACCESS RUNTIME_ACCESS",
                "attributes: 0x00000001 ACTIVE CATEGORY_BOOT", "description: Boot",
                "path 1: PciRoot(0x0)/Pci(0x8,0x1)/\\A.EFI", "optional data: 7800",
                "optional data as text: x"}));

  // Two paths in the list, the first of two instances; no optional data.
  LoadOption Option = {0x0000010B, u"D\u00E9j\u00E0", {}, {}};
  for (const std::u16string &Text : {u"PciRoot(0x0),PciRoot(0x1)", u"Pci(0x8,0x1)"}) {
    std::optional<ByteVector> Path = ConvertPath(Text);
    ASSERT_TRUE(Path.has_value());
    Option.FilePathList.insert(Option.FilePathList.end(), Path->begin(), Path->end());
  }
  pi::Expected<ByteVector> Bytes = devpath::EncodeLoadOption(Option);
  ASSERT_TRUE(Bytes.Ok());
  EXPECT_EQ(Lines(*Bytes, false),
            (std::vector<std::string>{
                "attributes: 0x0000010B ACTIVE FORCE_RECONNECT HIDDEN CATEGORY_APP",
                "description: D\xC3\xA9j\xC3\xA0", "path 1, instance 1: PciRoot(0x0)",
                "path 1, instance 2: PciRoot(0x1)", "path 2: Pci(0x8,0x1)"}));
}

TEST_F(LoadOptionTest, NamesAttributesAndShowsTextData) {
  struct DataCase {
    uint32_t Attributes;
    ByteVector Data;
    std::string AttributesLine;
    std::optional<std::string> Text;
  };
  const std::vector<DataCase> Cases = {
      {0x80000200, {}, "attributes: 0x80000200 CATEGORY 0x00000200 0x80000000", std::nullopt},
      {0, HexBytes("71 00 75 00 69 00 65 00 74 00 00 00"), "attributes: 0x00000000 CATEGORY_BOOT",
       "quiet"},
      // Binary data, 8-bit text, an odd length, a lone surrogate.
      {1, HexBytes("57 49 4E 44 4F 57 53 00 01 00"), "attributes: 0x00000001 ACTIVE CATEGORY_BOOT",
       std::nullopt},
      {1, HexBytes("61 62 63 64"), "attributes: 0x00000001 ACTIVE CATEGORY_BOOT", std::nullopt},
      {1, HexBytes("61 00 62"), "attributes: 0x00000001 ACTIVE CATEGORY_BOOT", std::nullopt},
      {1, HexBytes("00 D8 61 00"), "attributes: 0x00000001 ACTIVE CATEGORY_BOOT", std::nullopt},
  };
  for (const DataCase &Case : Cases) {
    LoadOption Option = BootOption();
    Option.Attributes = Case.Attributes;
    Option.OptionalData = Case.Data;
    pi::Expected<ByteVector> Bytes = devpath::EncodeLoadOption(Option);
    ASSERT_TRUE(Bytes.Ok());
    pi::Expected<devpath::LoadOptionText> Text = devpath::DecodeLoadOption(*Bytes, false);
    ASSERT_TRUE(Text.Ok());
    EXPECT_EQ(devpath::LoadOptionLines(*Text).front(), Case.AttributesLine);
    EXPECT_EQ(Text->OptionalDataHex, text::BytesToHex(Case.Data));
    EXPECT_EQ(Text->OptionalDataText, Case.Text) << HexText(Case.Data);
  }
}

TEST_F(LoadOptionTest, BadInputGivesTheOffset) {
  struct ErrorCase {
    std::string Bytes;
    bool Efivarfs;
    size_t Offset;
    std::string Message;
  };
  const std::vector<ErrorCase> Cases = {
      {"07 00", true, 2, "truncated: the efivarfs attributes need 4 bytes, 2 given"},
      {"01 00 00", false, 3,
       "truncated: a load option starts with 6 bytes of attributes and file path list length, 3 "
       "given at +0"},
      {"01 00 00 00 04 00 42 00 6F", false, 6,
       "the description at +6 has no terminating zero character before the end of the input"},
      {"07 00 00 00 01 00 00 00 04 00 42 00", true, 10,
       "the description at +10 has no terminating zero character before the end of the input"},
      {"01 00 00 00 00 00 00 00", false, 4,
       "the file path list length at +4 is 0: a load option names at least one device path"},
      {"01 00 00 00 10 00 00 00 7F FF 04 00", false, 4,
       "the file path list length at +4 says 16 bytes, but 4 follow the description at +8"},
      {"01 00 00 00 08 00 00 00 01 01 06 00 01 08 7F FF 04 00", false, 14,
       "the file path list length at +4 (8 bytes) disagrees with its paths: no end node: the file "
       "path list ends at +14 inside a node header (2 of 4 bytes)"},
      {"01 00 00 00 06 00 00 00 7F FF 04 00 01 01", false, 12,
       "the file path list length at +4 (6 bytes) disagrees with its paths: no end node: the file "
       "path list ends at +12 inside a node header (2 of 4 bytes)"},
      {"01 00 00 00 06 00 00 00 01 01 08 00 01 08 7F FF 04 00", false, 8,
       "the file path list length at +4 (6 bytes) disagrees with its paths: node at +8 has Length "
       "8, past the end of the file path list (6 bytes left)"},
  };
  for (const ErrorCase &Case : Cases) {
    SCOPED_TRACE(Case.Bytes);
    pi::Expected<devpath::LoadOptionText> Text =
        devpath::DecodeLoadOption(HexBytes(Case.Bytes), Case.Efivarfs);
    ASSERT_FALSE(Text.Ok());
    EXPECT_EQ(Text.Error().Offset, Case.Offset);
    EXPECT_EQ(Text.Error().Message, Case.Message);
  }
}

TEST_F(LoadOptionTest, EncoderRefusesWhatNoLoadOptionHolds) {
  LoadOption Option = BootOption();
  // The explicit length of 3 is needed: built from the pointer alone, the string would stop at the
  // embedded zero and hold just "a".
  Option.Description = std::u16string(u"a\0b", 3);
  EXPECT_EQ(devpath::EncodeLoadOption(Option).Error().Message,
            "the description holds a zero character, which would end it");
  // Restores a good description, so that the refusal below comes from the path list and not from
  // the step before.
  Option = BootOption();
  Option.FilePathList.clear();
  EXPECT_EQ(devpath::EncodeLoadOption(Option).Error().Message,
            "the file path list holds 0 bytes; a load option holds 1 to 65535");
  // A single Pci node without an end node. The +6 in the message counts from the start of the
  // list, since no record exists yet.
  Option.FilePathList = HexBytes("01 01 06 00 01 08");
  EXPECT_EQ(devpath::EncodeLoadOption(Option).Error().Message,
            "no end node: the file path list ends at +6");
  // One byte more than the UINT16 length field can express, whose largest value is 65535.
  Option.FilePathList.assign(65536, 0);
  EXPECT_FALSE(devpath::EncodeLoadOption(Option).Ok());
}

TEST_F(LoadOptionTest, RandomOptionsReadBackAsEncoded) {
  Random Rng(0x5EED0004);
  for (int Run = 0; Run < 500; Run++) {
    LoadOption Option;
    Option.Attributes = static_cast<uint32_t>(Rng());
    for (size_t Count = Rng() % 8; Count > 0; Count--) {
      Option.Description += static_cast<char16_t>(1 + Rng() % 0xFFFF);
    }
    for (size_t Count = 1 + Rng() % 3; Count > 0; Count--) {
      ByteVector Path = RandomPath(Rng);
      Option.FilePathList.insert(Option.FilePathList.end(), Path.begin(), Path.end());
    }
    for (size_t Count = Rng() % 12; Count > 0; Count--) {
      Option.OptionalData.push_back(static_cast<uint8_t>(Rng()));
    }
    bool Efivarfs = Rng() % 2 == 0;
    pi::Expected<ByteVector> Bytes = devpath::EncodeLoadOption(
        Option, Efivarfs ? std::optional<uint32_t>(static_cast<uint32_t>(Rng())) : std::nullopt);
    ASSERT_TRUE(Bytes.Ok()) << Bytes.Error().Message;
    pi::Expected<devpath::ReadLoadOption> Read = devpath::ReadLoadOptionBytes(*Bytes, Efivarfs);
    ASSERT_TRUE(Read.Ok()) << Read.Error().Message;
    EXPECT_EQ(Read->Option.Attributes, Option.Attributes);
    EXPECT_EQ(Read->Option.Description, Option.Description);
    EXPECT_EQ(Read->Option.FilePathList, Option.FilePathList);
    EXPECT_EQ(Read->Option.OptionalData, Option.OptionalData);
    EXPECT_TRUE(devpath::DecodeLoadOption(*Bytes, Efivarfs).Ok());
  }
}

TEST(HexInputTest, ReadsPastedHexadecimalText) {
  pi::Expected<ByteVector> Bytes = devpath::ParseHexBytes("0102 0a0B\n7f ff\r\n\t0400\n");
  ASSERT_TRUE(Bytes.Ok());
  EXPECT_EQ(*Bytes, HexBytes("01 02 0A 0B 7F FF 04 00"));
  EXPECT_EQ(text::BytesToHex(*Bytes), "01020A0B7FFF0400");
  EXPECT_TRUE(devpath::ParseHexBytes("")->empty());
  pi::Expected<ByteVector> Bad = devpath::ParseHexBytes("01 0g");
  ASSERT_FALSE(Bad.Ok());
  EXPECT_EQ(Bad.Error().Offset, 4u);
  EXPECT_EQ(Bad.Error().Message, "character 5 of the hexadecimal text is no hexadecimal digit");
  pi::Expected<ByteVector> Odd = devpath::ParseHexBytes("01 0");
  ASSERT_FALSE(Odd.Ok());
  EXPECT_EQ(Odd.Error().Offset, 3u);
  EXPECT_EQ(Odd.Error().Message,
            "the hexadecimal text has an odd number of digits: character 4 has no partner");
}

}  // namespace
