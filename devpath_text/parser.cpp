// The two entry points of the text converter: a whole path of one or more
// instances, and a single node text.
#include "devpath_text/devpath_text.h"
#include "devpath_text/keyword_lookup.h"
#include "devpath_text/node_builders.h"
#include "devpath_text/node_layout.h"
#include "support/device_path.h"
#include "support/growing_path.h"
#include "support/memory.h"
#include "support/text.h"
#include "uefi/status.h"

namespace {

BOOLEAN IsSeparatorOrParenthesis(CHAR16 Character) {
  return (Character == u'(' || Character == u')' || Character == u',' || Character == u'/') ? TRUE
                                                                                            : FALSE;
}

// How a node text ended.
enum NodeTextEnd { kNodeEndsPath, kNodeEndsInstance, kNodeContinues, kNodeUnbalanced };

// What one walk over a node text finds: how long it is and how it ended, its
// first "(" if a keyword can end there, and the first ")" after that "(". An
// index equal to Length stands for a part that is not there.
struct NodeTextScan {
  UINT64 Length;
  UINT64 Open;
  UINT64 Close;
  NodeTextEnd End;
};

// Walks the node text at Text. Within a path the node text ends at a "," or
// "/" at parenthesis depth 0, or at the end of the text, unbalanced when the
// depth is not 0 there; a node text on its own ends only with the text.
NodeTextScan ScanNodeText(CONST CHAR16 *Text, BOOLEAN WithinPath) {
  CONST CHAR16 *Walk = Text;
  CONST CHAR16 *Open = nullptr;
  CONST CHAR16 *Close = nullptr;
  INTN Depth = 0;
  for (;; Walk++) {
    // Characters above "/" are none of the ones that count here, and most
    // are such: they are passed two a step, the second read only when the
    // first is not the terminator.
    while (Walk[0] > u'/' && Walk[1] > u'/') {
      Walk += 2;
    }
    CHAR16 Character = *Walk;
    if (Character > u'/') {
      continue;
    }
    if (Character == u'(') {
      Open = Open == nullptr ? Walk : Open;
      Depth++;
    } else if (Character == u')') {
      Close = Open != nullptr && Close == nullptr ? Walk : Close;
      Depth--;
    } else if (Character == 0 ||
               (WithinPath && Depth == 0 && (Character == u',' || Character == u'/'))) {
      break;
    }
  }
  NodeTextEnd End = *Walk == u',' ? kNodeEndsInstance : kNodeContinues;
  if (*Walk == 0) {
    End = Depth == 0 ? kNodeEndsPath : kNodeUnbalanced;
  }
  UINT64 Length = static_cast<UINT64>(Walk - Text);
  // No keyword is longer than kLongestNodeKeyword, so a later "(" ends none.
  if (Open == nullptr || static_cast<UINT64>(Open - Text) > kLongestNodeKeyword) {
    return {Length, Length, Length, End};
  }
  UINT64 CloseAt = Close != nullptr ? static_cast<UINT64>(Close - Text) : Length;
  return {Length, static_cast<UINT64>(Open - Text), CloseAt, End};
}

// A new copy of the Length characters of Text and its terminator.
CHAR16 *CopyText(CONST CHAR16 *Text, UINT64 Length) {
  return static_cast<CHAR16 *>(PoolAllocCopy((Length + 1) * sizeof(CHAR16), Text));
}

// The characters from First up to (not including) Last and a terminator, in
// Short when they fit it, else in a new pool text; null when that fails.
CHAR16 *CopyTextRange(CONST CHAR16 *First, CONST CHAR16 *Last,
                      CHAR16 (&Short)[kShortParamsLength + 1]) {
  UINT64 Count = static_cast<UINT64>(Last - First);
  CHAR16 *Copy = Short;
  if (Count > kShortParamsLength) {
    Copy = static_cast<CHAR16 *>(PoolAlloc((Count + 1) * sizeof(CHAR16)));
    if (Copy == nullptr) {
      return nullptr;
    }
  }
  MemMove(Copy, First, Count * sizeof(CHAR16));
  Copy[Count] = 0;
  return Copy;
}

// The kind of the keyword that the node text names, as its scan found it;
// FALSE for a text that names a file: no keyword, a keyword in another letter
// case, or no ")" after the "(". A keyword matches only when "(" follows it
// directly, and no keyword holds "(": the characters before the first "(" are
// the only keyword the text can name, and its parameters end at the first ")"
// after it.
BOOLEAN NodeTextNamesKind(CONST CHAR16 *Text, CONST NodeTextScan &Parts, NodeKind *Kind) {
  return Parts.Close != Parts.Length &&
         LookUpNodeKeyword(Text, static_cast<UINTN>(Parts.Open), Kind);
}

// The node of Kind built from its writable parameter text; the statuses of
// NodeBuilder.
EFI_STATUS BuildKeywordNode(NodeKind Kind, CHAR16 *Params, EFI_DEVICE_PATH_PROTOCOL **Node) {
  CONST NodeField *Layout = NodeLayoutOf(Kind);
  return Layout != nullptr ? BuildLayoutNode(Params, Node, Layout)
                           : kNodeBuilders[static_cast<UINTN>(Kind)](Params, Node);
}

// A node text of the converter's own copy of a path, converted where it lies:
// the builder cuts the parameters apart in place, and the ")" that ends them
// becomes their terminator (what follows it is no part of the node). The
// statuses of NodeBuilder; EFI_SUCCESS with a null node for an empty text.
EFI_STATUS ConvertNodeTextInPlace(CHAR16 *Text, CONST NodeTextScan &Parts,
                                  EFI_DEVICE_PATH_PROTOCOL **Node) {
  *Node = nullptr;
  if (Parts.Length == 0) {
    return EFI_SUCCESS;
  }
  NodeKind Kind = NodeKind::Path;
  if (!NodeTextNamesKind(Text, Parts, &Kind)) {
    return TextToFilePathNode(Text, Parts.Length, Node);
  }
  Text[Parts.Close] = 0;
  return BuildKeywordNode(Kind, Text + Parts.Open + 1, Node);
}

}  // namespace

