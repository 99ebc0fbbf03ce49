// Small builders shared by the tests of the single-frame checks.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tarvel/dataframe.h"
#include "tarvel/options.h"
#include "tarvel/report.h"
#include "tarvel/validation.h"

namespace tarvel::fixtures {

inline Column ints(std::vector<int64_t> v) { return {IntColumn{std::move(v)}}; }
inline Column floats(std::vector<double> v) { return {FloatColumn{std::move(v)}}; }
inline Column strs(std::vector<std::string> v) { return {StrColumn{std::move(v)}}; }
inline Column bools(std::vector<uint8_t> v) { return {BoolColumn{std::move(v)}}; }
inline Column datetimes(std::vector<int64_t> v) { return {DateTimeColumn{std::move(v)}}; }
inline Column categorical(std::vector<std::string> levels, std::vector<uint32_t> codes) {
  return {CategoricalColumn{std::move(levels), std::move(codes)}};
}
// A byte dictionary over the given entries, codes stored at 8 bits.
inline Column adaptive(const std::vector<std::string>& entries, std::vector<uint8_t> codes) {
  // Each builder moves its vector into the matching column alternative, so the caller's vector is
  // left moved-from.
  ByteDictColumn d;
  d.codes.codes = std::move(codes);
  for (const auto& e : entries) {
    // Each entry is stored as an (offset, length) pair into entry_bytes, with the offset read
    // before the bytes are appended: entries "ab" and "c" give (0, 2) and (2, 1) over entry_bytes
    // "abc".
    d.entries.emplace_back(static_cast<uint32_t>(d.entry_bytes.size()),
                           static_cast<uint32_t>(e.size()));
    d.entry_bytes += e;
  }
  return {CategoricalAdaptiveColumn{std::move(d)}};
}

template <class T>
std::vector<T> repeat(T value, size_t n) {
  return std::vector<T>(n, value);
}

// A frame plus the settings one check reads.
struct Frame {
  std::vector<NamedColumn> columns;
  ValidationConfig config;
  NullMaskMap masks;

  Frame() = default;
  Frame(std::vector<NamedColumn> cols) : columns(std::move(cols)) {}

  CheckContext ctx() const {
    // The row count comes from the first column alone, and is 0 when there are no columns.
    const size_t n = columns.empty() ? 0 : columns.front().second.n_rows();
    return CheckContext{columns, config, masks, n};
  }
  // Each call builds a fresh context from the current columns, config and masks, so set those
  // fields before calling; it returns only what the check appends.
  std::vector<ValidationFinding> run(
      const std::function<void(const CheckContext&, std::vector<ValidationFinding>&)>& check)
      const {
    std::vector<ValidationFinding> out;
    check(ctx(), out);
    return out;
  }
};

// Returns the first evidence whose label matches, or nullptr if none does; the pointer points into
// f and is valid only while f lives.
inline const FindingEvidence* evidence(const ValidationFinding& f, const std::string& label) {
  for (const auto& e : f.evidence) {
    if (e.label() == label) return &e;
  }
  return nullptr;
}
inline uint64_t ev_count(const ValidationFinding& f, const std::string& label) {
  const auto* e = evidence(f, label);
  // A missing label records a non-fatal gtest failure and returns 0, so the test goes on; if the
  // label holds a different evidence kind, std::get throws std::bad_variant_access.
  EXPECT_NE(e, nullptr) << label;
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
  // As with the other readers, a missing label gives a neutral value, here {0, 0}.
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
  // Each text is kind_name(), a colon, then the label, in the finding's own evidence order.
  for (const auto& e : f.evidence) out.push_back(std::string(e.kind_name()) + ":" + e.label());
  return out;
}

}  // namespace tarvel::fixtures
