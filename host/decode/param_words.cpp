#include "host/decode/param_words.h"

namespace devpath {

std::optional<std::u16string> WordFor(WordList Words, uint64_t Value) {
  for (const Word &Entry : Words) {
    if (Entry.Value == Value) {
      // The words are ASCII.
      std::string_view Text(Entry.Text);
      return std::u16string(Text.begin(), Text.end());
    }
  }
  return std::nullopt;
}

std::optional<uint64_t> ValueOfWord(WordList Words, std::u16string_view Text) {
  for (const Word &Entry : Words) {
    std::string_view Candidate(Entry.Text);
    // The lengths are compared too, so SA does not match SAS.
    if (std::equal(Text.begin(), Text.end(), Candidate.begin(), Candidate.end())) {
      return Entry.Value;
    }
  }
  return std::nullopt;
}

}  // namespace devpath
