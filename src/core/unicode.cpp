// Placeholder until the generated tables land: ASCII-only answers.
#include "tarvel/unicode.h"

namespace tarvel::unicode {

bool is_printable(char32_t c) { return c >= 0x20 && c != 0x7f; }
bool is_grapheme_extend(char32_t) { return false; }
bool is_white_space(char32_t c) { return c == ' ' || (c >= 0x09 && c <= 0x0d); }
std::string to_lower(std::string_view utf8) {
  std::string out(utf8);
  for (char& ch : out) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return out;
}

}  // namespace tarvel::unicode
