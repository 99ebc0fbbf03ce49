// Times each check of a validation, and each categorical pass, on frames of 1,000,000 rows;
// Python only sees the whole call. Frames:
//   text    two text columns of 100 and 10,000 distinct values with case, white-space and
//           accent variants of each base word
//   unique  one text column of 1,000,000 distinct values
//   float   one float64 column drawn from a normal distribution, 5% NaN
//   mixed   the 10-column frame of bench_validate.py (floats, ints, bools, texts)
//   contact the mixed frame plus a column of e-mail-like and phone-like texts
//   numeric the numeric columns of bench_peers.py's frame: three floats with NaN, 20-sigma
//           outliers and -999, a shuffled unique id, a code of 0..20 and a flag
//   long    200 distinct texts of 20,000 characters that differ only in their last ones
// Build by hand from the repository root after a CMake build into build-perf:
//   g++ -std=c++20 -O2 -Iinclude -Isrc/categorical bench/check_timings.cpp \
//       build-perf/libtarvel_core.a -o check_timings
//   ./check_timings text unique float mixed contact [--rows N] [--repeat N]
// With --repeat N every time is the least of N runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "passes.h"
#include "tarvel/api.h"
#include "tarvel/categorical.h"
#include "tarvel/text_folds.h"
#include "tarvel/validation.h"

using namespace tarvel_osgrim;

