// The node kinds, their builders and the routines the builders share.
// Internal to the converter: the public entry points are in
// devpath_text/devpath_text.h.
#pragma once

#include <stddef.h>

#include "devpath_text/devpath_text.h"
#include "devpath_text/node_kinds.h"
#include "devpath_text/param_words.h"
#include "uefi/base_types.h"
#include "uefi/device_path.h"
#include "uefi/status.h"

// Builds one node from the writable parameter text of a node (the characters
// between the "(" after its keyword and the first ")"). EFI_SUCCESS with the
// node in *Node, or with a null node where the kind's own rule gives none
// ("Dns()"); EFI_OUT_OF_RESOURCES when an allocation failed;
// EFI_BAD_BUFFER_SIZE when the node would not fit its 16-bit Length. *Node is
// null whenever the status is an error.
typedef EFI_STATUS (*NodeBuilder)(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node);

// The single-node converter hands a builder a copy of its parameter text: on
// the stack when it has at most this many characters, as nearly every one
// has, else in pool.
constexpr UINT64 kShortParamsLength = 127;

struct NodeBuilderEntry {
  CONST CHAR16 *Keyword;
  NodeBuilder Builder;
};

// One row per kind, in kind order, then a row with a null builder.
extern CONST NodeBuilderEntry NodeBuilderTable[kNodeKeywordCount + 1];

// The builder of each kind, indexed by NodeKind: what the converter calls
// once the keyword lookup has named the kind, without the keyword strings
// that the table rows point to; null for a kind with a layout
// (node_layout.h).
extern CONST NodeBuilder kNodeBuilders[kNodeKeywordCount];

// The builders, one per kind.
#define NODE_KIND(Name, Keyword, Type, SubType, Length) \
  EFI_STATUS TextTo##Name##Node(CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node);
#include "devpath_text/node_kinds.inc"

// Node allocation.

// Largest node Length: the field is 16 bits wide.
constexpr UINT64 kMaxNodeLength = 0xFFFF;

// The node allocator of every builder: a zero-filled node of Length bytes
// with its header set, in *Node. EFI_BAD_BUFFER_SIZE for a Length over
// kMaxNodeLength, which is never cut to 16 bits; EFI_OUT_OF_RESOURCES when
// the pool is exhausted. *Node is null on failure.
EFI_STATUS AllocateNode(NodeKindInfo Kind, UINT64 Length, EFI_DEVICE_PATH_PROTOCOL **Node);

// Grows *Node to Length bytes, zero-filled past the old ones, and sets its
// Length; the statuses of AllocateNode. On failure *Node is left as it was,
// still the caller's.
EFI_STATUS GrowNode(UINT64 Length, EFI_DEVICE_PATH_PROTOCOL **Node);

// The same allocator, giving in *View the new node seen as its record; for
// builders shared by several kinds, which pass their kind. These forms are
// static: the records are public types, and each file's own copy is inlined
// into its one builder as a function of that file would be.
template <typename Record>
static EFI_STATUS AllocateNode(NodeKindInfo Kind, UINT64 Length, EFI_DEVICE_PATH_PROTOCOL **Node,
                               Record **View) {
  EFI_STATUS Status = AllocateNode(Kind, Length, Node);
  *View = reinterpret_cast<Record *>(*Node);
  return Status;
}

// The same allocator for a fixed-length kind, which Record describes whole.
template <NodeKind Kind, typename Record>
static EFI_STATUS AllocateNode(EFI_DEVICE_PATH_PROTOCOL **Node, Record **View) {
  static_assert(KindInfo(Kind).Length == sizeof(Record), "the record is not the kind's node");
  return AllocateNode(KindInfo(Kind), sizeof(Record), Node, View);
}

// The same allocator for a variable-length kind, Length bytes; Record is the
// node's fixed part.
template <NodeKind Kind, typename Record>
static EFI_STATUS AllocateNode(UINT64 Length, EFI_DEVICE_PATH_PROTOCOL **Node, Record **View) {
  static_assert(KindInfo(Kind).Length == 0, "the kind has a fixed Length");
  return AllocateNode(KindInfo(Kind), Length, Node, View);
}

// Shared routines.

// Generic node of the given type: parameters subtype and data (hexadecimal
// pairs; an odd last digit is dropped).
EFI_STATUS TextToGenericNode(UINT8 Type, CHAR16 *Text, EFI_DEVICE_PATH_PROTOCOL **Node);