EFI_DEVICE_PATH_PROTOCOL *ConvertTextToDevicePath(CONST CHAR16 *Text) {
  if (Text == nullptr || Text[0] == 0) {
    return nullptr;
  }
  GrowingPath Path;
  if (!GrowingPathStart(&Path)) {
    return nullptr;
  }
  CHAR16 *Copy = CopyText(Text, TextLength(Text));
  if (Copy == nullptr) {
    GrowingPathRelease(&Path);
    return nullptr;
  }

  CHAR16 *Cursor = Copy;
  while (*Cursor != 0) {
    while (IsSeparatorOrParenthesis(*Cursor)) {
      Cursor++;
    }
    CHAR16 *NodeText = Cursor;
    NodeTextScan Scan = ScanNodeText(NodeText, TRUE);
    if (Scan.End == kNodeUnbalanced) {
      // The rest of the text cannot be split reliably; keep what came before.
      break;
    }
    // The separator becomes the node text's terminator; at the end of the
    // text the cursor stays on the terminator.
    Cursor += Scan.Length;
    if (Scan.End != kNodeEndsPath) {
      *Cursor = 0;
      Cursor++;
    }
    // A node that could not be made fails the whole conversion: the path
    // without it would name another device. A node that a rule declines
    // (null with success) leaves no trace. A failed append loses the path
    // whole, so no path short of a node is ever given.
    EFI_DEVICE_PATH_PROTOCOL *Node = nullptr;
    if (EFI_ERROR(ConvertNodeTextInPlace(NodeText, Scan, &Node))) {
      GrowingPathRelease(&Path);
      break;
    }
    BOOLEAN Appended = GrowingPathAppendNode(&Path, Node);
    PoolFree(Node);
    // Without the end-of-instance node the two instances would run together
    // into one.
    if (!Appended ||
        (Scan.End == kNodeEndsInstance && !GrowingPathAppendNode(&Path, &kEndInstanceDevicePath))) {
      break;
    }
  }

  PoolFree(Copy);
  return GrowingPathFinish(&Path);
}

EFI_DEVICE_PATH_PROTOCOL *ConvertTextToDeviceNode(CONST CHAR16 *Text) {
  if (Text == nullptr) {
    return nullptr;
  }
  NodeTextScan Parts = ScanNodeText(Text, FALSE);
  if (Parts.Length == 0) {
    return nullptr;
  }
  // Whatever the reason, a node that cannot be made is no node.
  EFI_DEVICE_PATH_PROTOCOL *Node = nullptr;
  NodeKind Kind = NodeKind::Path;
  if (!NodeTextNamesKind(Text, Parts, &Kind)) {
    (VOID) TextToFilePathNode(Text, Parts.Length, &Node);
    return Node;
  }
  // The caller's text is not ours to write: the builder gets a copy of the
  // parameters. Out of memory is no reason to turn a keyword node into a
  // file path.
  CHAR16 Short[kShortParamsLength + 1];
  CHAR16 *Params = CopyTextRange(Text + Parts.Open + 1, Text + Parts.Close, Short);
  if (Params == nullptr) {
    return nullptr;
  }
  (VOID) BuildKeywordNode(Kind, Params, &Node);
  if (Params != Short) {
    PoolFree(Params);
  }
  return Node;
}
