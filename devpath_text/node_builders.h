// The node kinds, their builders and the routines the builders share.
// Internal to the converter: the public entry points are in
// devpath_text/devpath_text.h.
#pragma once

#include "devpath_text/devpath_text.h"
#include "uefi/base_types.h"
#include "uefi/device_path.h"

// One kind per keyword row, in row order.
enum class NodeKind : UINT8 {
#define NODE_KIND(Name, Keyword, Type, SubType, Length) Name,
#include "devpath_text/node_kinds.inc"
};

// What a kind fixes of its node; 0 where the parameters decide.
struct NodeKindInfo {
  UINT8 Type;
  UINT8 SubType;
  UINT16 Length;
};
static_assert(sizeof(NodeKindInfo) == 4);

// Indexed by NodeKind.
inline constexpr NodeKindInfo kNodeKinds[] = {
#define NODE_KIND(Name, Keyword, Type, SubType, Length) {Type, SubType, Length},
#include "devpath_text/node_kinds.inc"
};

constexpr UINTN kNodeKeywordCount = sizeof(kNodeKinds) / sizeof(kNodeKinds[0]);

constexpr NodeKindInfo KindInfo(NodeKind Kind) {
  return kNodeKinds[static_cast<UINTN>(Kind)];
}

// Builds one node from the writable parameter text of a node (the characters
// between the "(" after its keyword and the first ")"). Null means no node.
typedef EFI_DEVICE_PATH_PROTOCOL *(*NodeBuilder)(CHAR16 *Text);

struct NodeBuilderEntry {
  CONST CHAR16 *Keyword;
  NodeBuilder Builder;
};

// One row per kind, in kind order, then a row with a null builder.
extern CONST NodeBuilderEntry NodeBuilderTable[kNodeKeywordCount + 1];

// The builders, one per kind.
#define NODE_KIND(Name, Keyword, Type, SubType, Length) \
  EFI_DEVICE_PATH_PROTOCOL *TextTo##Name##Node(CHAR16 *Text);
#include "devpath_text/node_kinds.inc"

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

EFI_DEVICE_PATH_PROTOCOL *TextToUsbClassNodeOf(CHAR16 *Text, CONST UsbClassTemplate *Template);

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
