// Times the personal-data scan over 1,000,000 e-mail-like and phone-like texts.
// Build by hand from the repository root after a CMake build into build-perf:
//   g++ -std=c++20 -O2 -Iinclude bench/pii_bench.cpp build-perf/libtarvel_core.a -o pii_bench
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "tarvel/validation.h"

int main() {
  constexpr size_t kRows = 1'000'000;
  std::vector<std::string> emails, phones;
  emails.reserve(kRows);
  phones.reserve(kRows);
  for (size_t i = 0; i < kRows; ++i) {
    emails.push_back("user" + std::to_string(i) + "@example.com");
    std::string digits = std::to_string(5550000000ULL + i);
    phones.push_back("(" + digits.substr(0, 3) + ") " + digits.substr(3, 3) + "-" +
                     digits.substr(6));
  }
  std::vector<tarvel_osgrim::NamedColumn> columns;
  columns.emplace_back("email", tarvel_osgrim::Column{tarvel_osgrim::StrColumn{std::move(emails)}});
  columns.emplace_back("phone", tarvel_osgrim::Column{tarvel_osgrim::StrColumn{std::move(phones)}});

  const auto start = std::chrono::steady_clock::now();
  const auto findings = tarvel_osgrim::run_pii_scan(columns);
  const auto stop = std::chrono::steady_clock::now();
  const double ms = std::chrono::duration<double, std::milli>(stop - start).count();
  std::printf("%zu rows x 2 columns: %zu findings in %.1f ms\n", kRows, findings.size(), ms);
  for (const auto& f : findings) std::printf("  %s\n", f.message.c_str());
  return 0;
}
