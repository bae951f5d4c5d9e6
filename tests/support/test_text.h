// Text in tests: UTF-16 shown in failure messages, and ASCII written in a
// test as the UTF-16 the converter takes.
#pragma once

#include <string>
#include <string_view>

// The text with ASCII kept and every other character shown as '?', for
// failure messages and traces.
std::string Narrow(std::u16string_view Text);

// ASCII text as UTF-16, one character for each byte.
std::u16string Widen(std::string_view Ascii);
