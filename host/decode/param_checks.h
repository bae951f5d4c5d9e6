// The parameters of one keyword node text checked the way the keyword's
// builder reads them (ParamRule, node_forms.h): numbers that do not parse
// or do not fit, data that do not parse, parameters that are not read.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "host/decode/node_forms.h"
#include "host/decode/text_warnings.h"

namespace devpath {

// ParamText is the text between the keyword's "(" and the first ")";
// ParamStart its position in the whole text.
void CheckParams(const NodeKindRow &Row, std::u16string_view ParamText, size_t ParamStart,
                 std::vector<TextWarning> &Warnings);

// "character N" for a text position, counting from 1.
std::string CharacterAt(size_t Position);

// A text for a message: UTF-8 between quotes.
std::string Quoted(std::u16string_view Text);

}  // namespace devpath
