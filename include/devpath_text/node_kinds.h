// The node kinds of the text converter, one per keyword of its table: what
// each kind fixes of its node. Expanded from node_kinds.inc, the one list of
// keywords, for the converter, its tests and the tools that read nodes back.
#pragma once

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

// The keyword of each kind, indexed by NodeKind.
inline constexpr CONST CHAR16 *kNodeKeywords[] = {
#define NODE_KIND(Name, Keyword, Type, SubType, Length) u"" Keyword,
#include "devpath_text/node_kinds.inc"
};
static_assert(sizeof(kNodeKeywords) / sizeof(kNodeKeywords[0]) == kNodeKeywordCount);
