// The words that keyword parameters may hold in place of numbers, with the
// values the converter stores for them, compared exactly in the same letter
// case: one list per parameter. The converter packs them into its image
// (devpath_text/node_builders.h), and names the words that its code tests
// for one by one (tested_words.inc); the host decoder writes the word of a
// value and tells a word from a number that did not parse.
#pragma once

#include "uefi/base_types.h"

// A keyword parameter and the field value that it stands for.
struct KeywordValue {
  CONST CHAR8 *Keyword;
  UINT8 Value;
};

constexpr KeywordValue kAtaChannelWords[] = {{"Primary", 0}, {"Secondary", 1}};
constexpr KeywordValue kAtaDeviceWords[] = {{"Master", 0}, {"Slave", 1}};
constexpr KeywordValue kSasLocationWords[] = {{"Internal", 0}, {"External", 1}};
constexpr KeywordValue kSasConnectionWords[] = {{"Direct", 0}, {"Expanded", 1}};
// Transport protocol words and their IP protocol numbers.
constexpr KeywordValue kIpProtocolWords[] = {{"UDP", 17}, {"TCP", 6}};
// Only these reach the UART flow control map; any other text is 0.
constexpr KeywordValue kFlowControlWords[] = {{"XonXoff", 2}, {"Hardware", 1}};
constexpr KeywordValue kUartStopBitsWords[] = {{"D", 0}, {"1", 1}, {"1.5", 2}, {"2", 3}};
// UART parity is chosen by the first character of the parameter alone, so
// "Even" means even.
struct ParityLetter {
  CHAR16 Letter;
  UINT8 Parity;
};

constexpr ParityLetter kUartParityLetters[] = {
    {u'D', 0}, {u'N', 1}, {u'E', 2}, {u'O', 3}, {u'M', 4}, {u'S', 5},
};

// The device type words of a BIOS boot node.
constexpr KeywordValue kBbsDeviceTypeWords[] = {
    {"Floppy", 1}, {"HD", 2}, {"CDROM", 3}, {"PCMCIA", 4}, {"USB", 5}, {"Network", 6},
};

// The words of tested_words.inc, by name.
enum class TestedWord : UINT8 {
#define TESTED_WORDS(List)
#define TESTED_WORD(List, Name, Text, Value) k##List##Name,
#include "devpath_text/tested_words.inc"
};

// The text of a word. Evaluated while compiling, so that a builder compares
// with the literal itself and the image holds no table of the words.
consteval CONST CHAR8 *TestedWordText(TestedWord Word) {
  CONST CHAR8 *CONST Texts[] = {
#define TESTED_WORDS(List)
#define TESTED_WORD(List, Name, Text, Value) Text,
#include "devpath_text/tested_words.inc"
  };
  return Texts[static_cast<UINT8>(Word)];
}
