// Categorical-quality passes over the text-like columns of a frame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tarvel/dataframe.h"
#include "tarvel/report.h"
#include "tarvel/text_dictionary.h"

namespace tarvel_osgrim {

// Settings of the categorical passes; the defaults are the values validation always uses.
struct CategoricalQualityConfig {
  std::string terminal_chars = ".,!?;:";  // stripped from value ends by the E9081 fold
  uint64_t rare_count = 5;                // E9016: a category below this count is rare
  uint64_t min_rare_categories = 2;       // E9016: fewest rare categories for a finding
  uint64_t one_hot_threshold = 50;        // E9017: distinct count above which a column is wide
  uint64_t min_rows = 10;                 // frames with fewer rows get no finding at all
  uint64_t min_string_len = 4;            // E9082: fewest characters compared
  uint64_t edit_distance_threshold = 2;   // E9082: largest distance of a pair
  uint64_t max_categories_for_edit_distance = 200;  // E9082: distinct count above which no scan
  uint64_t mixed_script_max_distinct = 1;  // E9083: most script buckets of an unmixed value
  uint64_t min_script_chars = 3;           // E9083: fewest characters examined
  uint64_t min_mojibake_hits = 1;          // E9084: fewest signature hits of a mojibake value
  uint64_t min_channels = 2;               // E9085: fewest duplicate channels for a summary
};

// Runs the nine categorical passes (E9016, E9017, E9080, E9081, E9082, E9083, E9084, E9086,
// then the E9085 summary) over the Str, Categorical and CategoricalAdaptive columns; findings
// come pass by pass, columns in frame order within a pass. Reads the Str columns through
// `texts` when given. Never fails.
std::vector<ValidationFinding> detect_all_categorical_quality(
    const std::vector<NamedColumn>& columns, const CategoricalQualityConfig& config,
    const TextDictionaries* texts = nullptr);

}  // namespace tarvel_osgrim

// The names of the categorical module under its own namespace.
namespace tarvel_osgrim::categorical {
using tarvel_osgrim::CategoricalQualityConfig;
using tarvel_osgrim::detect_all_categorical_quality;
}  // namespace tarvel_osgrim::categorical
