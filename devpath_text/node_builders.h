// Node builders of the keyword table and the routines they share. Internal
// to the converter.
#pragma once

#include "devpath_text/devpath_text.h"
#include "uefi/base_types.h"
#include "uefi/device_path.h"

// Generic nodes (parser.cpp / generic_nodes.cpp)
EFI_DEVICE_PATH_PROTOCOL *TextToPathNode(CHAR16 *Text);          // "Path"
EFI_DEVICE_PATH_PROTOCOL *TextToHardwarePathNode(CHAR16 *Text);  // "HardwarePath"
EFI_DEVICE_PATH_PROTOCOL *TextToAcpiPathNode(CHAR16 *Text);      // "AcpiPath"
EFI_DEVICE_PATH_PROTOCOL *TextToMsgNode(CHAR16 *Text);           // "Msg"
EFI_DEVICE_PATH_PROTOCOL *TextToMediaPathNode(CHAR16 *Text);     // "MediaPath"
EFI_DEVICE_PATH_PROTOCOL *TextToBbsPathNode(CHAR16 *Text);       // "BbsPath"

// Hardware and ACPI nodes (hardware_acpi_nodes.cpp)
EFI_DEVICE_PATH_PROTOCOL *TextToPciNode(CHAR16 *Text);           // "Pci"
EFI_DEVICE_PATH_PROTOCOL *TextToPcCardNode(CHAR16 *Text);        // "PcCard"
EFI_DEVICE_PATH_PROTOCOL *TextToMemoryMappedNode(CHAR16 *Text);  // "MemoryMapped"
EFI_DEVICE_PATH_PROTOCOL *TextToVenHwNode(CHAR16 *Text);         // "VenHw"
EFI_DEVICE_PATH_PROTOCOL *TextToCtrlNode(CHAR16 *Text);          // "Ctrl"
EFI_DEVICE_PATH_PROTOCOL *TextToBMCNode(CHAR16 *Text);           // "BMC"
EFI_DEVICE_PATH_PROTOCOL *TextToAcpiNode(CHAR16 *Text);          // "Acpi"
EFI_DEVICE_PATH_PROTOCOL *TextToPciRootNode(CHAR16 *Text);       // "PciRoot"
EFI_DEVICE_PATH_PROTOCOL *TextToPcieRootNode(CHAR16 *Text);      // "PcieRoot"
EFI_DEVICE_PATH_PROTOCOL *TextToFloppyNode(CHAR16 *Text);        // "Floppy"
EFI_DEVICE_PATH_PROTOCOL *TextToKeyboardNode(CHAR16 *Text);      // "Keyboard"
EFI_DEVICE_PATH_PROTOCOL *TextToSerialNode(CHAR16 *Text);        // "Serial"
EFI_DEVICE_PATH_PROTOCOL *TextToParallelPortNode(CHAR16 *Text);  // "ParallelPort"
EFI_DEVICE_PATH_PROTOCOL *TextToAcpiExNode(CHAR16 *Text);        // "AcpiEx"
EFI_DEVICE_PATH_PROTOCOL *TextToAcpiExpNode(CHAR16 *Text);       // "AcpiExp"
EFI_DEVICE_PATH_PROTOCOL *TextToAcpiAdrNode(CHAR16 *Text);       // "AcpiAdr"

