// The words that keyword parameters may hold in place of numbers, with the
// values the converter stores for them: the converter's own lists
// (devpath_text/param_words.h), and the words of the parameters that the
// converter tests one by one in its code. Shared by the decoder (which
// writes the word for its value) and the warnings (which tell a word from a
// number that did not parse). The converter compares them exactly, in the
// same letter case.
#pragma once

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

// A word and its value, as in the converter's lists (whose values are one
// byte; the decoder's own lists hold wider ones).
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

// The words that the converter's code tests for.

// NoTopology stands for 0; SAS and SATA open the structured form, whose
// value follows from the parameters after them.
inline constexpr Word kSasDeviceTypeWords[] = {{"NoTopology", 0}, {"SAS", 0}, {"SATA", 1}};
// Any text other than Static means an address from DHCP.
inline constexpr Word kIpv4AddressTypeWords[] = {{"DHCP", 0}, {"Static", 1}};
// Any text other than the first two means a stateful configuration.
inline constexpr Word kIpv6OriginWords[] = {{"Static", kIpv6OriginStatic},
                                            {"StatelessAutoConfigure", kIpv6OriginStateless},
                                            {"StatefulAutoConfigure", kIpv6OriginStateful}};
// Any text other than CRC32C means no digest.
inline constexpr Word kIscsiDigestWords[] = {{"None", 0}, {"CRC32C", 1}};
// Login option bits 11 and 12; any other text leaves both clear, which is
// CHAP with mutual authentication.
inline constexpr Word kIscsiAuthenticationWords[] = {
    {"CHAP_BI", 0}, {"None", kIscsiAuthenticationNone}, {"CHAP_UNI", kIscsiChapOneWay}};
// An empty parameter or TCP is 0; any other text is 1.
inline constexpr Word kIscsiProtocolWords[] = {{"TCP", 0}, {"UDP", 1}};
// 115200 as a baud rate, 8 as data bits.
inline constexpr Word kUartDefaultWords[] = {{"DEFAULT", 0}};
// Partition format and signature type of the two signature kinds.
inline constexpr Word kHdSignatureWords[] = {{"MBR", kSignatureMbr}, {"GPT", kSignatureGpt}};

}  // namespace devpath
