// Per-value lineage: for each distinct text value, the cleaning folds that change or merge it.
#include <algorithm>
#include <string_view>

#include "tarvel/text_folds.h"
#include "tarvel/unicode.h"
#include "tarvel/validation.h"
#include "tarvel/value_lineage.h"

namespace tarvel_osgrim {
namespace {

// Row key used for the single entry recorded for a column whose distinct count exceeds the cap.
constexpr char kSkipped[] = "__skipped__";

// Folded forms of each value in count-map order, and the groups they form.
struct Fold {
  // `forms[i]` is the folded form of the i-th value in `CategoryCounts` iteration order. `groups`
  // maps each folded form to the set of raw values that produce it.
  std::vector<std::string> forms;
  FoldGroups groups;
};

template <class F>
Fold fold_all(const CategoryCounts& counts, F fold) {
  Fold out;
  out.forms.reserve(counts.size());
  for (const auto& [value, n] : counts) {
    out.forms.push_back(fold(value));
    out.groups[out.forms.back()].insert(value);
  }
  return out;
}

void add_column(const std::string& name, const CategoryCounts& counts,
                const PerValueLineageConfig& config, ValueLineageMap& out) {
  // For example, 5000 distinct values with `max_distinct` 1000 yield only the ({name,
  // "__skipped__"}) entry and no per-value stages.
  if (counts.size() > config.max_distinct) {
    PerValueLineage entry{name, kSkipped, {}};
    entry.stages.push_back(LineageStage{
        ValueTransform{ValueTransform::DistinctCapExceeded{counts.size(), config.max_distinct}},
        std::nullopt,
        {}});
    out.insert_or_assign({name, kSkipped}, std::move(entry));
    return;
  }

  // All three folds run over every value before the per-value loop, so each stage can see every
  // other value that shares its folded form.
  const Fold lower = fold_all(counts, [](const std::string& v) { return unicode::to_lower(v); });
  const Fold ws = fold_all(counts, [&](const std::string& v) {
    return normalize_whitespace_punct(v, config.punctuation);
  });
  const Fold marks =
      fold_all(counts, [](const std::string& v) { return strip_combining_marks(v); });
  const bool has_common_value = std::any_of(counts.begin(), counts.end(), [&](const auto& kv) {
    return kv.second >= config.low_count_threshold;
  });

  // `i` walks in step with `counts` so that it indexes the parallel `forms` vectors.
  size_t i = 0;
  for (auto it = counts.begin(); it != counts.end(); ++it, ++i) {
    const auto& [value, count] = *it;
    PerValueLineage entry{name, value, {}};
    // A built-in sentinel gets only a `SentinelToken` stage. Folding and low-count checks are
    // skipped for it.
    if (config.sentinel_tokens && is_builtin_sentinel(value)) {
      entry.stages.push_back(
          LineageStage{ValueTransform{ValueTransform::SentinelToken{value}}, std::nullopt, {}});
      out.insert_or_assign({name, value}, std::move(entry));
      continue;
    }
    auto add = [&](std::optional<LineageStage> stage) {
      if (stage) entry.stages.push_back(std::move(*stage));
    };
    if (config.lowercase) {
      add(stage_if_meaningful(ValueTransform{ValueTransform::Lowercase{}}, value, lower.forms[i],
                              lower.groups));
    }
    // No whitespace/punctuation stage is added when that fold empties the value.
    if (config.whitespace_punct && !ws.forms[i].empty()) {
      add(stage_if_meaningful(ValueTransform{ValueTransform::WhitespacePunct{config.punctuation}},
                              value, ws.forms[i], ws.groups));
    }
    if (config.combining_marks) {
      add(stage_if_meaningful(ValueTransform{ValueTransform::CombiningMarks{}}, value,
                              marks.forms[i], marks.groups));
    }
    // A rare value is only worth flagging next to a common one.
    if (config.low_count && has_common_value && count < config.low_count_threshold) {
      entry.stages.push_back(
          LineageStage{ValueTransform{ValueTransform::LowCount{static_cast<size_t>(count),
                                                               config.low_count_threshold}},
                       std::nullopt,
                       {}});
    }
    out.insert_or_assign({name, value}, std::move(entry));
  }
}

}  // namespace

// `collisions` are the other raw values sharing `folded`. For example, "Paris" and "paris" both
// lowercase to "paris", so "paris" gets a stage even though its fold leaves it unchanged.
std::optional<LineageStage> stage_if_meaningful(ValueTransform transform, std::string_view raw,
                                                const std::string& folded,
                                                const FoldGroups& groups) {
  std::set<std::string> collisions;
  if (auto it = groups.find(folded); it != groups.end()) {
    for (const std::string& member : it->second) {
      // The set is iterated in ascending order, so inserting at `end()` always lands in the right
      // place.
      if (member != raw) collisions.insert(collisions.end(), member);
    }
  }
  // A fold that neither changes the value nor merges it with another adds no stage.
  if (folded == raw && collisions.empty()) return std::nullopt;
  return LineageStage{std::move(transform), folded, std::move(collisions)};
}

ValueLineageMap build_per_value_lineage(const std::vector<NamedColumn>& columns,
                                        const PerValueLineageConfig& config) {
  ValueLineageMap out;
  for (const auto& [name, column] : columns) {
    // Columns for which `category_counts` returns nothing are skipped. A repeated column name
    // replaces earlier entries through `insert_or_assign`.
    if (auto counts = category_counts(column)) add_column(name, *counts, config, out);
  }
  return out;
}

}  // namespace tarvel_osgrim
