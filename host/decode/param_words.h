// The words that keyword parameters may hold in place of numbers, with the
// values the converter stores for them: one list per parameter, shared by
// the decoder (which writes the word for its value) and the warnings (which
// tell a word from a number that did not parse). The converter compares
// them exactly, in the same letter case.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace devpath {

struct Word {
  const char16_t *Text;
  uint64_t Value;
};

using WordList = std::span<const Word>;

// The word of a value, if the list has one (the first, if several).
std::optional<std::u16string> WordFor(WordList Words, uint64_t Value);

// The value of a parameter that equals one of the words.
std::optional<uint64_t> ValueOfWord(WordList Words, std::u16string_view Text);

inline constexpr Word kAtaChannelWords[] = {{u"Primary", 0}, {u"Secondary", 1}};
inline constexpr Word kAtaDeviceWords[] = {{u"Master", 0}, {u"Slave", 1}};
// NoTopology stands for 0; SAS and SATA open the structured form, whose
// value follows from the parameters after them.
inline constexpr Word kSasDeviceTypeWords[] = {{u"NoTopology", 0}, {u"SAS", 0}, {u"SATA", 1}};
inline constexpr Word kSasLocationWords[] = {{u"Internal", 0}, {u"External", 1}};
inline constexpr Word kSasConnectionWords[] = {{u"Direct", 0}, {u"Expanded", 1}};
inline constexpr Word kIpProtocolWords[] = {{u"TCP", 6}, {u"UDP", 17}};
// Any text other than Static means an address from DHCP.
inline constexpr Word kIpv4AddressTypeWords[] = {{u"DHCP", 0}, {u"Static", 1}};
// Any text other than the first two means a stateful configuration.
inline constexpr Word kIpv6OriginWords[] = {
    {u"Static", 0}, {u"StatelessAutoConfigure", 1}, {u"StatefulAutoConfigure", 2}};
// Any text other than CRC32C means no digest.
inline constexpr Word kIscsiDigestWords[] = {{u"None", 0}, {u"CRC32C", 1}};
// Login option bits 11 and 12; any other text leaves both clear, which is
// CHAP with mutual authentication.
inline constexpr Word kIscsiAuthenticationWords[] = {
    {u"CHAP_BI", 0}, {u"None", 0x800}, {u"CHAP_UNI", 0x1000}};
// An empty parameter or TCP is 0; any other text is 1.
inline constexpr Word kIscsiProtocolWords[] = {{u"TCP", 0}, {u"UDP", 1}};
// 115200 as a baud rate, 8 as data bits.
inline constexpr Word kUartDefaultWords[] = {{u"DEFAULT", 0}};
// Compared by the first character of the parameter alone.
inline constexpr Word kUartParityLetters[] = {{u"D", 0}, {u"N", 1}, {u"E", 2},
                                              {u"O", 3}, {u"M", 4}, {u"S", 5}};
inline constexpr Word kUartStopBitsWords[] = {{u"D", 0}, {u"1", 1}, {u"1.5", 2}, {u"2", 3}};
// Any other text, a number included, means no flow control.
inline constexpr Word kFlowControlWords[] = {{u"None", 0}, {u"Hardware", 1}, {u"XonXoff", 2}};
// Partition format and signature type of the two signature kinds.
inline constexpr Word kHdSignatureWords[] = {{u"MBR", 1}, {u"GPT", 2}};
inline constexpr Word kBbsDeviceTypeWords[] = {{u"Floppy", 1}, {u"HD", 2},  {u"CDROM", 3},
                                               {u"PCMCIA", 4}, {u"USB", 5}, {u"Network", 6}};

}  // namespace devpath
