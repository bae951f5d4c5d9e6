// The one text codec of the host tools and tests: strict UTF-8 to UTF-16
// for the CHAR16 strings the converter and the driver take, UTF-16 back to
// UTF-8, and hexadecimal text to bytes and back. Decoding never guesses: a
// text that is not well formed gives an error naming the first bad place.
// Only the lossy UTF-16 to UTF-8 below replaces, for text that is shown to
// people whatever code units it holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/pi/expected.h"

namespace text {

// The rule a text broke. Only the message of a decoder's pi::Error says
// it; the kind is what words the message.
enum class Fault {
  InvalidLeadByte,    // a byte that starts no UTF-8 sequence
  TruncatedSequence,  // the text ends inside a UTF-8 sequence
  InvalidSequence,    // a missing continuation byte, an overlong form, an encoded
                      // surrogate, or a value above U+10FFFF
  NulCharacter,       // U+0000, which would end a CHAR16 string early
  UnpairedSurrogate,  // a UTF-16 surrogate without its other half
  NotHexDigit,        // a character that is no hex digit where a digit must be
  CutHexByte,         // the text ends after the first digit of a byte
};

// The error of a decoder: Offset is Position, counted from 0 in the units of
// the decoded text (bytes of UTF-8, 16-bit units of UTF-16, characters of
// hexadecimal text) where the sequence that broke the rule starts; Message
// a sentence for an error message, positions counted from 1, such as
// "invalid UTF-8 sequence at byte 4".
pi::Error FaultAt(Fault Kind, size_t Position);

// RFC 3629 UTF-8 to UTF-16, code points above U+FFFF as surrogate pairs.
pi::Expected<std::u16string> Utf8ToUtf16(std::string_view Utf8);

// UTF-16 to UTF-8; a surrogate pair becomes the one code point it encodes.
pi::Expected<std::string> Utf16ToUtf8(std::u16string_view Utf16);

// True when some code unit is a surrogate without its other half: the text
// Utf16ToUtf8 refuses.
bool HasUnpairedSurrogate(std::u16string_view Utf16);

// UTF-8 of any 16-bit code units, for people and terminals: as Utf16ToUtf8,
// except that a surrogate without its other half becomes U+FFFD.
std::string Utf16ToUtf8Lossy(std::u16string_view Utf16);

// Code units from little-endian byte pairs, as CHAR16 text lies in memory;
// an odd last byte is dropped.
std::u16string Utf16FromLittleEndian(std::span<const uint8_t> Bytes);

// Text known to be ASCII (our own words and numbers) as UTF-16, one code
// unit for each byte.
std::u16string WidenAscii(std::string_view Ascii);

// Hex digits of either case, two per byte. Any of Separators may stand
// between bytes, never between the two digits of one. pi::ParseHexBytes,
// its error worded as the codec's.
pi::Expected<std::vector<uint8_t>> HexToBytes(std::string_view Hex,
                                              std::string_view Separators = {});

// Uppercase hex digits, two per byte, Separator between bytes: pi::HexBytes.
std::string BytesToHex(std::span<const uint8_t> Bytes, std::string_view Separator = {});

}  // namespace text