namespace {

int g_repeat = 1;  // --repeat: each time is the least of this many runs

double time_ms(const std::function<void()>& fn) {
  double best = 0;
  for (int i = 0; i < g_repeat; ++i) {
    const auto start = std::chrono::steady_clock::now();
    fn();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (i == 0 || ms < best) best = ms;
  }
  return best;
}

// Base words turned into case, white-space, punctuation and accent variants.
std::vector<std::string> variant_levels(size_t distinct) {
  const char* accented[] = {"Zürich", "São Paulo", "Köln", "Montréal", "Málaga"};
  std::vector<std::string> out;
  for (size_t k = 0; out.size() < distinct; ++k) {
    std::string base = k % 10 == 0 ? std::string(accented[(k / 10) % 5]) + std::to_string(k)
                                   : "Level " + std::to_string(k);
    switch (k % 5) {
      case 0:
        out.push_back(base);
        break;
      case 1:
        out.push_back(base), out.push_back(" " + base);
        break;
      case 2: {
        std::string lower = base;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        out.push_back(base), out.push_back(lower);
        break;
      }
      case 3:
        out.push_back(base), out.push_back(base + ".");
        break;
      default:
        out.push_back(base), out.push_back(base + "  ");
        break;
    }
  }
  out.resize(distinct);
  return out;
}

Column pick_text(const std::vector<std::string>& levels, size_t rows, std::mt19937_64& rng) {
  std::vector<std::string> values;
  values.reserve(rows);
  std::uniform_int_distribution<size_t> pick(0, levels.size() - 1);
  for (size_t i = 0; i < rows; ++i) values.push_back(levels[pick(rng)]);
  return Column{StrColumn{std::move(values)}};
}

std::vector<NamedColumn> build_frame(const std::string& which, size_t rows) {
  std::mt19937_64 rng(7);
  std::vector<NamedColumn> columns;
  if (which == "text") {
    columns.emplace_back("levels_100", pick_text(variant_levels(100), rows, rng));
    columns.emplace_back("levels_10000", pick_text(variant_levels(10000), rows, rng));
  } else if (which == "unique") {
    std::vector<std::string> values;
    values.reserve(rows);
    for (size_t i = 0; i < rows; ++i) values.push_back("row " + std::to_string(i));
    columns.emplace_back("unique", Column{StrColumn{std::move(values)}});
  } else if (which == "float") {
    std::normal_distribution<double> normal(0.0, 1.0);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> values(rows);
    for (double& v : values) v = unit(rng) < 0.05 ? std::nan("") : normal(rng);
    columns.emplace_back("float", Column{FloatColumn{std::move(values)}});
  } else if (which == "numeric") {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < 3; ++i) {
      const double mean = 100.0 * (i + 1);
      std::normal_distribution<double> normal(mean, 15.0);
      std::vector<double> values(rows);
      for (double& v : values) {
        v = normal(rng);
        if (unit(rng) < 0.05) v = std::nan("");
        if (unit(rng) < 0.0005) v = mean + (unit(rng) < 0.5 ? -300.0 : 300.0);
        if (unit(rng) < 0.003) v = -999.0;
      }
      columns.emplace_back("f" + std::to_string(i), Column{FloatColumn{std::move(values)}});
    }
    std::vector<int64_t> ids(rows), codes(rows);
    for (size_t i = 0; i < rows; ++i) ids[i] = 1'000'000 + static_cast<int64_t>(i);
    std::shuffle(ids.begin(), ids.end(), rng);
    std::uniform_int_distribution<int64_t> code(0, 20);
    for (int64_t& v : codes) v = code(rng);
    columns.emplace_back("id", Column{IntColumn{std::move(ids)}});
    columns.emplace_back("code", Column{IntColumn{std::move(codes)}});
    std::vector<uint8_t> flags(rows);
    for (uint8_t& v : flags) v = unit(rng) < 0.3;
    columns.emplace_back("flag", Column{BoolColumn{std::move(flags)}});
  } else if (which == "long") {
    const std::string body(19'990, 'x');
    std::vector<std::string> levels;
    for (int k = 0; k < 200; ++k) {
      char tail[16];
      std::snprintf(tail, sizeof tail, "%010d", k);
      levels.push_back(body + tail);
    }
    // Each value 5 times: a frame of 1,000 rows whatever --rows says.
    columns.emplace_back("long", pick_text(levels, 1000, rng));
  } else if (which == "mixed" || which == "contact") {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < 3; ++i) {
      std::normal_distribution<double> normal(100.0 * (i + 1), 15.0);
      std::vector<double> values(rows);
      for (double& v : values) v = unit(rng) < 0.05 ? std::nan("") : normal(rng);
      columns.emplace_back("f" + std::to_string(i), Column{FloatColumn{std::move(values)}});
    }
    for (int64_t hi : {int64_t{1'000'000}, int64_t{50}}) {
      std::uniform_int_distribution<int64_t> pick(0, hi - 1);
      std::vector<int64_t> values(rows);
      for (int64_t& v : values) v = pick(rng);
      columns.emplace_back("i" + std::to_string(hi), Column{IntColumn{std::move(values)}});
    }
    for (double p : {0.3, 0.5}) {
      std::vector<uint8_t> values(rows);
      for (uint8_t& v : values) v = unit(rng) < p;
      columns.emplace_back("b" + std::to_string(p), Column{BoolColumn{std::move(values)}});
    }
    std::vector<std::string> levels;
    for (int k = 0; k < 200; ++k) levels.push_back("level_" + std::to_string(k));
    for (int k = 0; k < 8; ++k) levels.insert(levels.end(), {"N/A", "", "unknown"});
    for (int i = 0; i < 3; ++i) {
      columns.emplace_back("s" + std::to_string(i), pick_text(levels, rows, rng));
    }
    if (which == "contact") {
      std::uniform_int_distribution<uint64_t> user(0, 10 * rows), digits(0, 9'999'999);
      std::vector<std::string> values;
      values.reserve(rows);
      char phone[32];
      for (size_t i = 0; i < rows; ++i) {
        if (i % 2 == 0) {
          values.push_back("user" + std::to_string(user(rng)) + "@example.com");
        } else {
          const uint64_t d = digits(rng);
          std::snprintf(phone, sizeof phone, "(555) %03llu-%04llu",
                        static_cast<unsigned long long>(d / 10000),
                        static_cast<unsigned long long>(d % 10000));
          values.emplace_back(phone);
        }
      }
      columns.emplace_back("contact", Column{StrColumn{std::move(values)}});
    }
  }
  return columns;
}

