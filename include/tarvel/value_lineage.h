// Per-value lineage records: which cleaning folds would change or merge each value.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "tarvel/dataframe.h"

namespace tarvel_osgrim {

struct ValueTransform {
  struct SentinelToken {
    std::string token;
    bool operator==(const SentinelToken&) const = default;
  };
  struct Lowercase {
    bool operator==(const Lowercase&) const = default;
  };
  struct WhitespacePunct {
    std::string punctuation;
    bool operator==(const WhitespacePunct&) const = default;
  };
  struct CombiningMarks {
    bool operator==(const CombiningMarks&) const = default;
  };
  struct LowCount {
    size_t count;
    size_t threshold;
    bool operator==(const LowCount&) const = default;
  };
  struct DistinctCapExceeded {
    size_t n_distinct;
    size_t cap;
    bool operator==(const DistinctCapExceeded&) const = default;
  };
  std::variant<SentinelToken, Lowercase, WhitespacePunct, CombiningMarks, LowCount,
               DistinctCapExceeded>
      v;
  bool operator==(const ValueTransform&) const = default;
};

struct LineageStage {
  ValueTransform transform;
  std::optional<std::string> after;
  std::set<std::string> collisions;
  bool operator==(const LineageStage&) const = default;
};

struct PerValueLineage {
  std::string column;
  std::string value;
  std::vector<LineageStage> stages;
  bool operator==(const PerValueLineage&) const = default;
};

// Keyed by (column name, value text).
using ValueLineageMap = std::map<std::pair<std::string, std::string>, PerValueLineage>;

// Which stages the lineage builder records, and its limits.
struct PerValueLineageConfig {
  bool sentinel_tokens = true;
  bool lowercase = true;
  bool whitespace_punct = true;
  bool combining_marks = true;
  bool low_count = true;
  size_t max_distinct = 10000;         // more distinct value texts: the column is only marked
  std::string punctuation = ".,!?;:";  // terminal set of the whitespace/punctuation fold
  size_t low_count_threshold = 5;      // a value seen fewer times is rare
};

// Folded form -> the raw values of one column having that form.
using FoldGroups = std::map<std::string, std::set<std::string>>;

// A stage when the fold changes the raw value or merges it with other values; else nothing.
std::optional<LineageStage> stage_if_meaningful(ValueTransform transform, std::string_view raw,
                                                const std::string& folded,
                                                const FoldGroups& groups);

// Lineage of every distinct value of every text-like column, keyed by (column, value).
ValueLineageMap build_per_value_lineage(const std::vector<NamedColumn>& columns,
                                        const PerValueLineageConfig& config = {});

}  // namespace tarvel_osgrim
