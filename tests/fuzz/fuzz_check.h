// Checks shared by the fuzz targets: a failed check prints what broke and aborts, which
// libFuzzer reports as a crash and saves the input that caused it.
#pragma once

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "tarvel/json.h"
#include "tarvel/stats.h"

#define FUZZ_CHECK(cond, what)                                                            \
  do {                                                                                    \
    if (!(cond)) {                                                                        \
      std::fprintf(stderr, "fuzz check failed at %s:%d: %s\n", __FILE__, __LINE__, what); \
      std::abort();                                                                       \
    }                                                                                     \
  } while (0)

namespace tarvel_osgrim::fuzz {

// True when an evidence float is a NaN other than the one the reader produces: such a finding
// rightly gets a new id when read back, and so does the report's run id.
inline bool holds_foreign_nan(const OsgrimReport& report) {
  const auto foreign = [](double v) {
    return v != v && std::bit_cast<uint64_t>(v) != std::bit_cast<uint64_t>(kCanonicalNaN);
  };
  for (const ValidationFinding& f : report.findings) {
    for (const FindingEvidence& e : f.evidence) {
      bool found = false;
      std::visit(
          [&](const auto& item) {
            using T = std::decay_t<decltype(item)>;
            if constexpr (std::is_same_v<T, FindingEvidence::Range>) {
              found = foreign(item.min) || foreign(item.max);
            } else if constexpr (std::is_same_v<T, FindingEvidence::Ratio> ||
                                 std::is_same_v<T, FindingEvidence::Metric>) {
              found = foreign(item.value);
            }
          },
          e.v);
      if (found) return true;
    }
  }
  return false;
}

// Reads emitted JSON back; a failure aborts with the text.
inline OsgrimReport read_back(const std::string& emitted) {
  auto again = parse_osgrim_report_json(emitted);
  if (!again.ok()) {
    std::fprintf(stderr, "emitted JSON does not read back: %s\n%s\n", again.error().c_str(),
                 emitted.c_str());
    std::abort();
  }
  return std::move(again).value();
}

// The report's JSON reads back into a report whose JSON is the same bytes (with the same run
// id), and reading that again changes nothing: the writer and the reader agree on every report
// the system can hold.
inline void check_round_trip(const OsgrimReport& report) {
  const std::string first = emit_osgrim_report_json(report);
  const OsgrimReport once = read_back(first);
  const std::string second = emit_osgrim_report_json(once);
  if (!holds_foreign_nan(report)) {
    FUZZ_CHECK(once.run_id == report.run_id, "run id changed by the round trip");
    FUZZ_CHECK(second == first, "JSON changed by the round trip");
  }
  FUZZ_CHECK(emit_osgrim_report_json(read_back(second)) == second,
             "JSON changed by a second round trip");
}

}  // namespace tarvel_osgrim::fuzz
