// UTF-16 text as the converter reads it, turned into UTF-8 for people and
// terminals. The converter takes any sequence of 16-bit code units; UTF-8
// can carry all of them except a surrogate that has no partner.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace devpath {

// True when some code unit is a high surrogate without a low one after it,
// or a low surrogate without a high one before it.
bool HasLoneSurrogate(std::u16string_view Text);

// UTF-8 of the text; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view Text);

// Strict UTF-8 (no overlong forms, no encoded surrogates, nothing above
// U+10FFFF) to UTF-16, code points above U+FFFF as surrogate pairs; none
// for text that is not UTF-8.
std::optional<std::u16string> Utf8ToUtf16(std::string_view Text);

// Code units from little-endian byte pairs; an odd last byte is dropped.
std::u16string Utf16At(std::span<const uint8_t> Bytes);

// ASCII text widened code unit by code unit (the decoder's own words and
// numbers).
std::u16string Widen(std::string_view Ascii);

}  // namespace devpath
