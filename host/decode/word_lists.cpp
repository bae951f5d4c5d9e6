#include "host/decode/word_lists.h"

namespace devpath {

WordList UartParityWordList() {
  // The letters are ASCII.
  static const auto Texts = [] {
    std::array<std::array<char, 2>, std::size(kUartParityLetters)> Letters{};
    for (size_t Index = 0; Index < Letters.size(); Index++) {
      Letters[Index] = {static_cast<char>(kUartParityLetters[Index].Letter), 0};
    }
    return Letters;
  }();
  static const auto Words = [] {
    std::array<Word, std::size(kUartParityLetters)> List{};
    for (size_t Index = 0; Index < List.size(); Index++) {
      List[Index] = {Texts[Index].data(), kUartParityLetters[Index].Parity};
    }
    return List;
  }();
  return Words;
}

std::optional<std::u16string> WordFor(WordList Words, uint64_t Value) {
  for (const Word &Entry : Words) {
    if (Entry.Value == Value) {
      return WordText(Entry.Text);
    }
  }
  return std::nullopt;
}

std::optional<uint64_t> ValueOfWord(WordList Words, std::u16string_view Text) {
  for (const Word &Entry : Words) {
    std::string_view Candidate(Entry.Text);
    if (std::equal(Text.begin(), Text.end(), Candidate.begin(), Candidate.end())) {
      return Entry.Value;
    }
  }
  return std::nullopt;
}

std::u16string WordText(const char *Word) {
  // The words are ASCII.
  std::string_view Text(Word);
  return std::u16string(Text.begin(), Text.end());
}

}  // namespace devpath
