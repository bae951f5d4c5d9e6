// Text in tests: UTF-16 shown in failure messages.
#pragma once

#include <string>
#include <string_view>

// The text with ASCII kept and every other character shown as '?', for
// failure messages and traces.
std::string Narrow(std::u16string_view Text);
