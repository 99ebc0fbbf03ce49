// Temporal checks on one time column: order, future leakage and gaps.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "tarvel/dataframe.h"
#include "tarvel/report.h"

namespace tarvel_osgrim::temporal {

struct TemporalConfig {
  std::optional<int64_t> max_timestamp;  // leakage cutoff; absent: no leakage check
  std::optional<int64_t> gap_threshold;  // largest allowed step; absent: no gap check
};

// A float timestamp truncated toward zero, saturating at the 64-bit limits; NaN is 0.
int64_t saturating_timestamp(double v);

// a - b, saturating at the 64-bit limits instead of overflowing.
int64_t saturating_sub(int64_t a, int64_t b);

// Findings for the time column `time_col` of `frame`: E9050 (unsorted), E9052 (after the
// cutoff), E9053 (gaps) in that order, or E9054 alone when the column is missing or of a
// non-temporal kind. Never fails.
std::vector<ValidationFinding> detect_temporal_issues(const DataFrame& frame,
                                                      std::string_view time_col,
                                                      const TemporalConfig& config);

}  // namespace tarvel_osgrim::temporal