// Storage and bus messaging nodes (storage_nodes.cpp)
EFI_DEVICE_PATH_PROTOCOL *TextToAtaNode(CHAR16 *Text);         // "Ata"
EFI_DEVICE_PATH_PROTOCOL *TextToScsiNode(CHAR16 *Text);        // "Scsi"
EFI_DEVICE_PATH_PROTOCOL *TextToFibreNode(CHAR16 *Text);       // "Fibre"
EFI_DEVICE_PATH_PROTOCOL *TextToFibreExNode(CHAR16 *Text);     // "FibreEx"
EFI_DEVICE_PATH_PROTOCOL *TextToI1394Node(CHAR16 *Text);       // "I1394"
EFI_DEVICE_PATH_PROTOCOL *TextToUSBNode(CHAR16 *Text);         // "USB"
EFI_DEVICE_PATH_PROTOCOL *TextToI2ONode(CHAR16 *Text);         // "I2O"
EFI_DEVICE_PATH_PROTOCOL *TextToInfinibandNode(CHAR16 *Text);  // "Infiniband"
EFI_DEVICE_PATH_PROTOCOL *TextToSASNode(CHAR16 *Text);         // "SAS"
EFI_DEVICE_PATH_PROTOCOL *TextToSasExNode(CHAR16 *Text);       // "SasEx"
EFI_DEVICE_PATH_PROTOCOL *TextToNVMeNode(CHAR16 *Text);        // "NVMe"
EFI_DEVICE_PATH_PROTOCOL *TextToUFSNode(CHAR16 *Text);         // "UFS"
EFI_DEVICE_PATH_PROTOCOL *TextToSDNode(CHAR16 *Text);          // "SD"
EFI_DEVICE_PATH_PROTOCOL *TextToEMMCNode(CHAR16 *Text);        // "eMMC"
EFI_DEVICE_PATH_PROTOCOL *TextToSataNode(CHAR16 *Text);        // "Sata"

// Network messaging nodes (network_nodes.cpp)
EFI_DEVICE_PATH_PROTOCOL *TextToMACNode(CHAR16 *Text);          // "MAC"
EFI_DEVICE_PATH_PROTOCOL *TextToIPv4Node(CHAR16 *Text);         // "IPv4"
EFI_DEVICE_PATH_PROTOCOL *TextToIPv6Node(CHAR16 *Text);         // "IPv6"
EFI_DEVICE_PATH_PROTOCOL *TextToISCSINode(CHAR16 *Text);        // "iSCSI"
EFI_DEVICE_PATH_PROTOCOL *TextToVlanNode(CHAR16 *Text);         // "Vlan"
EFI_DEVICE_PATH_PROTOCOL *TextToDnsNode(CHAR16 *Text);          // "Dns"
EFI_DEVICE_PATH_PROTOCOL *TextToUriNode(CHAR16 *Text);          // "Uri"
EFI_DEVICE_PATH_PROTOCOL *TextToBluetoothNode(CHAR16 *Text);    // "Bluetooth"
EFI_DEVICE_PATH_PROTOCOL *TextToWiFiNode(CHAR16 *Text);         // "Wi-Fi"
EFI_DEVICE_PATH_PROTOCOL *TextToBluetoothLENode(CHAR16 *Text);  // "BluetoothLE"

