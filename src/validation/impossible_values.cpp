// Caller-stated impossible-value rules: missing column (E9012), rule not applicable to the
// column's kind (E9013), and violating values (E9014).
#include <algorithm>
#include <bit>
#include <cmath>
#include <unordered_set>
#include <variant>

#include "tarvel/text.h"
#include "tarvel/validation.h"

namespace tarvel_osgrim {

namespace {

// Every rule alternative carries a `column` member, so one generic visitor serves all of them; the
// reference points into the rule and lives as long as it does.
const std::string& rule_column(const ImpossibleValueRule& rule) {
  return std::visit([](const auto& r) -> const std::string& { return r.column; }, rule.v);
}

// Counts the violations and writes "row{i}={value}" for the first three.
class Violations {
 public:
  // Only the first three violations are formatted, so `format_value` runs at most three times
  // however many rows fail, while the count keeps rising. For example, failures at rows 4, 9, 12
  // and 30 give the sample "row4=…,row9=…,row12=…" and a count of 4.
  template <class Fmt>
  void add(size_t row, Fmt&& format_value) {
    if (count_ < 3) {
      if (count_ > 0) sample_.push_back(',');
      sample_ += "row" + std::to_string(row) + "=";
      format_value(sample_);
    }
    ++count_;
  }
  uint64_t count() const { return count_; }
  // Moves the buffer out, so call it once, after all rows are scanned.
  std::string take_sample() { return std::move(sample_); }

