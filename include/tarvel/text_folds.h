// Value counts and text folds shared by the categorical passes and per-value lineage.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarvel/dataframe.h"
#include "tarvel/text_dictionary.h"

namespace tarvel_osgrim {

// Distinct value texts with their row counts, sorted by text in byte order.
using CategoryCounts = std::vector<std::pair<std::string, uint64_t>>;

// Value text -> row count for Str, Categorical and CategoricalAdaptive columns; absent otherwise.
std::optional<CategoryCounts> category_counts(const Column& column);
// Value text -> row count of a text column from its dictionary.
CategoryCounts category_counts(const TextDictionary& dict);

// True when every byte is below 0x80: each character is then one byte, and no fold changes
// anything but ASCII letters and blanks.
bool is_ascii(std::string_view text);

// The value without leading white space and without trailing white space or characters of
// `trailing_chars`, in any interleaving; an ill-formed byte is never trimmed.
std::string_view trim_white_space(std::string_view value, std::string_view trailing_chars = {});

// Trims white space, then drops trailing white space and `terminal_chars`, then lower-cases;
// inner white space and leading punctuation stay.
std::string normalize_whitespace_punct(std::string_view value, std::string_view terminal_chars);

// Removes combining marks, keeping case.
std::string strip_combining_marks(std::string_view value);

}  // namespace tarvel_osgrim