// Serial, console, vendor and USB-class messaging nodes (serial_usb_vendor_nodes.cpp)
EFI_DEVICE_PATH_PROTOCOL *TextToVenMsgNode(CHAR16 *Text);          // "VenMsg"
EFI_DEVICE_PATH_PROTOCOL *TextToVenPcAnsiNode(CHAR16 *Text);       // "VenPcAnsi"
EFI_DEVICE_PATH_PROTOCOL *TextToVenVt100Node(CHAR16 *Text);        // "VenVt100"
EFI_DEVICE_PATH_PROTOCOL *TextToVenVt100PlusNode(CHAR16 *Text);    // "VenVt100Plus"
EFI_DEVICE_PATH_PROTOCOL *TextToVenUtf8Node(CHAR16 *Text);         // "VenUtf8"
EFI_DEVICE_PATH_PROTOCOL *TextToUartFlowCtrlNode(CHAR16 *Text);    // "UartFlowCtrl"
EFI_DEVICE_PATH_PROTOCOL *TextToDebugPortNode(CHAR16 *Text);       // "DebugPort"
EFI_DEVICE_PATH_PROTOCOL *TextToUartNode(CHAR16 *Text);            // "Uart"
EFI_DEVICE_PATH_PROTOCOL *TextToUsbAnyClassNode(CHAR16 *Text);     // "UsbClass"
EFI_DEVICE_PATH_PROTOCOL *TextToUsbAudioNode(CHAR16 *Text);        // "UsbAudio"
EFI_DEVICE_PATH_PROTOCOL *TextToUsbCDCControlNode(CHAR16 *Text);   // "UsbCDCControl"
EFI_DEVICE_PATH_PROTOCOL *TextToUsbHIDNode(CHAR16 *Text);          // "UsbHID"
EFI_DEVICE_PATH_PROTOCOL *TextToUsbImageNode(CHAR16 *Text);        // "UsbImage"
EFI_DEVICE_PATH_PROTOCOL *TextToUsbPrinterNode(CHAR16 *Text);      // "UsbPrinter"
EFI_DEVICE_PATH_PROTOCOL *TextToUsbMassStorageNode(CHAR16 *Text);  // "UsbMassStorage"
EFI_DEVICE_PATH_PROTOCOL *TextToUsbHubNode(CHAR16 *Text);          // "UsbHub"
EFI_DEVICE_PATH_PROTOCOL *TextToUsbCDCDataNode(CHAR16 *Text);      // "UsbCDCData"
EFI_DEVICE_PATH_PROTOCOL *TextToUsbSmartCardNode(CHAR16 *Text);    // "UsbSmartCard"
EFI_DEVICE_PATH_PROTOCOL *TextToUsbVideoNode(CHAR16 *Text);        // "UsbVideo"
EFI_DEVICE_PATH_PROTOCOL *TextToUsbDiagnosticNode(CHAR16 *Text);   // "UsbDiagnostic"
EFI_DEVICE_PATH_PROTOCOL *TextToUsbWirelessNode(CHAR16 *Text);     // "UsbWireless"
EFI_DEVICE_PATH_PROTOCOL *TextToUsbDeviceFirmwareUpdateNode(
    CHAR16 *Text);                                                // "UsbDeviceFirmwareUpdate"
EFI_DEVICE_PATH_PROTOCOL *TextToUsbIrdaBridgeNode(CHAR16 *Text);  // "UsbIrdaBridge"
EFI_DEVICE_PATH_PROTOCOL *TextToUsbTestAndMeasurementNode(CHAR16 *Text);  // "UsbTestAndMeasurement"
EFI_DEVICE_PATH_PROTOCOL *TextToUsbWwidNode(CHAR16 *Text);                // "UsbWwid"
EFI_DEVICE_PATH_PROTOCOL *TextToUnitNode(CHAR16 *Text);                   // "Unit"

// Media and BIOS boot nodes (media_bbs_nodes.cpp)
EFI_DEVICE_PATH_PROTOCOL *TextToHDNode(CHAR16 *Text);                     // "HD"
EFI_DEVICE_PATH_PROTOCOL *TextToCDROMNode(CHAR16 *Text);                  // "CDROM"
EFI_DEVICE_PATH_PROTOCOL *TextToVenMediaNode(CHAR16 *Text);               // "VenMedia"
EFI_DEVICE_PATH_PROTOCOL *TextToMediaNode(CHAR16 *Text);                  // "Media"
EFI_DEVICE_PATH_PROTOCOL *TextToFvNode(CHAR16 *Text);                     // "Fv"
EFI_DEVICE_PATH_PROTOCOL *TextToFvFileNode(CHAR16 *Text);                 // "FvFile"
EFI_DEVICE_PATH_PROTOCOL *TextToOffsetNode(CHAR16 *Text);                 // "Offset"
EFI_DEVICE_PATH_PROTOCOL *TextToRamDiskNode(CHAR16 *Text);                // "RamDisk"
EFI_DEVICE_PATH_PROTOCOL *TextToVirtualDiskNode(CHAR16 *Text);            // "VirtualDisk"
EFI_DEVICE_PATH_PROTOCOL *TextToVirtualCDNode(CHAR16 *Text);              // "VirtualCD"
EFI_DEVICE_PATH_PROTOCOL *TextToPersistentVirtualDiskNode(CHAR16 *Text);  // "PersistentVirtualDisk"
EFI_DEVICE_PATH_PROTOCOL *TextToPersistentVirtualCDNode(CHAR16 *Text);    // "PersistentVirtualCD"
EFI_DEVICE_PATH_PROTOCOL *TextToBBSNode(CHAR16 *Text);                    // "BBS"
// Shared routines.