// Media file path node holding the Count characters of the node text and a
// zero character.
EFI_STATUS TextToFilePathNode(CONST CHAR16 *Text, UINT64 Count, EFI_DEVICE_PATH_PROTOCOL **Node);

// Vendor node of a vendor kind: parameters GUID and data (hexadecimal
// pairs).
EFI_STATUS TextToVendorNode(CHAR16 *Text, NodeKindInfo Kind, EFI_DEVICE_PATH_PROTOCOL **Node);

// Compressed EISA/PNP identifier of a text such as PNP0A03.
UINT32 TextToEisaId(CONST CHAR16 *Text);

// Protocol number of "UDP", "TCP" or a numeric text.
UINT64 TextToIpProtocol(CONST CHAR16 *Text);

// Splits off the next parameter or piece of one, up to Separator; never
// returns null. NextParam is its "," case.
CHAR16 *SplitParam(CHAR16 **Cursor, CHAR16 Separator);

// The GUID that a registry-format text gives, stored in a 16-byte node
// field; any other text leaves the field as it was (zero in a new node).
VOID StoreGuidText(UINT8 (&Field)[16], CONST CHAR16 *Text);

// Stores Count characters as 8-bit characters (the low 8 bits of each).
VOID StoreNarrowText(UINT8 *Destination, CONST CHAR16 *Text, UINT64 Count);

// ParamToUint cut to a field of 8, 16 or 32 bits, without a range test.
inline UINT8 ParamToUint8(CONST CHAR16 *Text) {
  return static_cast<UINT8>(ParamToUint(Text));
}

inline UINT16 ParamToUint16(CONST CHAR16 *Text) {
  return static_cast<UINT16>(ParamToUint(Text));
}

inline UINT32 ParamToUint32(CONST CHAR16 *Text) {
  return static_cast<UINT32>(ParamToUint(Text));
}

// An empty parameter, as NextParam gives for a missing one; a blank is not
// empty.
inline BOOLEAN ParamIsEmpty(CONST CHAR16 *Param) {
  return Param[0] == 0 ? TRUE : FALSE;
}

// The whole parameter is Keyword, given in 8-bit characters, in the same
// letter case.
BOOLEAN ParamIs(CONST CHAR16 *Param, CONST CHAR8 *Keyword);

// A list of keywords as the image holds it, with no pointer per keyword:
// each keyword's 8-bit characters, a zero and its value byte; an empty
// keyword ends the list.
template <UINTN Size>
struct PackedKeywords {
  CHAR8 Bytes[Size];
};

template <UINTN Count>
constexpr UINTN PackedKeywordsSize(CONST KeywordValue (&Words)[Count]) {
  UINTN Size = 1;
  for (CONST KeywordValue &Word : Words) {
    UINTN Length = 0;
    while (Word.Keyword[Length] != 0) {
      Length++;
    }
    Size += Length + 2;
  }
  return Size;
}

template <CONST auto &Words>
constexpr auto PackKeywords() {
  PackedKeywords<PackedKeywordsSize(Words)> Packed{};
  UINTN At = 0;
  for (CONST KeywordValue &Word : Words) {
    for (UINTN Index = 0; Word.Keyword[Index] != 0; Index++) {
      Packed.Bytes[At++] = Word.Keyword[Index];
    }
    Packed.Bytes[At++] = 0;
    Packed.Bytes[At++] = static_cast<CHAR8>(Word.Value);
  }
  Packed.Bytes[At] = 0;
  return Packed;
}

// The packed form of a list of KeywordValue, made at compile time; only it
// goes into the image.
template <CONST auto &Words>
inline constexpr auto kPackedKeywords = PackKeywords<Words>();

// Compares the whole parameter with each keyword of a packed list in turn, in
// the same letter case; on a match stores its value and gives TRUE, else
// leaves Value alone.
BOOLEAN LookUpKeyword(CONST CHAR8 *Packed, CONST CHAR16 *Text, UINT64 *Value);

template <CONST auto &Words>
BOOLEAN LookUpKeyword(CONST CHAR16 *Text, UINT64 *Value) {
  return LookUpKeyword(kPackedKeywords<Words>.Bytes, Text, Value);
}

// The value of the keyword of Words that the parameter matches, else the
// parameter read as a number.
UINT64 KeywordOrParamToUint(CONST CHAR8 *Packed, CONST CHAR16 *Text);

template <CONST auto &Words>
UINT64 KeywordOrParamToUint(CONST CHAR16 *Text) {
  return KeywordOrParamToUint(kPackedKeywords<Words>.Bytes, Text);
}
