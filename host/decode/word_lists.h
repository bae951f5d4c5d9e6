// The words that keyword parameters may hold in place of numbers, with the
// values the converter stores for them, as the decoder holds them: the
// converter's packed lists (devpath_text/param_words.h) and the lists of the
// words that its code tests for one by one (devpath_text/tested_words.inc).
// Shared by the decoder (which writes the word for its value) and the
// warnings (which tell a word from a number that did not parse). The
// converter compares them exactly, in the same letter case.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "devpath_text/param_words.h"
#include "uefi/device_path_media.h"
#include "uefi/device_path_messaging.h"

namespace devpath {

// A word and its value: the field's value, or the bits of the iSCSI login
// options, which are wider than the one byte of the converter's packed lists.
struct Word {
  const char *Text;
  uint64_t Value;
};

using WordList = std::span<const Word>;

// A list of the converter's, as the decoder holds its words.
template <const auto &Words>
constexpr auto WordsOf() {
  std::array<Word, std::size(Words)> Copy{};
  for (size_t Index = 0; Index < Copy.size(); Index++) {
    Copy[Index] = {Words[Index].Keyword, Words[Index].Value};
  }
  return Copy;
}

template <const auto &Words>
inline constexpr auto kWordsOf = WordsOf<Words>();

// The word of a value, if the list has one (the first, if several).
std::optional<std::u16string> WordFor(WordList Words, uint64_t Value);

// The value of a parameter that equals one of the words.
std::optional<uint64_t> ValueOfWord(WordList Words, std::u16string_view Text);

// A word as text of a parameter: TestedWordText(TestedWord::k...) or a
// list's entry.
std::u16string WordText(const char *Word);

// The converter's lists.
inline constexpr WordList kAtaChannelWordList = kWordsOf<kAtaChannelWords>;
inline constexpr WordList kAtaDeviceWordList = kWordsOf<kAtaDeviceWords>;
inline constexpr WordList kSasLocationWordList = kWordsOf<kSasLocationWords>;
inline constexpr WordList kSasConnectionWordList = kWordsOf<kSasConnectionWords>;
inline constexpr WordList kIpProtocolWordList = kWordsOf<kIpProtocolWords>;
inline constexpr WordList kUartStopBitsWordList = kWordsOf<kUartStopBitsWords>;
// Any other text, a number included, means no flow control.
inline constexpr WordList kFlowControlWordList = kWordsOf<kFlowControlWords>;
inline constexpr WordList kBbsDeviceTypeWordList = kWordsOf<kBbsDeviceTypeWords>;
// The converter's parity letters as one-letter words; compared with the
// first character of the parameter alone.
WordList UartParityWordList();

// The words that the converter's code tests for: k<List>Words for each list
// of tested_words.inc.

struct TestedWordRow {
  std::string_view List;
  Word Entry;
};

inline constexpr TestedWordRow kTestedWordRows[] = {
#define TESTED_WORDS(List)
#define TESTED_WORD(List, Name, Text, Value) {#List, {Text, Value}},
#include "devpath_text/tested_words.inc"
};

constexpr size_t TestedWordCount(std::string_view List) {
  size_t Count = 0;
  for (const TestedWordRow &Row : kTestedWordRows) {
    Count += Row.List == List ? 1 : 0;
  }
  return Count;
}

// The words of one list, in row order.
template <size_t Count>
constexpr std::array<Word, Count> TestedWords(std::string_view List) {
  std::array<Word, Count> Words{};
  size_t Next = 0;
  for (const TestedWordRow &Row : kTestedWordRows) {
    if (Row.List == List) {
      Words.at(Next++) = Row.Entry;
    }
  }
  return Words;
}

#define TESTED_WORDS(List)                                                      \
  static_assert(TestedWordCount(#List) > 0, "the list " #List " has no words"); \
  inline constexpr auto k##List##Words = TestedWords<TestedWordCount(#List)>(#List);
#define TESTED_WORD(List, Name, Text, Value)
#include "devpath_text/tested_words.inc"

// True when every word belongs to a list that the rows open, so that no
// word is left out of the decoder's lists.
constexpr bool TestedWordsAreListed() {
  constexpr std::string_view kLists[] = {
#define TESTED_WORDS(List) #List,
#define TESTED_WORD(List, Name, Text, Value)
#include "devpath_text/tested_words.inc"
  };
  for (const TestedWordRow &Row : kTestedWordRows) {
    if (std::find(std::begin(kLists), std::end(kLists), Row.List) == std::end(kLists)) {
      return false;
    }
  }
  return true;
}
static_assert(TestedWordsAreListed(), "a row of tested_words.inc names a list it does not open");

}  // namespace devpath
