// Unicode character properties from generated tables (no Unicode library is linked).
#pragma once

#include <string>
#include <string_view>

namespace tarvel_osgrim::unicode {

// False for Cc, Cf, Cs, Co, Cn, Zl, Zp and Zs other than U+0020.
bool is_printable(char32_t c);
bool is_grapheme_extend(char32_t c);
bool is_white_space(char32_t c);

// Full lower-case mapping of a whole text (multi-character mappings, final sigma).
std::string to_lower(std::string_view utf8);

}  // namespace tarvel_osgrim::unicode
