// The categorical drift path: level distribution (TVD), new levels, cardinality and entropy.
#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "paths.h"
#include "tarvel/stats.h"
#include "tarvel/text.h"

namespace tarvel_osgrim {

// Shannon entropy in nats over the counts, with a compensated sum; e.g. two levels of 1 each give
// ln 2 ≈ 0.693, and no counts give 0.
double drift::category_entropy_shift_finding(const CategoryCounts& counts) {
  uint64_t total = 0;
  for (const auto& entry : counts) total += entry.second;
  if (total == 0) return 0.0;
  KahanSum h;
  for (const auto& entry : counts) {
    // Zero counts are skipped because 0·log 0 would give NaN.
    if (entry.second == 0) continue;
    const double p = static_cast<double>(entry.second) / static_cast<double>(total);
    h.add(-p * std::log(p));
  }
  return h.sum();
}

namespace drift_detail {
namespace {

using drift::DriftConfig;

// Sorts (text, count) pairs by bytes, merging equal texts and dropping texts never seen.
CategoryCounts sorted_counts(std::vector<std::pair<std::string_view, uint64_t>> tallies) {
  // Pairs sort by text bytes and then by count, so equal texts sit together and merge below.
  std::sort(tallies.begin(), tallies.end());
  CategoryCounts out;
  for (const auto& [text, count] : tallies) {
    // Dropping zero counts keeps unseen levels out of the union; e.g. an all-true Bool column has
    // just one level.
    if (count == 0) continue;
    if (!out.empty() && out.back().first == text) {
      out.back().second += count;
    } else {
      out.emplace_back(std::string(text), count);
    }
  }
  return out;
}

// Counts of a column's values as text: a Bool as "true"/"false", a Categorical code as its
// level (a code outside the levels as the empty text).
CategoryCounts text_counts(const Column& column) {
  // Any nonzero byte counts as true.
  if (const auto* b = column.get_if<BoolColumn>()) {
    uint64_t n_true = 0;
    for (uint8_t v : b->values) n_true += v != 0;
    const uint64_t n_false = b->values.size() - n_true;
    return sorted_counts({{"false", n_false}, {"true", n_true}});
  }
  if (const auto* c = column.get_if<CategoricalColumn>()) {
    // Every code at or past the level count falls into the extra slot and reads as the empty text,
    // which merges with a real empty level in sorted_counts.
    std::vector<uint64_t> per_code(c->categories.size() + 1, 0);  // last slot: out of range
    for (uint32_t code : c->codes) ++per_code[std::min<size_t>(code, c->categories.size())];
    std::vector<std::pair<std::string_view, uint64_t>> tallies;
    for (size_t code = 0; code < per_code.size(); ++code) {
      const std::string_view text =
          code < c->categories.size() ? std::string_view(c->categories[code]) : "";
      tallies.emplace_back(text, per_code[code]);
    }
    return sorted_counts(std::move(tallies));
  }
  // When reached from compare, only Str columns get here, since Bool and Categorical return above.
  return *category_counts(column);
}

// The caller chooses the severity; new_in_train appears only in the evidence, not in the message.
ValidationFinding distribution_shift_finding(const std::string& name, Severity severity, double tvd,
                                             uint64_t new_in_test, uint64_t new_in_train,
                                             uint64_t sample_size) {
  return ValidationFinding::create(
      "E9034", severity,
      "categorical distribution shift in `" + name + "` (TVD = " + format_fixed(tvd, 4) + ", " +
          std::to_string(new_in_test) + " new levels in test)",
      name, std::nullopt,
      {FindingEvidence::metric("tvd", tvd),
       FindingEvidence::count("new_levels_in_test", new_in_test),
       FindingEvidence::count("new_levels_in_train", new_in_train)},
      sample_size, {"TVD is computed over the union of categorical levels"},
      {"verify whether unseen levels are valid",
       "consider whether to one-hot encode unseen levels or retrain"});
}

ValidationFinding cardinality_jump_finding(const std::string& name, Severity severity,
                                           uint64_t d_train, uint64_t d_test, double ratio,
                                           uint64_t n_new, uint64_t sample_size) {
  // The count of new categories is new_in_test from the TVD walk.
  return ValidationFinding::create(
      "E9018", severity,
      "category cardinality of `" + name + "` jumped: train=" + std::to_string(d_train) +
          ", test=" + std::to_string(d_test) + " (\u00d7" + format_fixed(ratio, 2) + "); " +
          std::to_string(n_new) + " new categories in test",
      name, std::nullopt,
      {FindingEvidence::count("n_distinct_train", d_train),
       FindingEvidence::count("n_distinct_test", d_test),
       FindingEvidence::metric("cardinality_ratio", ratio),
       FindingEvidence::count("n_new_categories", n_new)},
      sample_size,
      {"cardinality explosion can be a real signal (new product SKUs) or an ingestion bug",
       "complement to E9034 TVD \u2014 TVD can be near 0 if each new category has tiny mass"},
      {"review the new categories; if they're unexpected, freeze your category mapping at train "
       "time",
       "consider mapping unknown categories to `__other__` instead of one-hot expansion"});
}

// Always a Notice, whatever the size of the shift.
ValidationFinding entropy_shift_finding(const std::string& name, double h_train, double h_test,
                                        double delta, uint64_t sample_size) {
  return ValidationFinding::create(
      "E9019", Severity::Notice,
      "category entropy of `" + name + "` shifted by " + format_fixed(delta, 3) +
          " nats: train_H=" + format_fixed(h_train, 3) + ", test_H=" + format_fixed(h_test, 3),
      name, std::nullopt,
      {FindingEvidence::metric("train_entropy_nats", h_train),
       FindingEvidence::metric("test_entropy_nats", h_test),
       FindingEvidence::metric("entropy_delta_nats", delta)},
      sample_size,
      {"Shannon entropy in nats; convert to bits by dividing by ln(2)",
       "captures concentration shifts (uniform \u2192 peaked) that TVD/cardinality miss"},
      {"inspect the top-K modes of each side to localise the concentration change",
       "if the column drives a downstream feature, retrain or re-calibrate"});
}

}  // namespace

// Compares the counts in three independent ways, each adding at most one finding: TVD with new
// levels, a jump in the number of distinct levels, and an entropy shift.
void compare_categorical(const std::string& name, const Column& train, const Column& test,
                         const DriftConfig& config, std::vector<ValidationFinding>& out) {
  const CategoryCounts a = text_counts(train);
  const CategoryCounts b = text_counts(test);
  const size_t nt = train.n_rows(), ns = test.n_rows();
  const uint64_t sample_size = nt + ns;

  // The union of levels in byte order: both count lists are sorted, so one merge walks it.
  KahanSum abs_diff;
  uint64_t new_in_test = 0, new_in_train = 0;
  size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    uint64_t train_count = 0, test_count = 0;
    // A level is taken from a alone when b is used up or a's text sorts first, and it raises
    // new_in_train; a test-only level raises new_in_test, and equal texts pair up.
    if (j == b.size() || (i < a.size() && a[i].first < b[j].first)) {
      train_count = a[i++].second;
      ++new_in_train;
    } else if (i == a.size() || b[j].first < a[i].first) {
      test_count = b[j++].second;
      ++new_in_test;
    } else {
      train_count = a[i++].second;
      test_count = b[j++].second;
    }
    // Shares are counts over row counts. E.g. train {a:3, b:1} and test {b:2, c:2}, with 4 rows
    // each: |0.75-0| + |0.25-0.5| + |0-0.5| = 1.5, so TVD is 0.75, with one new level each way.
    const double p = static_cast<double>(train_count) / static_cast<double>(nt);
    const double q = static_cast<double>(test_count) / static_cast<double>(ns);
    abs_diff.add(std::fabs(p - q));
  }
  // Half the summed gaps; when each side's counts sum to its row count, this lies in [0, 1].
  const double tvd = 0.5 * abs_diff.sum();
  // Error at the error threshold. Below it, a finding is still made when test has a new level: a
  // Warning at the warn threshold and a Notice otherwise.
  if (tvd >= config.category_tvd_error) {
    out.push_back(distribution_shift_finding(name, Severity::Error, tvd, new_in_test, new_in_train,
                                             sample_size));
  } else if (new_in_test > 0 || tvd >= config.category_tvd_warn) {
    const Severity severity =
        tvd >= config.category_tvd_warn ? Severity::Warning : Severity::Notice;
    out.push_back(
        distribution_shift_finding(name, severity, tvd, new_in_test, new_in_train, sample_size));
  }

