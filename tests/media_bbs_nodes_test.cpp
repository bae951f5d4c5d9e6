// Media and BIOS boot nodes, converted through the public node entry point.
// Expected bytes are worked out from the node layouts and GUIDs by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devpath_text/devpath_text.h"
#include "node_test.h"
#include "support/memory.h"
#include "test_bytes.h"

namespace {

// {12345678-9ABC-DEF0-1122-334455667788} in text and in EFI_GUID byte order.
const std::u16string kGuidText = u"12345678-9ABC-DEF0-1122-334455667788";
const std::string kGuidBytes = "78 56 34 12 BC 9A F0 DE 11 22 33 44 55 66 77 88";
const std::string kZeroGuid = "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00";

class MediaBbsNodesTest : public NodeTest {};

TEST_F(MediaBbsNodesTest, HardDriveSignatureKinds) {
  // Header, partition number, start, size; then signature, format, type.
  const std::string Head =
      "04 01 2A 00 01 00 00 00 00 08 00 00 00 00 00 00 00 10 00 00 00 00 00 00 ";
  ExpectNodes({
      {u"HD(1,MBR,0xABCDEF,0x800,0x1000)",
       Head + "EF CD AB 00 00 00 00 00 00 00 00 00 00 00 00 00 01 01"},
      // Only the low 32 bits of an MBR signature are kept.
      {u"HD(1,MBR,0x1122334455,0x800,0x1000)",
       Head + "55 44 33 22 00 00 00 00 00 00 00 00 00 00 00 00 01 01"},
      {u"HD(1,GPT," + kGuidText + u",0x800,0x1000)", Head + kGuidBytes + " 02 02"},
      {u"HD(1,GPT,0xABCDEF,0x800,0x1000)", Head + kZeroGuid + " 02 02"},
      // Any other kind is a signature type number; the signature is not read.
      {u"HD(1,mbr,0x1,0x800,0x1000)", Head + kZeroGuid + " 00 00"},
      {u"HD(1,0,,0x800,0x1000)", Head + kZeroGuid + " 00 00"},
      {u"HD(1,MBR ,0x1,0x800,0x1000)", Head + kZeroGuid + " 00 00"},
      {u"HD(1,0x105," + kGuidText + u",0x800,0x1000)", Head + kZeroGuid + " 00 05"},
  });
}

TEST_F(MediaBbsNodesTest, HardDriveNumericFields) {
  ExpectNodes({
      {u"HD(0x123456789,MBR,1,0xFFFFFFFFFFFFFFFF,18446744073709551616)",
       "04 01 2A 00 89 67 45 23 FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF "
       "01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 01"},
      {u"HD()", "04 01 2A 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 " +
                    kZeroGuid + " 00 00"},
  });
}

TEST_F(MediaBbsNodesTest, CdromAndOffsetRange) {
  ExpectNodes({
      {u"CDROM(0,0x800,0x1000)",
       "04 02 18 00 00 00 00 00 00 08 00 00 00 00 00 00 00 10 00 00 00 00 00 00"},
      {u"CDROM(0x1FFFFFFFF,1,2)",
       "04 02 18 00 FF FF FF FF 01 00 00 00 00 00 00 00 02 00 00 00 00 00 00 00"},
      {u"Offset(0x10,0x1F)",
       "04 08 18 00 00 00 00 00 10 00 00 00 00 00 00 00 1F 00 00 00 00 00 00 00"},
      {u"Offset(0x0123456789ABCDEF)",
       "04 08 18 00 00 00 00 00 EF CD AB 89 67 45 23 01 00 00 00 00 00 00 00 00"},
  });
}

TEST_F(MediaBbsNodesTest, GuidNodes) {
  ExpectNodes({
      {u"Media()", "04 05 14 00 " + kZeroGuid},
      {u"FvFile()", "04 06 14 00 " + kZeroGuid},
      {u"Fv()", "04 07 14 00 " + kZeroGuid},
      {u"Media(" + kGuidText + u")", "04 05 14 00 " + kGuidBytes},
      {u"FvFile(" + kGuidText + u",junk)", "04 06 14 00 " + kGuidBytes},
      {u"Fv(" + kGuidText + u")", "04 07 14 00 " + kGuidBytes},
      {u"Fv(12345678-9ABC-DEF0-1122-33445566778)", "04 07 14 00 " + kZeroGuid},
      {u"VenMedia(" + kGuidText + u",0102)", "04 03 16 00 " + kGuidBytes + " 01 02"},
  });
}

TEST_F(MediaBbsNodesTest, RamDiskTypes) {
  // Header, starting address 0x1000, ending address 0x1FFF.
  const std::string Head = "04 09 26 00 00 10 00 00 00 00 00 00 FF 1F 00 00 00 00 00 00 ";
  const std::string VirtualDisk = "5A 53 AB 77 FC 45 4B 62 55 60 F7 B2 81 D1 F9 6E";
  ExpectNodes({
      {u"VirtualDisk(0x1000,0x1FFF,0)", Head + VirtualDisk + " 00 00"},
      {u"VirtualCD(0x1000,0x1FFF,1)",
       Head + "30 BD 5A 3D 75 41 CE 87 6D 64 D2 AD E5 23 C4 BB 01 00"},
      {u"PersistentVirtualDisk(0x1000,0x1FFF,2)",
       Head + "C9 02 EA 5C 07 4D D3 69 26 9F 44 96 FB E0 96 F9 02 00"},
      {u"PersistentVirtualCD(0x1000,0x1FFF,0x12345)",
       Head + "88 81 01 08 CD 42 48 BB 10 0F 53 87 D5 3D ED 3D 45 23"},
      {u"RamDisk(0x1000,0x1FFF,0,77AB535A-45FC-624B-5560-F7B281D1F96E)",
       Head + VirtualDisk + " 00 00"},
      {u"RamDisk(0x1000,0x1FFF,3,not-a-guid)", Head + kZeroGuid + " 03 00"},
      {u"RamDisk(0x1000,0x1FFF,3)", Head + kZeroGuid + " 03 00"},
      // A fixed-type keyword reads no GUID parameter.
      {u"VirtualDisk(0x1000,0x1FFF,0," + kGuidText + u")", Head + VirtualDisk + " 00 00"},
  });
}

TEST_F(MediaBbsNodesTest, BbsDeviceTypeDescriptionAndStatus) {
  ExpectNodes({
      {u"BBS(HD,Disk,0)", "05 01 0D 00 02 00 00 00 44 69 73 6B 00"},
      {u"BBS(0x80,,0x1)", "05 01 09 00 80 00 01 00 00"},
      {u"BBS(Floppy,,)", "05 01 09 00 01 00 00 00 00"},
      {u"BBS(CDROM,,)", "05 01 09 00 03 00 00 00 00"},
      {u"BBS(PCMCIA,,)", "05 01 09 00 04 00 00 00 00"},
      {u"BBS(USB,,)", "05 01 09 00 05 00 00 00 00"},
      {u"BBS(Network,,0x12345)", "05 01 09 00 06 00 45 23 00"},
      // Type words are exact and case-sensitive; anything else is a number.
      {u"BBS(Usb,X,0)", "05 01 0A 00 00 00 00 00 58 00"},
      {u"BBS(HD ,X,0)", "05 01 0A 00 00 00 00 00 58 00"},
      {u"BBS(0x10102,X,0)", "05 01 0A 00 02 01 00 00 58 00"},
      // Blanks are kept; each character keeps its low 8 bits.
      {u"BBS(1, A\u0141,0)", "05 01 0C 00 01 00 00 00 20 41 41 00"},
  });
}

}  // namespace
