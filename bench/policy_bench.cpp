// Times glob matching on adversarial patterns and one policy over 100,000 findings.
// Build by hand from the repository root after a CMake build into build-perf:
//   g++ -std=c++20 -O2 -Iinclude bench/policy_bench.cpp build-perf/libtarvel_core.a -o policy_bench
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "tarvel/policy.h"

using namespace tarvel_osgrim;

// Times a single call of f on the steady clock and returns milliseconds; unlike check_timings
// there is no repeat, so each figure is one run.
template <class F>
double millis(F&& f) {
  auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

int main() {
  std::string stars;
  // Builds "a*" 1000 times (2000 bytes); the text below holds no 'b', so the pattern's trailing
  // "b*" puts every star's placement to the test.
  for (int i = 0; i < 1000; ++i) stars += "a*";
  const std::string text_a(1'000'000, 'a');
  bool m1 = false, m2 = false;
  double t1 = millis([&] { m1 = policy::glob_match("*" + stars + "b*", text_a); });
  // A 100,000-byte run of 'a' then 'b': each start in the all-'a' text matches far before failing
  // at the 'b'.
  const std::string piece = "*" + std::string(100'000, 'a') + "b*";
  double t2 = millis([&] { m2 = policy::glob_match(piece, text_a); });
  std::printf("glob 1000 stars vs 1e6 bytes: %.2f ms (match %d)\n", t1, m1);
  std::printf("glob 1e5-byte near-miss piece vs 1e6 bytes: %.2f ms (match %d)\n", t2, m2);

  const char* codes[] = {"E9001", "E9002", "E9003", "E9007", "E9040", "E9071"};
  std::vector<ValidationFinding> findings;
  // Column names cycle col_0_id to col_499_id, so each name appears 200 times and codes repeat
  // every six findings.
  for (size_t i = 0; i < 100'000; ++i) {
    findings.push_back(ValidationFinding::create(codes[i % 6], Severity::Warning, "m",
                                                 "col_" + std::to_string(i % 500) + "_id",
                                                 std::nullopt, {}, 0, {}, {}));
  }
  policy::Policy p;
  for (int i = 0; i < 20; ++i) {
    // "col_1*" also matches col_10_id through col_19_id and col_100_id onwards, so one rule covers
    // many columns.
    p.suppressions.push_back({policy::ColumnMatcher::from_pattern("col_" + std::to_string(i) + "*"),
                              codes[i % 6], "ack"});
    p.owners.push_back({policy::ColumnMatcher::from_pattern("*_" + std::to_string(i) + "*_id"),
                        "team" + std::to_string(i), std::nullopt});
    p.requirements.push_back({codes[i % 6], std::nullopt, 10, policy::RequirementOperator::Le});
  }
  policy::PolicyResult r;
  double t3 = millis([&] { r = policy::apply_policy(findings, p); });
  std::printf("apply_policy 1e5 findings, 20+20+20 rules: %.2f ms (%zu suppressed, %zu owned)\n",
              t3, r.suppressed.size(), r.attributions.size());
}
