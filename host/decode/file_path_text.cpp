/*
 * Gives the text of a file path node only if the converter would turn that text back into the same
 * node. FilePathText takes the characters out with FilePathCharacters, then puts them to
 * FilePathTextReadsBack, and returns none if either refuses. The checks keep no state, so they can
 * be called in any order.
 */
#include "host/decode/file_path_text.h"

#include "host/text/text_codec.h"

namespace devpath {

namespace {

constexpr size_t kPathNameOffset = sizeof(EFI_DEVICE_PATH_PROTOCOL);

bool IsSkippedBeforeNode(char16_t Character) {
  return Character == u'(' || Character == u')' || Character == u',' || Character == u'/';
}

// The node text that the converter cuts from the path text here ends exactly
// at the end of Text.
bool CutsAsOneNode(std::u16string_view Text) {
  // front() needs a character: FilePathTextReadsBack turns empty text away before it calls this.
  if (IsSkippedBeforeNode(Text.front())) {
    return false;
  }
  long Depth = 0;
  for (char16_t Character : Text) {
    if (Depth == 0 && (Character == u',' || Character == u'/')) {
      return false;
    }
    Depth += Character == u'(' ? 1 : Character == u')' ? -1 : 0;
  }
  // "a)(b" passes, since the depth goes 0, -1, 0, but "a(b" ends at 1 and fails.
  return Depth == 0;
}

}  // namespace

bool StartsWithKeywordCall(std::u16string_view Text) {
  // No keyword holds "(", so only the text before the first one can be the
  // keyword.
  size_t Open = Text.find(u'(');
  return Open != Text.npos && FindNodeKind(Text.substr(0, Open)) != nullptr &&
         Text.find(u')', Open + 1) != Text.npos;
}

bool FilePathTextReadsBack(std::u16string_view Text, TextContext Context, TextTarget Target) {
  if (Text.empty() || Text.find(u'\0') != Text.npos || StartsWithKeywordCall(Text)) {
    return false;
  }
  if (Target == TextTarget::Utf8 && text::HasUnpairedSurrogate(Text)) {
    return false;
  }
  return Context == TextContext::Node || CutsAsOneNode(Text);
}

std::optional<std::u16string> FilePathCharacters(std::span<const uint8_t> Node) {
  // The smallest node accepted has one character after the header, so back() below has something
  // to read. If that character is the zero, the result is an empty string, not none.
  if (Node.size() < kPathNameOffset + 2 || (Node.size() - kPathNameOffset) % 2 != 0) {
    return std::nullopt;
  }
  std::u16string Text = text::Utf16FromLittleEndian(Node.subspan(kPathNameOffset));
  if (Text.back() != 0) {
    return std::nullopt;
  }
  Text.pop_back();
  if (Text.find(u'\0') != Text.npos) {
    return std::nullopt;
  }
  return Text;
}

std::optional<std::u16string> FilePathText(std::span<const uint8_t> Node, TextContext Context,
                                           TextTarget Target) {
  std::optional<std::u16string> Text = FilePathCharacters(Node);
  if (!Text || !FilePathTextReadsBack(*Text, Context, Target)) {
    return std::nullopt;
  }
  return Text;
}

}  // namespace devpath
