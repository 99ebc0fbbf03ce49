// Small column and finding helpers for the validation tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarvel/dataframe.h"
#include "tarvel/report.h"

namespace tarvel::testing {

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
  ByteDictColumn dict;
  for (const std::string& e : entries) {
    dict.entries.emplace_back(static_cast<uint32_t>(dict.entry_bytes.size()),
                              static_cast<uint32_t>(e.size()));
    dict.entry_bytes += e;
  }
  dict.codes.codes = std::move(codes);
  return Column{CategoricalAdaptiveColumn{std::move(dict)}};
}

// Findings of one code, in list order.
inline std::vector<const ValidationFinding*> with_code(const std::vector<ValidationFinding>& fs,
                                                       std::string_view code) {
  std::vector<const ValidationFinding*> out;
  for (const ValidationFinding& f : fs) {
    if (f.code == code) out.push_back(&f);
  }
  return out;
}

inline std::vector<std::string> codes_of(const std::vector<ValidationFinding>& fs) {
  std::vector<std::string> out;
  for (const ValidationFinding& f : fs) out.emplace_back(f.code);
  return out;
}

}  // namespace tarvel::testing
