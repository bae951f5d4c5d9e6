#include "host/decode/text_warnings.h"

#include <algorithm>

#include "devpath_text/devpath_text.h"
#include "host/decode/device_path_walk.h"
#include "host/decode/node_forms.h"
#include "host/decode/param_checks.h"
#include "host/decode/path_text_split.h"

namespace devpath {

namespace {

// The longest text a file path node holds: its Length is 16 bits wide.
constexpr size_t kMaxFilePathCharacters = 32764;

// A node text that the converter builds with a keyword's builder: the
// keyword directly followed by "(", and a ")" after it.
struct KeywordCall {
  // Not owned. Open and Close count from the start of the node text, so Piece.Start must be added
  // for a position in the whole text.
  const NodeKindRow *Row;
  size_t Open;
  size_t Close;
};

std::optional<KeywordCall> FindKeywordCall(std::u16string_view Text) {
  // No keyword holds "(", so only the text before the first one can be the
  // keyword.
  size_t Open = Text.find(u'(');
  if (Open == Text.npos) {
    return std::nullopt;
  }
  const NodeKindRow *Row = FindNodeKind(Text.substr(0, Open));
  // The first ")" closes the call even if it belongs to an inner "(": in K(a(b)c) the parameters
  // are "a(b".
  size_t Close = Text.find(u')', Open + 1);
  if (Row == nullptr || Close == Text.npos) {
    return std::nullopt;
  }
  return KeywordCall{Row, Open, Close};
}

bool IsNameCharacter(char16_t Unit) {
  return (Unit >= u'a' && Unit <= u'z') || (Unit >= u'A' && Unit <= u'Z') ||
         (Unit >= u'0' && Unit <= u'9') || Unit == u'_' || Unit == u'-';
}

bool IsBlank(char16_t Unit) {
  return Unit == u' ' || Unit == u'\t';
}

// Folds ASCII letters only and ignores the locale.
char16_t Folded(char16_t Unit) {
  return Unit >= u'A' && Unit <= u'Z' ? static_cast<char16_t>(Unit - u'A' + u'a') : Unit;
}

// Also returns a row whose keyword matches exactly; CheckFilePathText tells the two cases apart.
const NodeKindRow *KeywordIgnoringCase(std::u16string_view Name) {
  for (const NodeKindRow &Row : NodeKindRows()) {
    std::u16string_view Keyword = Row.Keyword;
    if (Keyword.size() == Name.size() &&
        std::equal(Keyword.begin(), Keyword.end(), Name.begin(),
                   [](char16_t A, char16_t B) { return Folded(A) == Folded(B); })) {
      return &Row;
    }
  }
  return nullptr;
}

std::string Shortened(std::u16string_view Text) {
  constexpr size_t kShown = 40;
  return Text.size() <= kShown ? Quoted(Text) : Quoted(Text.substr(0, kShown)) + "...";
}

// A file path text of the form Name(...): a name, blanks perhaps, "(", and
// a ")" that ends the text.
void CheckFilePathText(const NodeTextPiece &Piece, std::vector<TextWarning> &Warnings) {
  std::u16string_view Text = Piece.Text;
  size_t Start = 0;
  while (Start < Text.size() && IsBlank(Text[Start])) {
    Start++;
  }
  size_t End = Start;
  while (End < Text.size() && IsNameCharacter(Text[End])) {
    End++;
  }
  size_t Open = End;
  while (Open < Text.size() && IsBlank(Text[Open])) {
    Open++;
  }
  // Open lies inside the text by the time back() is called, so the text is not empty there. A text
  // such as "(x)", with no name before the parenthesis, passes as an ordinary file path.
  if (End == Start || Open == Text.size() || Text[Open] != u'(' || Text.back() != u')') {
    return;
  }
  std::u16string_view Name = Text.substr(Start, End - Start);
  std::string Head = CharacterAt(Piece.Start) + ": " + Shortened(Text) +
                     " became a file path node holding that whole text: ";
  const NodeKindRow *Keyword = KeywordIgnoringCase(Name);
  std::string Why;
  if (Keyword == nullptr) {
    Why = Quoted(Name) + " is no keyword";
  } else if (Name != Keyword->Keyword) {
    // With a keyword Sata, "SATA(0,0,0)" ends up here.
    Why = "keywords are compared in their letter case, and " + Quoted(Name) + " is not " +
          Keyword->Name;
  } else {
    // The name is exact and both parentheses are present, so only blanks can have kept
    // FindKeywordCall from finding the keyword.
    Why = std::string("nothing may stand before ") + Keyword->Name + " or between it and \"(\"";
  }
  Warnings.push_back({WarningClass::FilePathLooksLikeCall, Piece.Start + Start, Head + Why});
}

void CheckKeywordNode(const NodeTextPiece &Piece, const KeywordCall &Call,
                      std::vector<TextWarning> &Warnings) {
  std::u16string_view Params = Piece.Text.substr(Call.Open + 1, Call.Close - Call.Open - 1);
  CheckParams(*Call.Row, Params, Piece.Start + Call.Open + 1, Warnings);
  // After the ")" only the ")" that balance a "(" inside the parameters
  // belong to the node text.
  std::u16string_view After = Piece.Text.substr(Call.Close + 1);
  size_t Opened = static_cast<size_t>(std::count(Params.begin(), Params.end(), u'('));
  if (After.size() != Opened ||
      std::any_of(After.begin(), After.end(), [](char16_t Unit) { return Unit != u')'; })) {
    Warnings.push_back({WarningClass::DroppedText, Piece.Start + Call.Close + 1,
                        CharacterAt(Piece.Start + Call.Close + 1) + ": " + Shortened(After) +
                            " after the closing parenthesis of " + Call.Row->Name +
                            "(...) is not read"});
  }
}

// The type and subtype of the node that a node text gives, or none for a
// text that gives no node whatever the memory.
struct NodeShape {
  uint8_t Type;
  uint8_t SubType;
};

// For "4,0x104" and index 1, Begin moves to 2 and the number 0x104 is cut to 0x04. A parameter
// that is not there counts as 0.
uint8_t LowByteOfParam(std::u16string_view Params, size_t Index) {
  size_t Begin = 0;
  for (size_t Skip = 0; Skip < Index && Begin != Params.npos; Skip++) {
    Begin = Params.find(u',', Begin);
    Begin = Begin == Params.npos ? Begin : Begin + 1;
  }
  if (Begin == Params.npos) {
    return 0;
  }
  // For the last parameter find gives npos, and the count is then larger than the rest, which
  // substr cuts to fit. The copy adds the terminating zero that c_str() needs.
  std::u16string Param(Params.substr(Begin, Params.find(u',', Begin) - Begin));
  return static_cast<uint8_t>(ParamToUint(Param.c_str()));
}

// Why stays empty unless a reason is known. Otherwise it starts with ": ", because WarnNoNode
// appends it directly to its message.
std::optional<NodeShape> ShapeOf(const NodeTextPiece &Piece, const std::optional<KeywordCall> &Call,
                                 std::string &Why) {
  if (!Call) {
    // The header takes 4 bytes and each character 2, with one more for the terminator: 32764
    // characters make 65534 bytes, the next would make 65536, beyond a 16-bit Length.
    if (Piece.Text.size() > kMaxFilePathCharacters) {
      Why = ": a file path node holds at most " + std::to_string(kMaxFilePathCharacters) +
            " characters";
      return std::nullopt;
    }
    return NodeShape{MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP};
  }
  const NodeKindRow &Row = *Call->Row;
  std::u16string_view Params = Piece.Text.substr(Call->Open + 1, Call->Close - Call->Open - 1);
  if (Row.Type == MESSAGING_DEVICE_PATH && Row.SubType == MSG_DNS_DP && Params.empty()) {
    Why = ": a DNS node needs at least one server address";
    return std::nullopt;
  }
  if (!Row.IsGeneric()) {
    return NodeShape{Row.Type, Row.SubType};
  }
  // A row of type 0 takes both values from the text, so "4,3" gives type 4 and subtype 3; a row
  // with a type takes only the subtype, from its first parameter.
  NodeShape Shape = Row.Type == 0 ? NodeShape{LowByteOfParam(Params, 0), LowByteOfParam(Params, 1)}
                                  : NodeShape{Row.Type, LowByteOfParam(Params, 0)};
  // The shape is still returned. The reason is used only if AlignWithPath finds no such node, or
  // if a single node text had no result.
  if (Shape.Type == END_DEVICE_PATH_TYPE && Shape.SubType == END_ENTIRE_DEVICE_PATH_SUBTYPE) {
    Why = ": an end-of-path node inside a path adds nothing";
  }
  return Shape;
}

void WarnNoNode(const NodeTextPiece &Piece, const std::string &Why,
                std::vector<TextWarning> &Warnings) {
  Warnings.push_back(
      {WarningClass::NoNode, Piece.Start,
       CharacterAt(Piece.Start) + ": " + Shortened(Piece.Text) + " gave no node" + Why});
}

// Walks the converter's nodes beside the node texts: each node text that
// gave a node of its shape takes the next node, and each "," the end of
// instance after it.
void AlignWithPath(const std::vector<NodeTextPiece> &Pieces,
                   const std::vector<std::optional<KeywordCall>> &Calls,
                   std::span<const uint8_t> Converted, std::vector<TextWarning> &Warnings) {
  pi::Expected<WalkedPath> Path = WalkDevicePath(Converted);
  if (!Path) {
    return;
  }
  std::span<const PathNode> Nodes =
      std::span<const PathNode>(Path->Nodes).first(Path->Nodes.size() - 1);
  size_t Next = 0;
  for (size_t Index = 0; Index < Pieces.size(); Index++) {
    const NodeTextPiece &Piece = Pieces[Index];
    if (!Piece.Text.empty()) {
      std::string Why;
      std::optional<NodeShape> Shape = ShapeOf(Piece, Calls[Index], Why);
      if (Shape && Next < Nodes.size() && Nodes[Next].Type() == Shape->Type &&
          Nodes[Next].SubType() == Shape->SubType) {
        Next++;
      } else {
        WarnNoNode(Piece, Why, Warnings);
      }
    }
    if (Piece.EndsInstance && Next < Nodes.size() && Nodes[Next].IsEndOfInstance()) {
      Next++;
    }
  }
}

// The keyword call of each node text (none for an empty one), found once
// for the checks and the walk beside the converted nodes.
std::vector<std::optional<KeywordCall>> KeywordCalls(const std::vector<NodeTextPiece> &Pieces) {
  std::vector<std::optional<KeywordCall>> Calls;
  Calls.reserve(Pieces.size());
  for (const NodeTextPiece &Piece : Pieces) {
    Calls.push_back(Piece.Text.empty() ? std::nullopt : FindKeywordCall(Piece.Text));
  }
  return Calls;
}

void CheckNodeTexts(const std::vector<NodeTextPiece> &Pieces,
                    const std::vector<std::optional<KeywordCall>> &Calls,
                    std::vector<TextWarning> &Warnings) {
  for (size_t Index = 0; Index < Pieces.size(); Index++) {
    const NodeTextPiece &Piece = Pieces[Index];
    if (Piece.Text.empty()) {
      continue;
    }
    if (Calls[Index]) {
      CheckKeywordNode(Piece, *Calls[Index], Warnings);
    } else {
      CheckFilePathText(Piece, Warnings);
    }
  }
}

void CheckSeparators(std::u16string_view Text, std::vector<TextWarning> &Warnings) {
  long Depth = 0;
  for (size_t Index = 0; Index < Text.size(); Index++) {
    char16_t Unit = Text[Index];
    // As in SplitPathText, a depth below 0 counts as inside parentheses, so "A)/B" gives no
    // warning here.
    if (Depth == 0 && (Unit == u'/' || Unit == u',')) {
      Warnings.push_back({WarningClass::SeparatorInNode, Index,
                          CharacterAt(Index) + ": " + Quoted(Text.substr(Index, 1)) +
                              " outside parentheses separates nothing in a single node text; "
                              "the whole text is one node"});
      // One warning is enough, since it speaks of the whole text.
      return;
    }
    Depth += Unit == u'(' ? 1 : Unit == u')' ? -1 : 0;
  }
}

}  // namespace

const char *WarningClassName(WarningClass Class) {
  // There is no default label, so a compiler that warns about unhandled enumerators can point out
  // a class added later; the return at the end serves values outside the enumeration.
  switch (Class) {
    case WarningClass::FilePathLooksLikeCall:
      return "file-path-call";
    case WarningClass::DroppedText:
      return "dropped-text";
    case WarningClass::NoNode:
      return "no-node";
    case WarningClass::SeparatorInNode:
      return "separator";
    case WarningClass::BadNumber:
      return "number";
    case WarningClass::BadDatum:
      return "datum";
  }
  return "warning";
}

std::vector<TextWarning> TextWarnings(std::u16string_view Text,
                                      std::optional<std::span<const uint8_t>> Result,
                                      TextKind Kind) {
  std::vector<TextWarning> Warnings;
  if (Kind == TextKind::Node) {
    const std::vector<NodeTextPiece> Whole{{0, Text, false}};
    const std::vector<std::optional<KeywordCall>> Calls = KeywordCalls(Whole);
    CheckSeparators(Text, Warnings);
    CheckNodeTexts(Whole, Calls, Warnings);
    if (!Result && !Text.empty()) {
      std::string Why;
      ShapeOf(Whole[0], Calls[0], Why);
      WarnNoNode(Whole[0], Why, Warnings);
    }
  } else {
    PathTextPieces Pieces = SplitPathText(Text);
    const std::vector<std::optional<KeywordCall>> Calls = KeywordCalls(Pieces.Nodes);
    CheckNodeTexts(Pieces.Nodes, Calls, Warnings);
    if (Pieces.DroppedFrom) {
      size_t From = *Pieces.DroppedFrom;
      Warnings.push_back({WarningClass::DroppedText, From,
                          CharacterAt(From) + ": the parentheses of " +
                              Shortened(Text.substr(From)) +
                              " do not balance: it and the rest of the text are dropped"});
    }
    if (Result) {
      AlignWithPath(Pieces.Nodes, Calls, *Result, Warnings);
    }
  }
  std::stable_sort(
      Warnings.begin(), Warnings.end(),
      [](const TextWarning &A, const TextWarning &B) { return A.Position < B.Position; });
  return Warnings;
}

}  // namespace devpath