void time_frame(const std::string& which, size_t frame_rows) {
  const std::vector<NamedColumn> columns = build_frame(which, frame_rows);
  if (columns.empty()) {
    std::fprintf(stderr, "unknown frame %s\n", which.c_str());
    return;
  }
  const size_t rows = columns.front().second.n_rows();
  std::printf("== %s: %zu rows x %zu columns\n", which.c_str(), rows, columns.size());
  const ValidationConfig config;
  const NullMaskMap none;
  std::vector<ValidationFinding> out;
  double total = 0;
  auto row = [&](const char* what, const std::function<void()>& fn) {
    const double ms = time_ms(fn);
    total += ms;
    std::printf("  %-34s %9.1f ms\n", what, ms);
  };
  // The checks read text columns through dictionaries built once, as a validation run does.
  std::optional<TextDictionaries> texts;
  row("text dictionaries", [&] { texts.emplace(columns); });
  SentinelDetection sentinels;
  row("string sentinels", [&] { sentinels = detect_string_sentinels(columns, config, &*texts); });
  const NullMaskMap effective = merge_null_mask_maps(none, std::move(sentinels.masks));
  // One set of sorted copies, as a run shares them: outliers sort, distribution shape reads
  // the runs taken then.
  SortedColumns sorted(columns);
  const CheckContext ctx{columns, config, effective, rows, nullptr, &*texts, &sorted};
  row("missingness E9001/E9002", [&] { check_missingness(ctx, out); });
  row("duplicate rows E9003", [&] { check_duplicate_rows(ctx, out); });
  row("constant columns E9010/E9011", [&] { check_constant_columns(ctx, out); });
  row("distinct ratio E9015", [&] { check_distinct_ratio(ctx, out); });
  row("outliers E9040/E9041", [&] { check_outliers(ctx, out); });
  row("sentinel candidates E9007", [&] { check_sentinel_candidates(ctx, out); });

  // The categorical passes one by one, as run_categorical_quality runs them.
  using namespace categorical_detail;
  const CategoricalQualityConfig cfg;
  std::vector<CountedColumn> counted;
  CountedTexts kept;
  row("categorical: value counts", [&] { counted = count_columns(columns, &*texts, kept); });
  const PassInput in{counted, rows, cfg};
  row("categorical: case fold E9080", [&] { pass_case_fold(in, out); });
  row("categorical: white space E9081", [&] { pass_whitespace_punct(in, out); });
  row("categorical: near duplicates E9082", [&] { pass_near_duplicates(in, out); });
  row("categorical: mixed scripts E9083", [&] { pass_mixed_scripts(in, out); });
  row("categorical: mojibake E9084", [&] { pass_mojibake(in, out); });
  row("categorical: normalisation E9086", [&] { pass_normalization(in, out); });
  row("categorical: summary E9085", [&] { pass_channel_summary(in, out); });
  // Rare levels and cardinality are private to the driver: the whole run includes them.
  std::printf("  %-34s %9.1f ms\n", "categorical: whole run (not summed)",
              time_ms([&] { run_categorical_quality(columns, &*texts); }));
  row("label encoding E9023", [&] { check_label_encoding_risk(ctx, out); });
  row("personal data E9090-E9093", [&] { run_pii_scan(columns, &*texts); });
  row("distribution shape E9024", [&] { check_distribution_shape(ctx, out); });
  row("belief: distinct + top counts", [&] {
    for (const auto& [name, column] : columns) {
      volatile size_t d = distinct_count(column);
      volatile uint64_t t = top_value_freq(column);
      (void)d, (void)t;
    }
  });
  std::printf("  %-34s %9.1f ms\n", "sum of the rows above", total);
  const double checks =
      time_ms([&] { validate_dataframe(columns, config, {}, nullptr, std::nullopt, none); });
  std::printf("  %-34s %9.1f ms\n", "every check, in sequence", checks);
  const auto df = DataFrame::from_columns(columns);
  if (df.ok()) {
    const double report = time_ms([&] { api::validate(df.value(), ValidateOptions{}); });
    std::printf("  %-34s %9.1f ms\n", "whole report (checks + beliefs)", report);
  }
}

}  // namespace

int main(int argc, char** argv) {
  size_t rows = 1'000'000;
  std::vector<std::string> frames;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--rows") == 0 && i + 1 < argc) {
      rows = std::stoul(argv[++i]);
    } else if (std::strcmp(argv[i], "--repeat") == 0 && i + 1 < argc) {
      g_repeat = std::stoi(argv[++i]);
    } else {
      frames.emplace_back(argv[i]);
    }
  }
  if (frames.empty()) frames = {"text", "unique", "float", "mixed", "contact", "numeric", "long"};
  for (const std::string& f : frames) time_frame(f, rows);
  return 0;
}
