// Chunked validation: bounded per-column samples folded chunk by chunk, then one frame.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "tarvel/dataframe.h"
#include "tarvel/options.h"
#include "tarvel/result.h"

namespace tarvel_osgrim::streaming {

inline constexpr uint64_t kDefaultSampleCap = 100000;
inline constexpr uint64_t kDefaultDistinctCap = 100000;

// What one schema column keeps between chunks; a Bool column keeps counters, not values.
struct ColumnState {
  struct Float {
    std::vector<double> samples;
  };
  struct Int {
    std::vector<int64_t> samples;
  };
  struct Str {
    StrColumn samples;
  };
  struct Bool {
    uint64_t rows = 0;
    uint64_t trues = 0;
  };
  std::variant<Float, Int, Str, Bool> v;

  // Kind of column this state accepts.
  ColumnKind kind() const;
};

// Nothing to return but success.
struct Done {};

// The core state of a chunked validation. Fields are public records; the methods keep
// `schema` and `states` in step, and report a broken pairing as an error.
struct StreamingValidator {
  std::string label = "dataset";
  std::vector<std::string> schema;  // column names of the first chunk that had columns
  uint64_t sample_cap = kDefaultSampleCap;
  uint64_t distinct_cap = kDefaultDistinctCap;  // stored; no result depends on it
  std::map<std::string, ColumnState> states;

  StreamingValidator() = default;
  explicit StreamingValidator(std::string label, uint64_t sample_cap = kDefaultSampleCap,
                              uint64_t distinct_cap = kDefaultDistinctCap);

  // Folds one chunk into the samples; a refused chunk leaves the state unchanged.
  Result<Done, std::string> ingest(const DataFrame& chunk);

  // One frame of the kept samples, every column min(rows ingested, sample_cap) rows long.
  // Consumes the samples (they are moved into the frame).
  Result<DataFrame, std::string> rebuild() &&;

  // Options of the final validation: `converted` (from a caller's dict) or the defaults,
  // with an empty dataset label replaced by this validator's label.
  ValidateOptions report_options(std::optional<ValidateOptions> converted) const;
};

// Number of true values among `kept` of `rows` Bool values with `trues` true, keeping the
// share of trues as closely as whole rows allow (ties round up).
uint64_t scaled_trues(uint64_t trues, uint64_t rows, uint64_t kept);

}  // namespace tarvel_osgrim::streaming
