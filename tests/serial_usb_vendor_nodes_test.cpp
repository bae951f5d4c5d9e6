// Serial, console, vendor and USB-class messaging nodes, converted through the
// public node entry point. Expected bytes are worked out from the node
// layouts and GUIDs by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devpath_text/devpath_text.h"
#include "node_test.h"
#include "support/memory.h"
#include "test_bytes.h"

namespace {

// Checks the conversion of messaging device-path text into binary nodes by comparing each result,
// byte for byte, with hex written out by hand. Every test passes rows of text and expected bytes
// to ExpectNodes, and the rows share nothing but a common prefix string, so they can be added or
// reordered freely. In each expected string the first four bytes are the node header: type 03, a
// subtype, and the node's whole length as a little-endian 16-bit number. A changed row therefore
// needs its length bytes checked along with its data.
class SerialUsbVendorNodesTest : public NodeTest {};

TEST_F(SerialUsbVendorNodesTest, FixedVendorNodesCarryTheirGuidAndIgnoreParameters) {
  const struct {
    std::u16string Keyword;
    std::string Guid;
  } Rows[] = {
      {u"VenPcAnsi", "53 47 C1 E0 BE F9 D2 11 9A 0C 00 90 27 3F C1 4D"},
      {u"VenVt100", "65 60 A6 DF 19 B4 D3 11 9A 2D 00 90 27 3F C1 4D"},
      {u"VenVt100Plus", "0B C7 AE 7B E0 57 76 4C 8E 87 2F 9E 28 08 83 43"},
      {u"VenUtf8", "D6 A0 15 AD EC 8B CF 4A A0 73 D0 1D E7 7E 2D 88"},
      {u"DebugPort", "D2 E8 A4 EB 58 38 EC 41 A2 81 26 47 BA 96 60 D0"},
  };
  for (const auto &Row : Rows) {
    // Length 0x14 is 20: the 4-byte header plus the 16-byte GUID. No data follows, so the three
    // spellings below must give the same node.
    const std::string Expected = "03 0A 14 00 " + Row.Guid;
    ExpectNodes({{Row.Keyword + u"()", Expected},
                 {Row.Keyword + u"(1,2)", Expected},
                 {Row.Keyword + u"(XonXoff)", Expected}});
  }
}

TEST_F(SerialUsbVendorNodesTest, UartFlowControlTakesOnlyTheExactWords) {
  // Length 0x18 is 24: header, 16-byte GUID and a 4-byte flow control value. In the rows below the
  // word picks the value, 1 for Hardware and 2 for XonXoff. Other text gives 0, even the number 2
  // or a word with a trailing blank, and a second parameter is dropped.
  const std::string Header = "03 0A 18 00 9D 9A 49 37 2F 54 89 4C A0 26 35 DA 14 20 94 E4 ";
  ExpectNodes({
      {u"UartFlowCtrl(XonXoff)", Header + "02 00 00 00"},
      {u"UartFlowCtrl(Hardware)", Header + "01 00 00 00"},
      {u"UartFlowCtrl(Hardware,XonXoff)", Header + "01 00 00 00"},
      {u"UartFlowCtrl(xonxoff)", Header + "00 00 00 00"},
      {u"UartFlowCtrl(XonXoff )", Header + "00 00 00 00"},
      {u"UartFlowCtrl(None)", Header + "00 00 00 00"},
      {u"UartFlowCtrl(2)", Header + "00 00 00 00"},
      {u"UartFlowCtrl()", Header + "00 00 00 00"},
  });
}

TEST_F(SerialUsbVendorNodesTest, UartFields) {
  // Header and reserved field, then baud rate (8), data bits, parity, stop bits.
  const std::string Head = "03 0E 13 00 00 00 00 00 ";
  // DEFAULT gives 115200 baud (0x1C200, stored as 00 C2 01 00 and four zero bytes) and 8 data
  // bits, while an empty parameter gives 0. In the DEFAULTX row the stop bits "2 " are not the
  // exact text "2", which would give code 3, so they are read as the number 2.
  ExpectNodes({
      {u"Uart(DEFAULT,DEFAULT,D,D)", Head + "00 C2 01 00 00 00 00 00 08 00 00"},
      {u"Uart(0x1C200,7,E,1.5)", Head + "00 C2 01 00 00 00 00 00 07 02 02"},
      {u"Uart(9600,8,O,1)", Head + "80 25 00 00 00 00 00 00 08 03 01"},
      {u"Uart(0x123456789ABCDEF0,5,M,2)", Head + "F0 DE BC 9A 78 56 34 12 05 04 03"},
      {u"Uart(1,6,S,1)", Head + "01 00 00 00 00 00 00 00 06 05 01"},
      // Empty parameters are not "DEFAULT".
      {u"Uart()", Head + "00 00 00 00 00 00 00 00 00 00 00"},
      {u"Uart(,,,)", Head + "00 00 00 00 00 00 00 00 00 00 00"},
      // "DEFAULT" counts only as the whole parameter, in upper case.
      {u"Uart(default,Default,N,1)", Head + "00 00 00 00 00 00 00 00 00 01 01"},
      {u"Uart(DEFAULTX,DEFAULT ,N,2 )", Head + "00 00 00 00 00 00 00 00 00 01 02"},
      // Data bits are cut to 8 bits.
      {u"Uart(1,0x1FF,N,1)", Head + "01 00 00 00 00 00 00 00 FF 01 01"},
  });
}

TEST_F(SerialUsbVendorNodesTest, UartParityIsDecidedByTheFirstCharacter) {
  // The prefix ends after the data bits, so each row adds only the parity and stop-bit bytes. A
  // leading capital decides alone: "Never" counts as N and gives 1. A lower-case "e" or a leading
  // blank matches no letter, and the number read from it is 0.
  const std::string Head = "03 0E 13 00 00 00 00 00 00 C2 01 00 00 00 00 00 08 ";
  ExpectNodes({
      {u"Uart(115200,8,Even,2)", Head + "02 03"},
      {u"Uart(115200,8,Never,1)", Head + "01 01"},
      {u"Uart(115200,8,Default,1)", Head + "00 01"},
      // No letter: the whole parameter is a number.
      {u"Uart(115200,8,e,1)", Head + "00 01"},
      {u"Uart(115200,8,3,1)", Head + "03 01"},
      {u"Uart(115200,8,0x105,1)", Head + "05 01"},
      {u"Uart(115200,8, N,1)", Head + "00 01"},
  });
}

TEST_F(SerialUsbVendorNodesTest, UartStopBitsCompareTheWholeParameter) {
  // The prefix runs through parity, leaving one byte for the stop bits. Exact "1.5" gives code 2,
  // but "1.50" falls back to a number that ends at the dot and gives 1. Likewise "2" gives code 3,
  // while 7 is stored as it is and 0x104 is cut to 04.
  const std::string Head = "03 0E 13 00 00 00 00 00 00 C2 01 00 00 00 00 00 08 01 ";
  ExpectNodes({
      {u"Uart(115200,8,N,D)", Head + "00"},
      {u"Uart(115200,8,N,1)", Head + "01"},
      {u"Uart(115200,8,N,1.5)", Head + "02"},
      {u"Uart(115200,8,N,2)", Head + "03"},
      {u"Uart(115200,8,N,1.50)", Head + "01"},
      {u"Uart(115200,8,N,DEFAULT)", Head + "00"},
      {u"Uart(115200,8,N,d)", Head + "00"},
      {u"Uart(115200,8,N,7)", Head + "07"},
      {u"Uart(115200,8,N,0x104)", Head + "04"},
      {u"Uart(115200,8,N,)", Head + "00"},
  });
}

TEST_F(SerialUsbVendorNodesTest, UsbClassWildcardsForEmptyParameters) {
  // Length 0x0B is 11: header, two 16-bit IDs and three single bytes. Missing and empty parameters
  // both become all ones, FFFF or FF. An ID of 0x1FFFF is cut to FFFF too, so it ends up with the
  // same bytes as a wildcard.
  ExpectNodes({
      {u"UsbClass()", "03 0F 0B 00 FF FF FF FF FF FF FF"},
      {u"UsbClass(,,,,)", "03 0F 0B 00 FF FF FF FF FF FF FF"},
      {u"UsbClass(0x46D,0xC52B,3,1,2)", "03 0F 0B 00 6D 04 2B C5 03 01 02"},
      {u"UsbClass(0x46D,,3)", "03 0F 0B 00 6D 04 FF FF 03 FF FF"},
      // A blank is not empty: it reads as the number 0.
      {u"UsbClass( , , , , )", "03 0F 0B 00 00 00 00 00 00 00 00"},
      {u"UsbClass(0,0,0,0,0)", "03 0F 0B 00 00 00 00 00 00 00 00"},
      // Cut to the field widths.
      {u"UsbClass(0x12345,0x1FFFF,0x1FE,0x101,300)", "03 0F 0B 00 45 23 FF FF FE 01 2C"},
      {u"UsbHID(0x46D,,1,2)", "03 0F 0B 00 6D 04 FF FF 03 01 02"},
      {u"UsbAudio(1,2,0x1FF)", "03 0F 0B 00 01 00 02 00 01 FF FF"},
      {u"UsbDeviceFirmwareUpdate(1,2,3)", "03 0F 0B 00 01 00 02 00 FE 01 03"},
      {u"UsbIrdaBridge()", "03 0F 0B 00 FF FF FF FF FE 02 FF"},
  });
}

TEST_F(SerialUsbVendorNodesTest, EveryFixedClassKeywordTakesItsParametersInOrder) {
  // Keywords with a fixed class read vendor, product, subclass, protocol;
  // those with a fixed subclass too read vendor, product, protocol.
  const struct {
    std::u16string Keyword;
    // Holds the class byte alone in this first table, as the subclass comes from the text. In the
    // second table it holds both bytes.
    std::string ClassAndSubClass;
  } FromTextSubClass[] = {
      {u"UsbAudio", "01"}, {u"UsbCDCControl", "02"}, {u"UsbHID", "03"},
      {u"UsbImage", "06"}, {u"UsbPrinter", "07"},    {u"UsbMassStorage", "08"},
      {u"UsbHub", "09"},   {u"UsbCDCData", "0A"},    {u"UsbSmartCard", "0B"},
      {u"UsbVideo", "0E"}, {u"UsbDiagnostic", "DC"}, {u"UsbWireless", "E0"},
  };
  for (const auto &Row : FromTextSubClass) {
    // The numbers all differ, so a swapped field would show: 1 and 2 fill the IDs, 3 the subclass
    // and 4 the protocol. The 5 is surplus and must leave no trace.
    ExpectNodes({{Row.Keyword + u"(1,2,3,4,5)",
                  "03 0F 0B 00 01 00 02 00 " + Row.ClassAndSubClass + " 03 04"}});
  }
  const struct {
    std::u16string Keyword;
    std::string ClassAndSubClass;
  } FixedSubClass[] = {
      {u"UsbDeviceFirmwareUpdate", "FE 01"},
      {u"UsbIrdaBridge", "FE 02"},
      {u"UsbTestAndMeasurement", "FE 03"},
  };
  for (const auto &Row : FixedSubClass) {
    // With the subclass fixed, the third parameter moves on to the protocol and the 4 is ignored.
    ExpectNodes(
        {{Row.Keyword + u"(1,2,3,4)", "03 0F 0B 00 01 00 02 00 " + Row.ClassAndSubClass + " 03"}});
  }
}

TEST_F(SerialUsbVendorNodesTest, UsbWwidSerialNumberAndQuotes) {
  // The text gives vendor, product, interface, but the node stores the interface first:
  // (0x46D,2,1,AB) becomes 01 00, 6D 04, 02 00. The serial number follows without a terminating
  // null, so the length is 10 plus 2 for each UTF-16 unit, 0x0E for "AB". A lone quote is kept,
  // because one character cannot be both the opening and the closing quote.
  ExpectNodes({
      {u"UsbWwid(0x46D,2,1,AB)", "03 10 0E 00 01 00 6D 04 02 00 41 00 42 00"},
      {u"UsbWwid(0x46D,2,1,\"AB\")", "03 10 0E 00 01 00 6D 04 02 00 41 00 42 00"},
      {u"UsbWwid(1,2,3,\"\")", "03 10 0A 00 03 00 01 00 02 00"},
      {u"UsbWwid(1,2,3,\")", "03 10 0C 00 03 00 01 00 02 00 22 00"},
      // Only a quote at both ends is dropped.
      {u"UsbWwid(1,2,3,\"AB)", "03 10 10 00 03 00 01 00 02 00 22 00 41 00 42 00"},
      {u"UsbWwid(1,2,3,AB\")", "03 10 10 00 03 00 01 00 02 00 41 00 42 00 22 00"},
      {u"UsbWwid(1,2,3,\"\"\")", "03 10 0C 00 03 00 01 00 02 00 22 00"},
      // A comma ends the parameter, quotes or not.
      {u"UsbWwid(1,2,3,\"A,B\")", "03 10 0E 00 03 00 01 00 02 00 22 00 41 00"},
      // Blanks belong to the serial number; characters stay UTF-16.
      {u"UsbWwid(1,2,3, \u00E9\u4E2D)", "03 10 10 00 03 00 01 00 02 00 20 00 E9 00 2D 4E"},
      // No wildcards here: empty IDs are 0.
      {u"UsbWwid(,,,X)", "03 10 0C 00 00 00 00 00 00 00 58 00"},
      {u"UsbWwid(1,2,3)", "03 10 0A 00 03 00 01 00 02 00"},
      {u"UsbWwid(0x12345,0x10002,0x10003,X)", "03 10 0C 00 03 00 45 23 02 00 58 00"},
  });
}

TEST_F(SerialUsbVendorNodesTest, UnitAndVendorMessaging) {
  // Unit keeps the low byte only, so 300 (0x12C) becomes 2C. VenMsg stores the first three GUID
  // fields little-endian and the rest in text order, then appends the hex data: 20 + 2 bytes give
  // length 0x16. Text that is no GUID still yields a node, with a GUID of zeros.
  ExpectNodes({
      {u"Unit(300)", "03 11 05 00 2C"},
      {u"Unit(0x7)", "03 11 05 00 07"},
      {u"Unit()", "03 11 05 00 00"},
      {u"VenMsg(12345678-9ABC-DEF0-1122-334455667788,0102)",
       "03 0A 16 00 78 56 34 12 BC 9A F0 DE 11 22 33 44 55 66 77 88 01 02"},
      {u"VenMsg(not-a-guid)", "03 0A 14 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"},
  });
}

}  // namespace