  const uint64_t d_train = a.size(), d_test = b.size();
  // The ratio needs levels on both sides. E.g. with an explosion ratio of 2 and 10 train levels,
  // 30 test levels give 3, a Notice, and 40 give 4, a Warning.
  if (ns > 0 && d_train > 0 && d_test > 0) {
    const double ratio = static_cast<double>(d_test) / static_cast<double>(d_train);
    const double explosion = config.cardinality_explosion_ratio;
    if (ratio >= explosion) {
      const Severity severity = ratio < 2 * explosion ? Severity::Notice : Severity::Warning;
      out.push_back(cardinality_jump_finding(name, severity, d_train, d_test, ratio, new_in_test,
                                             sample_size));
    }
  }

  // Entropy is compared only when both sides have at least entropy_min_distinct levels, and the
  // absolute difference is tested.
  if (d_train >= config.entropy_min_distinct && d_test >= config.entropy_min_distinct) {
    const double h_train = drift::category_entropy_shift_finding(a);
    const double h_test = drift::category_entropy_shift_finding(b);
    const double delta = std::fabs(h_train - h_test);
    if (delta >= config.entropy_shift_warn) {
      out.push_back(entropy_shift_finding(name, h_train, h_test, delta, sample_size));
    }
  }
}

}  // namespace drift_detail
}  // namespace tarvel_osgrim
