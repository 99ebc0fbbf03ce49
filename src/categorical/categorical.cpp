// The categorical driver, its shared helpers, and the rare-level and high-cardinality passes.
#include "tarvel/categorical.h"

#include <algorithm>
#include <utility>

#include "passes.h"
#include "tarvel/text.h"
#include "tarvel/validation.h"

namespace tarvel_osgrim {

namespace categorical_detail {

// The byte count is reserved as capacity. Bytes below 0x80 are copied as code points directly, and
// anything else goes through the lossy decoder.
std::u32string decode_chars(std::string_view utf8) {
  std::u32string out;
  out.reserve(utf8.size());
  size_t pos = 0;
  while (pos < utf8.size()) {
    const auto byte = static_cast<unsigned char>(utf8[pos]);
    if (byte < 0x80) {  // ASCII, most text: no decoding step
      out.push_back(byte);
      ++pos;
    } else {
      out.push_back(utf8_next_lossy(utf8, pos));
    }
  }
  return out;
}

// This counts steps of utf8_next_lossy, which is one per decoded code point, without building the
// decoded text.
uint64_t char_count(std::string_view utf8) {
  uint64_t n = 0;
  size_t pos = 0;
  while (pos < utf8.size()) {
    utf8_next_lossy(utf8, pos);
    ++n;
  }
  return n;
}

// The share is capped at 1. For example, 5 rows of 20 give 0.25, and 30 of 20 give 1.0.
double capped_share(uint64_t rows, uint64_t n) {
  return std::min(static_cast<double>(rows) / static_cast<double>(n), 1.0);
}

// Evidence always comes in this order: items count, rows count, share of n_rows, then sample.
std::vector<FindingEvidence> tally_evidence(const TallyLabels& labels, uint64_t items,
                                            uint64_t rows, uint64_t n_rows, std::string sample) {
  return {FindingEvidence::count(labels.items, items), FindingEvidence::count(labels.rows, rows),
          FindingEvidence::ratio(labels.share, capped_share(rows, n_rows)),
          FindingEvidence::sample("sample", std::move(sample))};
}

void append_quoted(std::string& out, std::string_view value) {
  append_quote_debug(out, value, /*escape_grapheme_extend=*/true);
}

// Findings built here carry no row position (nullopt). The C-string lists are copied into owned
// string vectors.
ValidationFinding make_finding(std::string_view code, Severity severity, std::string message,
                               const std::string& column, std::vector<FindingEvidence> evidence,
                               uint64_t n_rows, std::initializer_list<const char*> assumptions,
                               std::initializer_list<const char*> next_checks) {
  return ValidationFinding::create(
      code, severity, std::move(message), column, std::nullopt, std::move(evidence), n_rows,
      std::vector<std::string>(assumptions.begin(), assumptions.end()),
      std::vector<std::string>(next_checks.begin(), next_checks.end()));
}

// The returned views point into `kept`, and their names point into `columns`, so both must outlive
// the result. Columns that have no text dictionary and no category counts are left out, so the
// result can be shorter than `columns`.
std::vector<CountedColumn> count_columns(const std::vector<NamedColumn>& columns,
                                         const TextDictionaries* texts, CountedTexts& kept) {
  // Every pass walks the values in byte order; packed in that order, a text column's values
  // are read from one block instead of from all over the column. Nothing in `kept`
  // reallocates once viewed.
  std::vector<CountedColumn> counted;
  kept.packed.clear();
  // Reserving one slot per column keeps emplace_back from reallocating, which keeps the earlier
  // packed strings and owned counts at fixed addresses.
  kept.packed.reserve(columns.size());
  kept.owned.clear();
  kept.owned.reserve(columns.size());
  for (size_t i = 0; i < columns.size(); ++i) {
    const auto& [name, column] = columns[i];
    std::optional<TextDictionary> local;
    if (const TextDictionary* dict = find_text_dictionary(texts, columns, i, local)) {
      // For example, texts "ab" and "c" in byte order pack into "abc" with ends {2, 3}, giving
      // views [0, 2) and [2, 3).
      const std::vector<uint32_t> order = dict->codes_in_byte_order();
      std::string& packed = kept.packed.emplace_back();
      std::vector<size_t> ends;
      ends.reserve(order.size());
      for (uint32_t code : order) {
        packed += dict->text(code);
        ends.push_back(packed.size());
      }
      // Views are cut only after packing is finished, because each += may move `packed`. That is
      // why end offsets are recorded instead of views.
      CountView view;
      view.reserve(order.size());
      for (size_t k = 0; k < order.size(); ++k) {
        const size_t begin = k == 0 ? 0 : ends[k - 1];
        view.emplace_back(std::string_view(packed).substr(begin, ends[k] - begin),
                          dict->counts[order[k]]);
      }
      counted.push_back(CountedColumn{&name, std::move(view)});
    } else if (std::optional<CategoryCounts> counts = category_counts(column)) {
      const CategoryCounts& owned = kept.owned.emplace_back(std::move(*counts));
      counted.push_back(CountedColumn{&name, CountView(owned.begin(), owned.end())});
    }
  }
  return counted;
}

namespace {

// E9016: several categories seen fewer than rare_count times.
void pass_rare_levels(const PassInput& in, std::vector<ValidationFinding>& out) {
  const CategoricalQualityConfig& cfg = in.config;
  for (const CountedColumn& col : in.columns) {
    // A column with fewer than two distinct values has no levels to compare.
    if (col.counts.size() < 2) continue;
    std::vector<std::pair<std::string_view, uint64_t>> rare;  // value order
    uint64_t total = 0;
    for (const auto& [value, count] : col.counts) {
      // Rarity is strict: with rare_count 5, counts 1 to 4 are rare and 5 is not.
      if (count < cfg.rare_count) {
        rare.emplace_back(value, count);
        total += count;
      }
    }
    if (rare.size() < cfg.min_rare_categories) continue;
    // This share is uncapped and feeds only the message; the evidence uses the capped share. For
    // example, 12 rare rows of 200 show as 6.0%.
    const double share = static_cast<double>(total) / static_cast<double>(in.n_rows);

    // The five rarest, equal counts in value order (the values are distinct): only they are
    // shown.
    const size_t shown = std::min<size_t>(rare.size(), 5);
    // Only the first `shown` entries are ordered, rarest first with ties broken by value; the rest
    // stay unordered and are not shown.
    std::partial_sort(rare.begin(), rare.begin() + static_cast<std::ptrdiff_t>(shown), rare.end(),
                      [](const auto& a, const auto& b) {
                        return a.second != b.second ? a.second < b.second : a.first < b.first;
                      });
    std::string sample;
    for (size_t i = 0; i < shown; ++i) {
      if (i > 0) sample += ", ";
      // Each shown entry is the quoted value, a colon and its count, joined by ", ".
      append_quoted(sample, rare[i].first);
      sample += ':';
      sample += std::to_string(rare[i].second);
    }

    std::string message = "column `" + *col.name + "` has " + std::to_string(rare.size()) +
                          " rare categories (count < " + std::to_string(cfg.rare_count) +
                          ") covering " + std::to_string(total) + " rows (" +
                          format_fixed(share * 100.0, 1) + "%)";
    out.push_back(make_finding(
        "E9016", Severity::Notice, std::move(message), *col.name,
        {FindingEvidence::count("n_rare_categories", rare.size()),
         FindingEvidence::count("total_rare_rows", total),
         FindingEvidence::ratio("rare_share", capped_share(total, in.n_rows)),
         FindingEvidence::count("n_distinct", col.counts.size()),
         FindingEvidence::sample("sample", std::move(sample))},
        in.n_rows,
        {"rare categories destabilise embeddings and one-hot encoders",
         "a category with count 1 in the training split contributes a leaf seen exactly once"},
        {"consider grouping rare categories into an `__other__` bucket",
         "or treating long-tail categories as the column's missing-value sentinel"}));
  }
}

// Columns at or above this distinct ratio look like identifiers and are left alone.
constexpr double kIdentifierLikeRatio = 0.95;

// E9017: more distinct values than one-hot encoding handles well.
void pass_high_cardinality(const PassInput& in, std::vector<ValidationFinding>& out) {
  const CategoricalQualityConfig& cfg = in.config;
  for (const CountedColumn& col : in.columns) {
    const uint64_t d = col.counts.size();
    // Dividing by at least 1 keeps a zero row count from dividing by zero.
    const double ratio =
        static_cast<double>(d) / static_cast<double>(std::max<uint64_t>(in.n_rows, 1));
    // For example, with threshold 50, 60 distinct values over 1000 rows (ratio 0.06) are reported.
    // 980 distinct values over 1000 rows (ratio 0.98) are skipped, and exactly 50 distinct values
    // are not reported.
    if (d <= cfg.one_hot_threshold || ratio >= kIdentifierLikeRatio) continue;
    std::string message = "column `" + *col.name + "` has " + std::to_string(d) +
                          " distinct values (> " + std::to_string(cfg.one_hot_threshold) +
                          " threshold); one-hot encoding may produce sparse unstable features";
    out.push_back(make_finding(
        "E9017", Severity::Notice, std::move(message), *col.name,
        {FindingEvidence::count("n_distinct", d),
         FindingEvidence::count("one_hot_threshold", cfg.one_hot_threshold),
         FindingEvidence::ratio("cardinality_ratio", std::min(ratio, 1.0))},
        in.n_rows,
        {"this is an encoding-design hint, not an ID-leakage claim (see E9072 for the ≥0.95 case)",
         "the threshold is heuristic; raise it for legitimately wide categorical features"},
        {"consider target / mean encoding, hashing trick, or a small embedding",
         "if downstream is tree-based, ordinal-encoding with care may be fine"}));
  }
}

}  // namespace
}  // namespace categorical_detail

std::vector<ValidationFinding> detect_all_categorical_quality(
    const std::vector<NamedColumn>& columns, const CategoricalQualityConfig& config,
    const TextDictionaries* texts) {
  using namespace categorical_detail;
  // The row count is taken from the first column alone.
  const uint64_t n_rows = columns.empty() ? 0 : columns.front().second.n_rows();
  // Every pass is silent below min_rows (the summary included), so nothing is counted either.
  if (n_rows < config.min_rows) return {};

  // Counts are built once per column and shared by passes 1 to 8.
  CountedTexts kept;
  // `kept` owns the texts that `counted` views and lives until the passes return.
  const std::vector<CountedColumn> counted = count_columns(columns, texts, kept);
  const PassInput in{counted, n_rows, config};

  std::vector<ValidationFinding> out;
  pass_rare_levels(in, out);
  pass_high_cardinality(in, out);
  pass_case_fold(in, out);
  pass_whitespace_punct(in, out);
  pass_near_duplicates(in, out);
  pass_mixed_scripts(in, out);
  pass_mojibake(in, out);
  pass_normalization(in, out);
  // This pass reads the E9080, E9081 and E9082 findings already in `out`, so it must run after the
  // passes that emit those codes.
  pass_channel_summary(in, out);
  return out;
}

std::vector<ValidationFinding> run_categorical_quality(const std::vector<NamedColumn>& columns,
                                                       const TextDictionaries* texts) {
  // The static config is built once and shared by every call.
  static const CategoricalQualityConfig kFixed{.terminal_chars = ".,!?;:",
                                               .rare_count = 5,
                                               .min_rare_categories = 2,
                                               .one_hot_threshold = 50,
                                               .min_rows = 10,
                                               .min_string_len = 4,
                                               .edit_distance_threshold = 2,
                                               .max_categories_for_edit_distance = 200,
                                               .mixed_script_max_distinct = 1,
                                               .min_script_chars = 3,
                                               .min_mojibake_hits = 1,
                                               .min_channels = 2};
  return detect_all_categorical_quality(columns, kFixed, texts);
}

}  // namespace tarvel_osgrim
