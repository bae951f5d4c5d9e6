// UTF-16 text of user-interface and version sections to and from UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace fwfile {

// Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view Text);

// Nothing for text that is not well-formed UTF-8.
std::optional<std::u16string> Utf8ToUtf16(std::string_view Text);

}  // namespace fwfile
