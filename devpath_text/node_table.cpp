// The keyword table, one row per node kind, and the builder of each kind.
#include "devpath_text/node_builders.h"
#include "devpath_text/node_layout.h"

CONST NodeBuilderEntry NodeBuilderTable[] = {
#define NODE_KIND(Name, Keyword, Type, SubType, Length) {u"" Keyword, TextTo##Name##Node},
#include "devpath_text/node_kinds.inc"
    {nullptr, nullptr},
};
static_assert(sizeof(NodeBuilderTable) / sizeof(NodeBuilderTable[0]) == kNodeKeywordCount + 1);

// Null for a kind that a field list describes: the converter builds it from
// its layout, and its builder is not held here, so it goes unused in the image.
CONST NodeBuilder kNodeBuilders[] = {
#define NODE_KIND(Name, Keyword, Type, SubType, Length) \
  NodeKindHasLayout(NodeKind::Name) ? nullptr : TextTo##Name##Node,
#include "devpath_text/node_kinds.inc"
};
static_assert(sizeof(kNodeBuilders) / sizeof(kNodeBuilders[0]) == kNodeKeywordCount);
