// Per-value lineage records: which cleaning folds would change or merge each value.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace tarvel {

struct ValueTransform {
  struct SentinelToken {
    std::string token;
  };
  struct Lowercase {};
  struct WhitespacePunct {
    std::string punctuation;
  };
  struct CombiningMarks {};
  struct LowCount {
    size_t count;
    size_t threshold;
  };
  struct DistinctCapExceeded {
    size_t n_distinct;
    size_t cap;
  };
  std::variant<SentinelToken, Lowercase, WhitespacePunct, CombiningMarks, LowCount,
               DistinctCapExceeded>
      v;
};

struct LineageStage {
  ValueTransform transform;
  std::optional<std::string> after;
  std::set<std::string> collisions;
};

struct PerValueLineage {
  std::string column;
  std::string value;
  std::vector<LineageStage> stages;
};

// Keyed by (column name, value text).
using ValueLineageMap = std::map<std::pair<std::string, std::string>, PerValueLineage>;

}  // namespace tarvel
