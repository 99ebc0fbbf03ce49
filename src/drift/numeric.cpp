// The numeric drift path: summary shifts, missingness shift and the KS / Wasserstein walk.
#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "paths.h"
#include "tarvel/stats.h"
#include "tarvel/text.h"
#include "tarvel/validation.h"

namespace tarvel_osgrim {
namespace {

// The values of an Int or Float column as doubles: a Float column's own values, an Int
// column's converted into `scratch`; nullopt for other kinds.
std::optional<std::span<const double>> numeric_values(const Column& column,
                                                      std::vector<double>& scratch) {
  // out stays empty unless with_numeric_values invokes the callback.
  std::optional<std::span<const double>> out;
  with_numeric_values(column, [&](const auto& values) {
    if constexpr (std::is_same_v<std::decay_t<decltype(values)>, std::vector<double>>) {
      // A vector<double> is viewed in place, and any other value vector is copied into scratch, so
      // the span lives only as long as the column or scratch.
      out = std::span<const double>(values);
    } else {
      scratch.assign(values.begin(), values.end());
      out = std::span<const double>(scratch);
    }
  });
  return out;
}

}  // namespace

namespace drift_detail {
namespace {

// Two passes: range, count and compensated sum, then the compensated squared deviations.
drift::NumericSummary summarize(std::span<const double> values) {
  // NaN counts as missing. min, max, mean, variance and std are set only when a valid value
  // exists, and the variance divides by n, not n-1. E.g. {1, 3, NaN} gives 2 valid, 1 missing,
  // mean 2, variance 1 and std 1.
  drift::NumericSummary s;
  s.len = values.size();
  double lo = 0.0, hi = 0.0;
  KahanSum sum;
  for (double v : values) {
    if (std::isnan(v)) continue;
    // The first valid value seeds both bounds.
    if (s.n_valid == 0 || v < lo) lo = v;
    if (s.n_valid == 0 || v > hi) hi = v;
    sum.add(v);
    ++s.n_valid;
  }
  s.n_missing = s.len - s.n_valid;
  if (s.n_valid == 0) return s;
  const double n = static_cast<double>(s.n_valid);
  const double mean = sum.sum() / n;
  KahanSum squares;
  // Squaring deviations from the first pass's mean, rather than raw values, keeps large offsets
  // from cancelling.
  for (double v : values) {
    if (std::isnan(v)) continue;
    const double d = v - mean;
    squares.add(d * d);
  }
  const double variance = squares.sum() / n;
  s.min = lo;
  s.max = hi;
  s.mean = mean;
  s.variance = variance;
  s.std = std::sqrt(variance);
  return s;
}

using drift::DriftConfig;
using drift::NumericSummary;

// |a - b| / max(|a|, 1e-12), capped at 1e6; NaN stays NaN.
double relative_shift(double train, double test) {
  // E.g. train 2 and test 3 give 0.5; a train value of 0 divides by 1e-12, so a test value of 1
  // gives 1e12, which is capped to 1e6.
  return nan_min(std::fabs(train - test) / nan_max(std::fabs(train), 1e-12), 1e6);
}

ValidationFinding mean_shift_finding(const std::string& name, Severity severity, double train,
                                     double test, double relative, uint64_t sample_size) {
  return ValidationFinding::create(
      "E9030", severity,
      "mean of `" + name + "` shifted: train=" + format_fixed(train, 6) +
          ", test=" + format_fixed(test, 6) + " (relative shift " + format_fixed(relative, 4) + ")",
      name, std::nullopt,
      {FindingEvidence::metric("train_mean", train), FindingEvidence::metric("test_mean", test),
       FindingEvidence::metric("relative_shift", relative)},
      sample_size, {"population-variance summary; not an inferential test"},
      {"inspect distribution shape with a histogram or kde",
       "if shift is intended (calibration), document it"});
}

ValidationFinding std_shift_finding(const std::string& name, double train, double test,
                                    double relative, uint64_t sample_size) {
  return ValidationFinding::create(
      "E9031", Severity::Warning,
      "std of `" + name + "` shifted: train=" + format_fixed(train, 6) +
          ", test=" + format_fixed(test, 6) + " (relative shift " + format_fixed(relative, 4) + ")",
      name, std::nullopt,
      {FindingEvidence::metric("train_std", train), FindingEvidence::metric("test_std", test),
       FindingEvidence::metric("relative_shift", relative)},
      sample_size, {"population variance; not an F-test"},
      {"check whether new sources or units were introduced"});
}

ValidationFinding range_widened_finding(const std::string& name, const NumericSummary& s,
                                        const NumericSummary& t, uint64_t sample_size) {
  return ValidationFinding::create("E9032", Severity::Notice,
                                   "range of `" + name + "` widened: train=[" +
                                       format_fixed(*s.min, 3) + ", " + format_fixed(*s.max, 3) +
                                       "], test=[" + format_fixed(*t.min, 3) + ", " +
                                       format_fixed(*t.max, 3) + "]",
                                   name, std::nullopt,
                                   {FindingEvidence::range("train_range", *s.min, *s.max),
                                    FindingEvidence::range("test_range", *t.min, *t.max)},
                                   sample_size, {"test data has values outside the train support"},
                                   {"extrapolation risk: model may behave unpredictably",
                                    "consider clipping or re-training with wider data"});
}

ValidationFinding missingness_shift_finding(const std::string& name, double rate_train,
                                            double rate_test, uint64_t sample_size) {
  return ValidationFinding::create(
      "E9035", Severity::Warning,
      "missingness rate of `" + name + "` shifted: train=" + format_fixed(rate_train, 3) +
          ", test=" + format_fixed(rate_test, 3),
      name, std::nullopt,
      {FindingEvidence::ratio("train_missing_rate", rate_train),
       FindingEvidence::ratio("test_missing_rate", rate_test)},
      sample_size, {"NaN treated as missing in float columns"},
      {"differential missingness is a strong drift signal", "check upstream ingestion changes"});
}

ValidationFinding distribution_shift_finding(const std::string& name, Severity severity, double d,
                                             double w1, uint64_t na, uint64_t nb,
                                             const DriftConfig& config) {
  // The sample size is na + nb, the valid counts after NaN removal, whereas the other numeric
  // findings count all values.
  return ValidationFinding::create(
      "E9039", severity,
      "numeric distribution shift in `" + name + "` (KS D = " + format_fixed(d, 4) +
          ", W1 = " + format_fixed(w1, 4) + ")",
      name, std::nullopt,
      {FindingEvidence::metric("ks_d", d), FindingEvidence::metric("wasserstein_1", w1),
       FindingEvidence::count("n_train_valid", na), FindingEvidence::count("n_test_valid", nb)},
      na + nb,
      {"exact two-sample KS D-statistic; not a significance test",
       "Wasserstein\u2081 has the same units as the values (not unit-free like KS)",
       "NaN excluded before sorting",
       "thresholds: warn \u2265 " + format_fixed(config.ks_d_warn, 2) + ", error \u2265 " +
           format_fixed(config.ks_d_error, 2)},
      {"inspect side-by-side ECDFs to localize the shift",
       "if drift is real, retrain or re-calibrate"});
}

// n must be nonzero; every caller here passes a nonempty size.
double share(size_t k, size_t n) { return static_cast<double>(k) / static_cast<double>(n); }

// Two-sample Kolmogorov-Smirnov D of two sorted lists; values compare in the IEEE total order,
// so -0.0 and +0.0 are different values.
double ks_statistic(std::span<const double> a, std::span<const double> b) {
  // Takes the next smallest key from either list, moves both indices past every copy of it, and
  // keeps the largest ECDF gap seen. E.g. a={1,2}, b={2,3}: after 1 the gap is 0.5, after 2 it is
  // |1-0.5| = 0.5, and after 3 it is 0, so D = 0.5.
  const size_t na = a.size(), nb = b.size();
  size_t i = 0, j = 0;
  double d = 0.0;
  while (i < na || j < nb) {
    const bool take_b = i == na || (j < nb && total_order_key(b[j]) < total_order_key(a[i]));
    const uint64_t x = total_order_key(take_b ? b[j] : a[i]);
    while (i < na && total_order_key(a[i]) == x) ++i;
    while (j < nb && total_order_key(b[j]) == x) ++j;
    // Measuring only after every copy of x is passed keeps a value common to both lists from
    // showing a false gap.
    d = std::max(d, std::fabs(share(i, na) - share(j, nb)));
  }
  return d;
}

// First Wasserstein distance: the exact area between the two step ECDFs of sorted lists,
// under ordinary comparison.
double wasserstein_1(std::span<const double> a, std::span<const double> b) {
  const size_t na = a.size(), nb = b.size();
  size_t i = 0, j = 0;
  // Reads a[0] and b[0], so both lists must be nonempty; the walk starts at the smaller first
  // value.
  double previous = b[0] < a[0] ? b[0] : a[0];
  KahanSum area;
  while (i < na || j < nb) {
    const double x = i == na || (j < nb && b[j] < a[i]) ? b[j] : a[i];
    const double dx = x - previous;
    // Before advancing, i and j count the values up to previous, so the ECDF gap is constant on
    // [previous, x). E.g. a={1,2}, b={2,3} add 0, 0.5·1 and 0.5·1, giving 1.0.
    if (dx > 0) area.add(std::fabs(share(i, na) - share(j, nb)) * dx);
    while (i < na && a[i] <= x) ++i;
    while (j < nb && b[j] <= x) ++j;
    previous = x;
  }
  return area.sum();
}

}  // namespace

// Findings come in three independent groups: summary shifts, missingness, then KS with
// Wasserstein.
void compare_numeric(const std::string& name, const Column& train, const Column& test,
                     const DriftConfig& config, std::vector<ValidationFinding>& out) {
  std::vector<double> train_scratch, test_scratch;
  // compare calls this only when both columns are Int or Float, so both optionals hold values.
  const std::span<const double> train_values = *numeric_values(train, train_scratch);
  const std::span<const double> test_values = *numeric_values(test, test_scratch);
  const NumericSummary s = summarize(train_values);
  const NumericSummary t = summarize(test_values);
  const uint64_t sample_size = s.len + t.len;

  if (s.mean && t.mean) {
    const double near_zero = config.mean_shift_near_zero_threshold;
    // When both means lie within near_zero of 0, the relative shift would divide by almost
    // nothing, so the mean, std and range checks are all skipped; a threshold of 0 or less turns
    // this off.
    const bool both_near_zero =
        near_zero > 0 && std::fabs(*s.mean) < near_zero && std::fabs(*t.mean) < near_zero;
    if (!both_near_zero) {
      const double mean_rel = relative_shift(*s.mean, *t.mean);
      // The error threshold is checked first, so at most one mean finding is made.
      if (mean_rel >= config.mean_shift_error) {
        out.push_back(
            mean_shift_finding(name, Severity::Error, *s.mean, *t.mean, mean_rel, sample_size));
      } else if (mean_rel >= config.mean_shift_warn) {
        out.push_back(
            mean_shift_finding(name, Severity::Warning, *s.mean, *t.mean, mean_rel, sample_size));
      }
      if (s.std && t.std) {
        const double std_rel = relative_shift(*s.std, *t.std);
        if (std_rel >= config.std_shift_warn) {
          out.push_back(std_shift_finding(name, *s.std, *t.std, std_rel, sample_size));
        }
      }
      // Only a test range reaching outside the train range counts; a narrower test range adds
      // nothing.
      if (s.min && s.max && t.min && t.max && (*t.min < *s.min || *t.max > *s.max)) {
        out.push_back(range_widened_finding(name, s, t, sample_size));
      }
    }
  }

  // Rates are missing counts over all values; e.g. 10 of 100 against 30 of 100 differ by 0.2.
  if (s.len > 0 && t.len > 0) {
    const double rate_train = share(s.n_missing, s.len);
    const double rate_test = share(t.n_missing, t.len);
    if (std::fabs(rate_train - rate_test) >= config.missingness_shift_warn) {
      out.push_back(missingness_shift_finding(name, rate_train, rate_test, sample_size));
    }
  }

  // sort_filter_nan supplies the sorted, NaN-free lists that both walks need.
  const std::vector<double> a = sort_filter_nan(train_values);
  const std::vector<double> b = sort_filter_nan(test_values);
  // At least two valid values per side are required, which also keeps wasserstein_1 away from
  // empty lists.
  if (a.size() < 2 || b.size() < 2) return;
  const double d = ks_statistic(a, b);
  Severity severity;
  if (d >= config.ks_d_error) {
    severity = Severity::Error;
  } else if (d >= config.ks_d_warn) {
    severity = Severity::Warning;
  } else {
    return;
  }
  // W1 is computed only once a finding is certain.
  out.push_back(distribution_shift_finding(name, severity, d, wasserstein_1(a, b), a.size(),
                                           b.size(), config));
}

}  // namespace drift_detail

// Gives nullopt for columns that are neither Int nor Float, and otherwise the summary as above.
std::optional<drift::NumericSummary> drift::numeric_summary(const Column& column) {
  std::vector<double> scratch;
  const std::optional<std::span<const double>> values = numeric_values(column, scratch);
  if (!values) return std::nullopt;
  return drift_detail::summarize(*values);
}

}  // namespace tarvel_osgrim