// Generic node of the given type: parameters subtype and data (hexadecimal
// pairs; an odd last digit is dropped).
EFI_DEVICE_PATH_PROTOCOL *TextToGenericNode(UINT8 Type, CHAR16 *Text);

// Media file path node holding the whole node text and a zero character.
EFI_DEVICE_PATH_PROTOCOL *TextToFilePathNode(CONST CHAR16 *Text);

// Vendor node: parameters GUID and data (hexadecimal pairs).
EFI_DEVICE_PATH_PROTOCOL *TextToVendorNode(CHAR16 *Text, UINT8 Type, UINT8 SubType);

// Compressed EISA/PNP identifier of a text such as PNP0A03.
UINT32 TextToEisaId(CONST CHAR16 *Text);

// ACPI node of a fixed PNP identifier; the parameter is the UID.
EFI_DEVICE_PATH_PROTOCOL *TextToAcpiShortNode(CHAR16 *Text, UINT16 ProductNumber);

// Protocol number of "UDP", "TCP" or a numeric text.
UINT64 TextToIpProtocol(CONST CHAR16 *Text);

// Which of the class and subclass of a USB class node come from the text.
struct UsbClassTemplate {
  UINT8 ClassFromText;
  UINT8 FixedClass;
  UINT8 SubClassFromText;
  UINT8 FixedSubClass;
};
static_assert(sizeof(UsbClassTemplate) == 4);

EFI_DEVICE_PATH_PROTOCOL *TextToUsbClassNode(CHAR16 *Text, CONST UsbClassTemplate *Template);

// Stores Count characters as 8-bit characters (the low 8 bits of each).
VOID StoreNarrowText(UINT8 *Destination, CONST CHAR16 *Text, UINT64 Count);

// Zero-filled messaging node of Length bytes (the low 16 bits); null for a
// Length below 4 or when the pool is exhausted.
UINT8 *NewMessagingNode(UINT8 SubType, UINT64 Length);

inline EFI_DEVICE_PATH_PROTOCOL *AsDevicePath(UINT8 *Node) {
  return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(Node);
}

// An empty parameter, as NextParam gives for a missing one; a blank is not
// empty.
inline BOOLEAN ParamIsEmpty(CONST CHAR16 *Param) {
  return Param[0] == 0 ? TRUE : FALSE;
}

// A keyword parameter and the field value that it stands for.
struct KeywordValue {
  CONST CHAR16 *Keyword;
  UINT64 Value;
};

// Compares the whole parameter with each keyword in turn, in the same letter
// case; on a match stores its value and gives TRUE, else leaves Value alone.
BOOLEAN LookUpKeyword(CONST KeywordValue *Table, UINTN Count, CONST CHAR16 *Text, UINT64 *Value);

template <UINTN Count>
BOOLEAN LookUpKeyword(CONST KeywordValue (&Table)[Count], CONST CHAR16 *Text, UINT64 *Value) {
  return LookUpKeyword(Table, Count, Text, Value);
}

// The value of the keyword the parameter matches, else the parameter read
// as a number.
template <UINTN Count>
UINT64 KeywordOrParamToUint(CONST KeywordValue (&Table)[Count], CONST CHAR16 *Text) {
  UINT64 Value = 0;
  return LookUpKeyword(Table, Count, Text, &Value) ? Value : ParamToUint(Text);
}

// Largest node Length.
constexpr UINT64 kMaxNodeLength = 0xFFFF;
