// The host text codec. Every expected byte and code unit below is worked
// out by hand from the UTF-8 and UTF-16 encoding rules: the boundaries of
// each sequence length, the surrogate range and the last code point.
#include "host/text/text_codec.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace pi {

void PrintTo(const Error &Error, std::ostream *Stream) {
  *Stream << Error.Offset << ": " << Error.Message;
}

}  // namespace pi

namespace {

using text::Fault;

// Shows code units as hex, since a lone surrogate has no character to print. A unit takes four
// digits, so with the blank and the terminator 6 of the 8 bytes are used; the pair for U+1F600
// reads "D83D DE00 ".
std::string Units(const std::u16string &Text) {
  std::string Shown;
  for (char16_t Unit : Text) {
    char Buffer[8];
    std::snprintf(Buffer, sizeof Buffer, "%04X ", static_cast<unsigned>(Unit));
    Shown += Buffer;
  }
  return Shown;
}

// Each row holds in both directions.
struct Pair {
  const char *What;
  std::string Utf8;
  std::u16string Utf16;
};

const Pair kPairs[] = {
    {"empty", "", u""},
    {"ASCII", "Pci(0x8,0x1)", u"Pci(0x8,0x1)"},
    {"U+0001, the smallest accepted", "\x01", {0x0001}},
    {"U+007F, the largest one-byte", "\x7F", {0x007F}},
    {"U+0080, the smallest two-byte", "\xC2\x80", {0x0080}},
    {"U+00E9", "\xC3\xA9", {0x00E9}},
    {"U+07FF, the largest two-byte", "\xDF\xBF", {0x07FF}},
    {"U+0800, the smallest three-byte", "\xE0\xA0\x80", {0x0800}},
    {"U+D7FF, below the surrogates", "\xED\x9F\xBF", {0xD7FF}},
    {"U+E000, above the surrogates", "\xEE\x80\x80", {0xE000}},
    {"U+FFFD", "\xEF\xBF\xBD", {0xFFFD}},
    {"U+FFFF, the largest three-byte", "\xEF\xBF\xBF", {0xFFFF}},
    {"U+10000, the smallest four-byte", "\xF0\x90\x80\x80", {0xD800, 0xDC00}},
    {"U+1F600", "\xF0\x9F\x98\x80", {0xD83D, 0xDE00}},
    {"U+10FFFF, the last code point", "\xF4\x8F\xBF\xBF", {0xDBFF, 0xDFFF}},
    {"one of each length",
     "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80",
     {0x0061, 0x00E9, 0x4E2D, 0xD83D, 0xDE00}},
    {"mixed lengths",
     "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z",
     {0x0061, 0x00E9, 0x20AC, 0xD83D, 0xDE00, 0x007A}},
    {"runs of ASCII between longer characters",
     "Pci(\xC3\xA9,1)/ab\xE2\x82\xAC"
     "cd",
     {u'P', u'c', u'i', u'(', 0x00E9, u',', u'1', u')', u'/', u'a', u'b', 0x20AC, u'c', u'd'}},
};

TEST(TextCodec, WellFormedTextConvertsBothWays) {
  for (const Pair &Row : kPairs) {
    pi::Expected<std::u16string> Wide = text::Utf8ToUtf16(Row.Utf8);
    ASSERT_TRUE(Wide.Ok()) << Row.What << ": " << Wide.Error().Message;
    EXPECT_EQ(*Wide, Row.Utf16) << Row.What << ": " << Units(*Wide);
    pi::Expected<std::string> Narrow = text::Utf16ToUtf8(Row.Utf16);
    ASSERT_TRUE(Narrow.Ok()) << Row.What << ": " << Narrow.Error().Message;
    EXPECT_EQ(*Narrow, Row.Utf8) << Row.What;
  }
}

struct BadUtf8 {
  const char *What;
  std::string Bytes;
  pi::Error Error;
};

const BadUtf8 kBadUtf8[] = {
    {"a lone continuation byte", "\x80", {0, "invalid UTF-8 lead byte at byte 1"}},
    {"a continuation byte after a letter", "a\x80", {1, "invalid UTF-8 lead byte at byte 2"}},
    {"the last continuation byte value", "ab\xBF", {2, "invalid UTF-8 lead byte at byte 3"}},
    {"a five-byte lead", "\xF8\x88\x80\x80\x80", {0, "invalid UTF-8 lead byte at byte 1"}},
    {"FE", "\xFE", {0, "invalid UTF-8 lead byte at byte 1"}},
    {"FF alone", "\xFF", {0, "invalid UTF-8 lead byte at byte 1"}},
    {"FF", "x\xFF", {1, "invalid UTF-8 lead byte at byte 2"}},
    {"a lone two-byte lead", "\xC3", {0, "truncated UTF-8 sequence at byte 1"}},
    {"two-byte cut after its lead", "ab\xC3", {2, "truncated UTF-8 sequence at byte 3"}},
    {"three-byte cut after two", "\xE2\x82", {0, "truncated UTF-8 sequence at byte 1"}},
    {"four-byte cut after three", "Pci\xF0\x9F\x98", {3, "truncated UTF-8 sequence at byte 4"}},
    {"a cut lead even when the next byte is no continuation",
     "\xE2\x28",
     {0, "truncated UTF-8 sequence at byte 1"}},
    {"continuation byte missing", "bad\xC3\x28", {3, "invalid UTF-8 sequence at byte 4"}},
    {"second continuation byte missing", "\xE2\x82\x28", {0, "invalid UTF-8 sequence at byte 1"}},
    {"overlong NUL", "Quenlar\xC0\x80x", {7, "invalid UTF-8 sequence at byte 8"}},
    {"overlong NUL alone", "\xC0\x80", {0, "invalid UTF-8 sequence at byte 1"}},
    {"overlong '/'", "\xC0\xAF", {0, "invalid UTF-8 sequence at byte 1"}},
    {"overlong U+007F", "\xC1\xBF", {0, "invalid UTF-8 sequence at byte 1"}},
    {"overlong U+07FF", "\xE0\x9F\xBF", {0, "invalid UTF-8 sequence at byte 1"}},
    {"overlong U+FFFF", "\xF0\x8F\xBF\xBF", {0, "invalid UTF-8 sequence at byte 1"}},
    {"encoded U+D800", "\xED\xA0\x80", {0, "invalid UTF-8 sequence at byte 1"}},
    {"encoded U+DFFF", "a\xED\xBF\xBF", {1, "invalid UTF-8 sequence at byte 2"}},
    {"U+110000", "\xF4\x90\x80\x80", {0, "invalid UTF-8 sequence at byte 1"}},
    {"U+1FFFFF", "\xF7\xBF\xBF\xBF", {0, "invalid UTF-8 sequence at byte 1"}},
    {"NUL", std::string("a\0b", 3), {1, "NUL character at byte 2"}},
    {"NUL after a run of ASCII", std::string("Pci(1,2)\0x", 10), {8, "NUL character at byte 9"}},
    {"FF after a run of ASCII", "PciRoot(0x0)\xFF", {12, "invalid UTF-8 lead byte at byte 13"}},
    {"the first of two faults", std::string("\xC3\xA9\0\xFF", 4), {2, "NUL character at byte 3"}},
};

TEST(TextCodec, IllFormedUtf8NamesWhereItBreaks) {
  for (const BadUtf8 &Row : kBadUtf8) {
    pi::Expected<std::u16string> Wide = text::Utf8ToUtf16(Row.Bytes);
    ASSERT_FALSE(Wide.Ok()) << Row.What << ": " << Units(*Wide);
    EXPECT_EQ(Wide.Error(), Row.Error) << Row.What;
  }
}

// Error names the first unpaired unit; Lossy is the UTF-8 with U+FFFD
// (EF BF BD) for each unpaired unit.
struct BadUtf16 {
  const char *What;
  std::u16string Units;
  pi::Error Error;
  std::string Lossy;
};

const BadUtf16 kBadUtf16[] = {
    {"a lone high surrogate",
     {0xD800},
     {0, "unpaired UTF-16 surrogate at code unit 1"},
     "\xEF\xBF\xBD"},
    {"a high surrogate at the end",
     {0x0041, 0xDBFF},
     {1, "unpaired UTF-16 surrogate at code unit 2"},
     "A\xEF\xBF\xBD"},
    {"a lone low surrogate",
     {0x0041, 0xDC00, 0x0042},
     {1, "unpaired UTF-16 surrogate at code unit 2"},
     "A\xEF\xBF\xBD"
     "B"},
    {"a high surrogate before a letter",
     {0xD83D, 0x0041},
     {0, "unpaired UTF-16 surrogate at code unit 1"},
     "\xEF\xBF\xBD"
     "A"},
    {"a high surrogate before another",
     {0xD83D, 0xD83D, 0xDE00},
     {0, "unpaired UTF-16 surrogate at code unit 1"},
     "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
    {"low before high",
     {0xDFFF, 0xDBFF},
     {0, "unpaired UTF-16 surrogate at code unit 1"},
     "\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"two lone lows around a letter",
     {0xDC00, 0x007A, 0xDFFF},
     {0, "unpaired UTF-16 surrogate at code unit 1"},
     "\xEF\xBF\xBDz\xEF\xBF\xBD"},
};

TEST(TextCodec, UnpairedSurrogatesDoNotBecomeUtf8) {
  for (const BadUtf16 &Row : kBadUtf16) {
    pi::Expected<std::string> Narrow = text::Utf16ToUtf8(Row.Units);
    ASSERT_FALSE(Narrow.Ok()) << Row.What;
    EXPECT_EQ(Narrow.Error(), Row.Error) << Row.What;
  }
}

TEST(TextCodec, LossyUtf8ReplacesOnlyUnpairedSurrogates) {
  // On well-formed text the lossy conversion must give the same bytes as the strict one.
  for (const Pair &Row : kPairs) {
    EXPECT_FALSE(text::HasUnpairedSurrogate(Row.Utf16)) << Row.What;
    EXPECT_EQ(text::Utf16ToUtf8Lossy(Row.Utf16), Row.Utf8) << Row.What;
  }
  for (const BadUtf16 &Row : kBadUtf16) {
    EXPECT_TRUE(text::HasUnpairedSurrogate(Row.Units)) << Row.What;
    EXPECT_EQ(text::Utf16ToUtf8Lossy(Row.Units), Row.Lossy) << Row.What;
  }
}

// Bytes are joined low byte first, so 34 12 becomes 0x1234. Surrogates are not checked and an odd
// last byte is dropped without an error, so a caller that needs well-formed text has to test for
// that separately.
TEST(TextCodec, CodeUnitsFromLittleEndianBytes) {
  struct Case {
    const char *What;
    std::vector<uint8_t> Bytes;
    std::u16string Units;
  };
  const Case Cases[] = {
      {"nothing", {}, u""},
      {"one byte, dropped", {0x41}, u""},
      {"ASCII", {0x50, 0x00, 0x63, 0x00}, u"Pc"},
      {"low byte first", {0x34, 0x12, 0xCD, 0xAB}, {0x1234, 0xABCD}},
      {"an odd last byte dropped", {0xE9, 0x00, 0x7A}, {0x00E9}},
      {"a pair stays two units", {0x3D, 0xD8, 0x00, 0xDE}, {0xD83D, 0xDE00}},
      {"a lone surrogate kept", {0x00, 0xDC, 0xFF, 0xFF}, {0xDC00, 0xFFFF}},
  };
  for (const Case &Entry : Cases) {
    EXPECT_EQ(text::Utf16FromLittleEndian(Entry.Bytes), Entry.Units)
        << Entry.What << ": " << Units(text::Utf16FromLittleEndian(Entry.Bytes));
  }
}

// ASCII values equal their code points, so each byte becomes one unit with a zero upper half: 0x7F
// becomes 0x007F.
TEST(TextCodec, AsciiWidensUnitForByte) {
  struct Case {
    std::string Ascii;
    std::u16string Units;
  };
  const Case Cases[] = {
      {"", u""},
      {"Pci(0x8,0x1)", {0x50, 0x63, 0x69, 0x28, 0x30, 0x78, 0x38, 0x2C, 0x30, 0x78, 0x31, 0x29}},
      {"\x01 \x7F", {0x0001, 0x0020, 0x007F}},
  };
  for (const Case &Entry : Cases) {
    EXPECT_EQ(text::WidenAscii(Entry.Ascii), Entry.Units) << Entry.Ascii;
  }
}

// Every scalar value survives UTF-16 to UTF-8 and back, with the length the
// rules give its range.
TEST(TextCodec, EveryCodePointRoundTrips) {
  for (char32_t Code = 1; Code <= 0x10FFFF; Code++) {
    if (Code >= 0xD800 && Code <= 0xDFFF) {
      continue;
    }
    std::u16string Wide;
    if (Code < 0x10000) {
      Wide = {static_cast<char16_t>(Code)};
    } else {
      Wide = {static_cast<char16_t>(0xD800 + ((Code - 0x10000) >> 10)),
              static_cast<char16_t>(0xDC00 + ((Code - 0x10000) & 0x3FF))};
    }
    pi::Expected<std::string> Narrow = text::Utf16ToUtf8(Wide);
    ASSERT_TRUE(Narrow.Ok()) << std::hex << static_cast<uint32_t>(Code);
    const size_t Length = Code < 0x80 ? 1 : Code < 0x800 ? 2 : Code < 0x10000 ? 3 : 4;
    ASSERT_EQ(Narrow->size(), Length) << std::hex << static_cast<uint32_t>(Code);
    pi::Expected<std::u16string> Back = text::Utf8ToUtf16(*Narrow);
    ASSERT_TRUE(Back.Ok()) << std::hex << static_cast<uint32_t>(Code);
    ASSERT_EQ(*Back, Wide) << std::hex << static_cast<uint32_t>(Code);
  }
}

TEST(TextCodec, HexTextToBytes) {
  struct Case {
    std::string Hex;
    std::string Separators;
    std::vector<uint8_t> Bytes;
  };
  const Case Cases[] = {
      {"", "", {}},
      {"00", "", {0x00}},
      {"0123456789ABCDEF", "", {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}},
      {"abcdef", "", {0xAB, 0xCD, 0xEF}},
      {"7fFf0400", "", {0x7F, 0xFF, 0x04, 0x00}},
      {"02 01 0C 00", " ", {0x02, 0x01, 0x0C, 0x00}},
      {" 02,01\n\n0C, ", " ,\n", {0x02, 0x01, 0x0C}},
      {"  ", " ", {}},
  };
  for (const Case &Entry : Cases) {
    pi::Expected<std::vector<uint8_t>> Bytes = text::HexToBytes(Entry.Hex, Entry.Separators);
    ASSERT_TRUE(Bytes.Ok()) << Entry.Hex << ": " << Bytes.Error().Message;
    EXPECT_EQ(*Bytes, Entry.Bytes) << Entry.Hex;
  }
}

TEST(TextCodec, IllFormedHexNamesWhereItBreaks) {
  struct Case {
    std::string Hex;
    std::string Separators;
    pi::Error Error;
  };
  const Case Cases[] = {
      {"0G", "", {1, "not a hex digit at character 2"}},
      {"0x12", "", {1, "not a hex digit at character 2"}},
      {"-1", "", {0, "not a hex digit at character 1"}},
      {"02 01", "", {2, "not a hex digit at character 3"}},
      {"0 2", " ", {1, "not a hex digit at character 2"}},
      {"02,0,1", ",", {4, "not a hex digit at character 5"}},
      {"A", "", {0, "a byte with one hex digit at character 1"}},
      {"ABC", "", {2, "a byte with one hex digit at character 3"}},
      {"AB C", " ", {3, "a byte with one hex digit at character 4"}},
      {"AB C ", " ", {4, "not a hex digit at character 5"}},
  };
  for (const Case &Entry : Cases) {
    pi::Expected<std::vector<uint8_t>> Bytes = text::HexToBytes(Entry.Hex, Entry.Separators);
    ASSERT_FALSE(Bytes.Ok()) << Entry.Hex;
    EXPECT_EQ(Bytes.Error(), Entry.Error) << Entry.Hex << ": " << Bytes.Error().Message;
  }
}

// The separator goes between bytes only, so neither end carries one, and it may be longer than one
// character. Each byte gives two digits, so 0x0A keeps its leading zero.
TEST(TextCodec, BytesToUppercaseHex) {
  const std::vector<uint8_t> Digits = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  EXPECT_EQ(text::BytesToHex(Digits), "0123456789ABCDEF");
  EXPECT_EQ(text::BytesToHex(Digits, " "), "01 23 45 67 89 AB CD EF");
  EXPECT_EQ(text::BytesToHex(std::vector<uint8_t>{0x00, 0xFF}, ", "), "00, FF");
  EXPECT_EQ(text::BytesToHex(std::vector<uint8_t>{0x0A}, " "), "0A");
  EXPECT_EQ(text::BytesToHex({}), "");
}

TEST(TextCodec, ErrorsReadAsSentencesCountingFromOne) {
  struct Case {
    Fault Kind;
    size_t Position;
    pi::Error Error;
  };
  const Case Cases[] = {
      {Fault::InvalidLeadByte, 0, {0, "invalid UTF-8 lead byte at byte 1"}},
      {Fault::TruncatedSequence, 8, {8, "truncated UTF-8 sequence at byte 9"}},
      {Fault::InvalidSequence, 3, {3, "invalid UTF-8 sequence at byte 4"}},
      {Fault::NulCharacter, 1, {1, "NUL character at byte 2"}},
      {Fault::UnpairedSurrogate, 0, {0, "unpaired UTF-16 surrogate at code unit 1"}},
      {Fault::NotHexDigit, 2, {2, "not a hex digit at character 3"}},
      {Fault::CutHexByte, 4, {4, "a byte with one hex digit at character 5"}},
  };
  for (const Case &Entry : Cases) {
    EXPECT_EQ(text::FaultAt(Entry.Kind, Entry.Position), Entry.Error);
  }
}

}  // namespace
