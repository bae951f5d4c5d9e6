#include "host/decode/param_words.h"

namespace devpath {

std::optional<std::u16string> WordFor(WordList Words, uint64_t Value) {
  for (const Word &Entry : Words) {
    if (Entry.Value == Value) {
      return std::u16string(Entry.Text);
    }
  }
  return std::nullopt;
}

std::optional<uint64_t> ValueOfWord(WordList Words, std::u16string_view Text) {
  for (const Word &Entry : Words) {
    if (Text == std::u16string_view(Entry.Text)) {
      return Entry.Value;
    }
  }
  return std::nullopt;
}

}  // namespace devpath
