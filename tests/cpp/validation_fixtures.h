// Column builders, one-check frames and finding helpers shared by the tests.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarvel/dataframe.h"
#include "tarvel/options.h"
#include "tarvel/report.h"
#include "tarvel/validation.h"

namespace tarvel_osgrim::testing {

// Equal results, NaN matching any NaN and -0.0 told from 0.0.
inline bool same_bits(std::optional<double> a, std::optional<double> b) {
  // Presence must match first, and two empty optionals count as equal; the dereferences below run
  // only when both hold a value.
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  // NaN is handled before the bit test, so NaNs of any sign or payload match each other, and a NaN
  // never matches a number.
  if (std::isnan(*a) || std::isnan(*b)) return std::isnan(*a) && std::isnan(*b);
  // The raw bits tell -0.0 from 0.0, which operator== would call equal.
  return std::bit_cast<uint64_t>(*a) == std::bit_cast<uint64_t>(*b);
}

inline Column int_col(std::vector<int64_t> v) { return Column{IntColumn{std::move(v)}}; }
inline Column float_col(std::vector<double> v) { return Column{FloatColumn{std::move(v)}}; }
inline Column str_col(std::vector<std::string> v) { return Column{StrColumn{std::move(v)}}; }
inline Column bool_col(std::vector<uint8_t> v) { return Column{BoolColumn{std::move(v)}}; }
inline Column datetime_col(std::vector<int64_t> v) { return Column{DateTimeColumn{std::move(v)}}; }
inline Column categorical_col(std::vector<std::string> levels, std::vector<uint32_t> codes) {
  return Column{CategoricalColumn{std::move(levels), std::move(codes)}};
}
// Byte-dictionary column over `entries` whose rows carry `codes` stored at width T.
template <class T = uint8_t>
Column adaptive_col(const std::vector<std::string>& entries, std::vector<T> codes) {
  // Each entry is stored as an (offset, length) pair into entry_bytes, where the offset is the
  // byte count so far; for example {"ab", "c"} gives (0,2) and (2,1) over "abc".
  ByteDictColumn dict;
  for (const std::string& e : entries) {
    dict.entries.emplace_back(static_cast<uint32_t>(dict.entry_bytes.size()),
                              static_cast<uint32_t>(e.size()));
    dict.entry_bytes += e;
  }
  // The codes go in unchanged at width T, and this helper does not compare them with the entry
  // count.
  dict.codes.codes = std::move(codes);
  return Column{CategoricalAdaptiveColumn{std::move(dict)}};
}

// Findings of one code, in list order.
inline std::vector<const ValidationFinding*> with_code(const std::vector<ValidationFinding>& fs,
                                                       std::string_view code) {
  // The result points into fs, so it is only usable while fs lives and is not resized.
  std::vector<const ValidationFinding*> out;
  for (const ValidationFinding& f : fs) {
    if (f.code == code) out.push_back(&f);
  }
  return out;
}

inline std::vector<std::string> codes_of(const std::vector<ValidationFinding>& fs) {
  std::vector<std::string> out;
  // Duplicate codes are kept, one per finding, in list order.
  for (const ValidationFinding& f : fs) out.emplace_back(f.code);
  return out;
}

// 1, 2, ..., n.
inline std::vector<double> one_to(int n) {
  std::vector<double> v;
  // An n of zero or less gives an empty vector.
  for (int i = 1; i <= n; ++i) v.push_back(i);
  return v;
}

template <class T>
std::vector<T> repeat(T value, size_t n) {
  return std::vector<T>(n, value);
}

// A frame plus the settings one check reads.
struct Frame {
  // Columns, settings and null masks are plain members that a test sets before calling run or ctx.
  std::vector<NamedColumn> columns;
  ValidationConfig config;
  NullMaskMap masks;

  Frame() = default;
  Frame(std::vector<NamedColumn> cols) : columns(std::move(cols)) {}

  CheckContext ctx() const {
    // The row count is taken from the first column, and an empty frame counts as zero rows.
    const size_t n = columns.empty() ? 0 : columns.front().second.n_rows();
    return CheckContext{columns, config, masks, n};
  }
  std::vector<ValidationFinding> run(
      const std::function<void(const CheckContext&, std::vector<ValidationFinding>&)>& check)
      const {
    std::vector<ValidationFinding> out;
    // Each call starts from an empty output, so running several checks on one Frame never mixes
    // their findings.
    check(ctx(), out);
    return out;
  }
};

inline const FindingEvidence* evidence(const ValidationFinding& f, const std::string& label) {
  for (const auto& e : f.evidence) {
    // The first evidence item with the label wins, and later items with the same label are never
    // seen.
    if (e.label() == label) return &e;
  }
  return nullptr;
}
inline uint64_t ev_count(const ValidationFinding& f, const std::string& label) {
  const auto* e = evidence(f, label);
  // EXPECT_NE records a failure but lets the test go on, so the helper then returns a zero value
  // instead of dereferencing null.
  EXPECT_NE(e, nullptr) << label;
  // std::get throws bad_variant_access if the labelled evidence holds a different kind.
  return e ? std::get<FindingEvidence::Count>(e->v).value : 0;
}
inline double ev_ratio(const ValidationFinding& f, const std::string& label) {
  const auto* e = evidence(f, label);
  EXPECT_NE(e, nullptr) << label;
  return e ? std::get<FindingEvidence::Ratio>(e->v).value : 0;
}
inline double ev_metric(const ValidationFinding& f, const std::string& label) {
  const auto* e = evidence(f, label);
  EXPECT_NE(e, nullptr) << label;
  return e ? std::get<FindingEvidence::Metric>(e->v).value : 0;
}
inline std::pair<double, double> ev_range(const ValidationFinding& f, const std::string& label) {
  const auto* e = evidence(f, label);
  EXPECT_NE(e, nullptr) << label;
  if (!e) return {0, 0};
  const auto& r = std::get<FindingEvidence::Range>(e->v);
  return {r.min, r.max};
}
inline std::string ev_sample(const ValidationFinding& f, const std::string& label) {
  const auto* e = evidence(f, label);
  EXPECT_NE(e, nullptr) << label;
  return e ? std::get<FindingEvidence::Sample>(e->v).value : "";
}
// Labels and kinds of the evidence, in order, as "kind:label" texts.
inline std::vector<std::string> evidence_shape(const ValidationFinding& f) {
  std::vector<std::string> out;
  // Each text pairs kind_name() with the label, so a test can compare order and kinds in one
  // vector.
  for (const auto& e : f.evidence) out.push_back(std::string(e.kind_name()) + ":" + e.label());
  return out;
}

}  // namespace tarvel_osgrim::testing