 private:
  uint64_t count_ = 0;
  std::string sample_;
};

// Tests every non-NaN value of a numeric column with `violates`.
template <class Pred>
void scan_numeric(const Column& column, Pred violates, Violations& v) {
  // A column that is neither Int nor Float is passed over with no violations; `apply_rule` checks
  // the kind first. Ints reach the predicate as int64_t and floats as double, so each predicate is
  // a generic lambda.
  if (const auto* c = column.get_if<IntColumn>()) {
    for (size_t r = 0; r < c->values.size(); ++r) {
      const int64_t x = c->values[r];
      if (violates(x)) v.add(r, [x](std::string& s) { s += std::to_string(x); });
    }
  } else if (const auto* c = column.get_if<FloatColumn>()) {
    for (size_t r = 0; r < c->values.size(); ++r) {
      const double x = c->values[r];
      // NaN is skipped before the predicate, so a NaN cell never counts as a violation under any
      // rule that scans through here.
      if (!std::isnan(x) && violates(x)) v.add(r, [x](std::string& s) { s += format_float(x); });
    }
  }
}

bool is_numeric(ColumnKind k) { return k == ColumnKind::Int || k == ColumnKind::Float; }

// Applies the rule to the column; false when the rule does not fit the column's kind.
bool apply_rule(const ImpossibleValueRule& rule, const Column& column, Violations& v) {
  const ColumnKind kind = column.kind();
  struct Apply {
    const Column& column;
    ColumnKind kind;
    Violations& v;
    bool operator()(const ImpossibleValueRule::InRange& r) const {
      if (!is_numeric(kind)) return false;
      scan_numeric(
          column,
          [&](auto x) {
            // Both bounds are inclusive: with min 0 and max 10, a value of 10 passes and 10.5
            // fails.
            const double d = static_cast<double>(x);
            return d < r.min || d > r.max;
          },
          v);
      return true;
    }
    bool operator()(const ImpossibleValueRule::AllowedFloats& r) const {
      if (kind != ColumnKind::Float) return false;
      std::unordered_set<uint64_t> allowed;
      // Allowed floats are matched by bit pattern, so 0.0 in the list does not admit -0.0, and the
      // reverse holds too.
      for (double a : r.values) allowed.insert(std::bit_cast<uint64_t>(a));
      scan_numeric(
          column,
          [&](auto x) {
            return !allowed.contains(std::bit_cast<uint64_t>(static_cast<double>(x)));
          },
          v);
      return true;
    }
    bool operator()(const ImpossibleValueRule::AllowedInts& r) const {
      if (kind != ColumnKind::Int) return false;
      const std::unordered_set<int64_t> allowed(r.values.begin(), r.values.end());
      // The kind check above guarantees the Int alternative, so the pointer is non-null.
      const auto& values = column.get_if<IntColumn>()->values;
      for (size_t row = 0; row < values.size(); ++row) {
        const int64_t x = values[row];
        if (!allowed.contains(x)) v.add(row, [x](std::string& s) { s += std::to_string(x); });
      }
      return true;
    }
    bool operator()(const ImpossibleValueRule::AllowedStrings& r) const {
      if (kind != ColumnKind::Str) return false;
      const StrColumn& values = *column.get_if<StrColumn>();
      // Each cell is copied into this one buffer for the set lookup, so no new string is built per
      // row.
      std::string cell;  // one buffer for the lookups
      for (size_t row = 0; row < values.size(); ++row) {
        const std::string_view x = values.at(row);
        cell.assign(x);
        if (!r.values.contains(cell)) {
          // The view `x` points into the column and is used only while the sample is written.
          v.add(row, [x](std::string& s) { append_quote_debug(s, x); });
        }
      }
      return true;
    }
    bool operator()(const ImpossibleValueRule::NonNegative&) const {
      if (!is_numeric(kind)) return false;
      // Zero passes here but counts as a violation under Positive below.
      scan_numeric(column, [](auto x) { return x < 0; }, v);
      return true;
    }
    bool operator()(const ImpossibleValueRule::Positive&) const {
      if (!is_numeric(kind)) return false;
      scan_numeric(column, [](auto x) { return x <= 0; }, v);
      return true;
    }
  };
  // The returned flag reports only whether the rule fits the column's kind; the violations
  // themselves are counted in `v`.
  return std::visit(Apply{column, kind, v}, rule.v);
}

ValidationFinding missing_column_finding(const std::string& column) {
  // The row count is 0 because there is no column to measure.
  return ValidationFinding::create(
      "E9012", Severity::Error, "impossible-value rule references missing column `" + column + "`",
      column, std::nullopt, {}, 0, {}, {"correct the rule or the schema"});
}

ValidationFinding not_applicable_finding(size_t variant, const std::string& column,
                                         const Column& c) {
  // `variant` is the index of the rule's alternative within the variant, the position among
  // InRange, AllowedFloats and the rest.
  return ValidationFinding::create(
      "E9013", Severity::Warning,
      "rule `Discriminant(" + std::to_string(variant) + ")` is not applicable to column `" +
          column + "` of type `" + std::string(c.kind_name()) + "` (skipped)",
      column, std::nullopt, {}, c.n_rows(), {"rule-column type mismatch"},
      {"choose a rule appropriate for the column type"});
}

ValidationFinding violations_finding(const std::string& column, uint64_t count, size_t len,
                                     std::string sample) {
  // Rate cases: 5 of 1000 rows gives 0.005, a Notice; 50 gives 0.05, a Warning; 100 gives exactly
  // 0.1, which is not below 0.1, so an Error. The max with 1 keeps the division defined for an
  // empty column.
  const double rate = static_cast<double>(count) / static_cast<double>(std::max<size_t>(len, 1));
  const Severity sev = rate < 0.01  ? Severity::Notice
                       : rate < 0.1 ? Severity::Warning
                                    : Severity::Error;
  return ValidationFinding::create(
      "E9014", sev,
      std::to_string(count) + " impossible values in `" + column + "` (" +
          format_fixed(rate * 100.0, 2) + "% of rows)",
      column, std::nullopt,
      {FindingEvidence::count("violations", count), FindingEvidence::ratio("violation_rate", rate),
       FindingEvidence::sample("sample", std::move(sample))},
      len, {"constraint defined by caller; Osgrim does not infer constraints"},
      {"fix at source if possible", "decide whether to filter or impute these rows"});
}

}  // namespace

// Rules run in order, and each one adds at most one finding: a missing column, a kind mismatch, or
// a violation report.
void check_impossible_values(const CheckContext& ctx, const std::vector<ImpossibleValueRule>& rules,
                             std::vector<ValidationFinding>& out) {
  for (const auto& rule : rules) {
    const std::string& name = rule_column(rule);
    // This is a linear search, so when two columns share a name the first one wins.
    const auto it = std::find_if(ctx.columns.begin(), ctx.columns.end(),
                                 [&](const NamedColumn& c) { return c.first == name; });
    if (it == ctx.columns.end()) {
      out.push_back(missing_column_finding(name));
      continue;
    }
    const Column& column = it->second;
    // A fresh tally per rule keeps counts and samples from carrying over between rules.
    Violations v;
    if (!apply_rule(rule, column, v)) {
      out.push_back(not_applicable_finding(rule.v.index(), name, column));
      continue;
    }
    // A rule that fits its column and finds no violation adds nothing.
    if (v.count() == 0) continue;
    out.push_back(violations_finding(name, v.count(), column.n_rows(), v.take_sample()));
  }
}

}  // namespace tarvel_osgrim
