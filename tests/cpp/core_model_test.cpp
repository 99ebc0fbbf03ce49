/*
 * Fixes the hash primitives splitmix64, hash_bytes and fingerprint_compose against reference
 * values. It also rebuilds by hand the word lists from which finding ids and report run ids are
 * composed, so a change in byte layout, seed or word order fails here. Further tests check how
 * OsgrimReport sorts findings and counts severities, how DataFrame::from_columns rejects
 * mismatched lengths and renders errors, and how ByteDictColumn resolves entries. The last group
 * covers the NaN, infinity and signed-zero behaviour of quantile_f64, sort_filter_nan and
 * KahanSum.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tarvel/dataframe.h"
#include "tarvel/id.h"
#include "tarvel/report.h"
#include "tarvel/stats.h"

namespace tarvel_osgrim {
namespace {

constexpr uint64_t kFindingSeed = 0xf1edbeef00010001ULL;
constexpr uint64_t kAuditSeed = 0xa0a0a0a000060006ULL;

TEST(Fingerprint, ReferenceValues) {
  EXPECT_EQ(splitmix64(0), 0xe220a8397b1dcdafULL);
  EXPECT_EQ(hash_bytes(kFindingSeed, "abc"), 0x76abf46cc1babebdULL);
  EXPECT_EQ(hash_bytes(kFindingSeed, ""), 0xe3c910f55f00b446ULL);
  EXPECT_EQ(hash_bytes(kFindingSeed, ""), splitmix64(kFindingSeed));
  EXPECT_EQ(hash_bytes(kAuditSeed, "abc"), 0xea518d2c873cdce5ULL);
  const std::vector<uint64_t> parts = {1, 2, 3};
  EXPECT_EQ(fingerprint_compose(FingerprintDomain::Finding, "finding", parts),
            0x7511b31804fd6345ULL);
}

// fingerprint_compose hashes the label bytes, one zero byte, then each part as eight little-endian
// bytes, all under its domain's seed. The loop matches this against hash_bytes of that buffer for
// the Idea domain and shows that another domain's seed gives a different value.
TEST(Fingerprint, ComposeIsLabelZeroByteThenLittleEndianParts) {
  // Labels of 7, 8 and 9 bytes leave tails of 0, 1 and 2 bytes after the first block.
  for (std::string label : {"1234567", "12345678", "123456789"}) {
    std::string buf = label + std::string(1, '\0');
    EXPECT_EQ(fingerprint_compose(FingerprintDomain::Idea, label, {}),
              hash_bytes(0xdeadbeef00030003ULL, buf))
        << label;
    EXPECT_NE(fingerprint_compose(FingerprintDomain::Idea, label, {}),
              hash_bytes(0xc0dec0de00040004ULL, buf));
  }
  const std::vector<uint64_t> ab = {0x0102030405060708ULL, 9};
  const std::vector<uint64_t> ba = {9, 0x0102030405060708ULL};
  // Eighteen bytes: "x", the zero byte, 0x0102030405060708 lowest byte first, then 9 padded to
  // eight bytes.
  std::string buf("x\0\x08\x07\x06\x05\x04\x03\x02\x01\x09\0\0\0\0\0\0\0", 18);
  EXPECT_EQ(fingerprint_compose(FingerprintDomain::Edge, "x", ab),
            hash_bytes(0xedededed00050005ULL, buf));
  // Swapping the parts or the domain changes the result, so both order and domain enter the hash.
  EXPECT_NE(fingerprint_compose(FingerprintDomain::Edge, "x", ab),
            fingerprint_compose(FingerprintDomain::Edge, "x", ba));
  EXPECT_NE(fingerprint_compose(FingerprintDomain::Edge, "x", ab),
            fingerprint_compose(FingerprintDomain::Audit, "x", ab));
}

// An empty label still contributes the single zero byte, so the hashed buffer is one byte long.
TEST(Fingerprint, EmptyLabelHashesTheZeroByte) {
  const std::string_view no_label;  // a null data pointer
  EXPECT_EQ(fingerprint_compose(FingerprintDomain::Graph, no_label, {}),
            hash_bytes(0xc0dec0de00040004ULL, std::string(1, '\0')));
}

TEST(Fingerprint, Display) {
  // Hex output is sixteen lowercase digits with leading zeros; the debug form wraps the decimal
  // value.
  EXPECT_EQ(fingerprint_hex(255), "00000000000000ff");
  EXPECT_EQ(fingerprint_hex(0xABCDEF0123456789ULL), "abcdef0123456789");
  EXPECT_EQ(fingerprint_debug(255), "FingerprintId(255)");
}

// Builds a finding with sample size 0 and no assumptions or next checks, so the tests below vary
// only the fields the id depends on.
ValidationFinding finding(std::string_view code, Severity sev, std::string message,
                          std::optional<std::string> column = std::nullopt,
                          std::vector<FindingEvidence> evidence = {},
                          std::optional<RowRange> rows = std::nullopt) {
  // create takes code, severity, message, column, row range, evidence, sample size, assumptions
  // and suggested next checks in that order.
  return ValidationFinding::create(code, sev, std::move(message), std::move(column), rows,
                                   std::move(evidence), 0, {}, {});
}

TEST(Finding, ReferenceIds) {
  // Reference ids with the column absent and present; they differ, so the column enters the id.
  EXPECT_EQ(finding("E9010", Severity::Warning, "abc").id, 0x26ae9500e284c695ULL);
  EXPECT_EQ(finding("E9010", Severity::Warning, "abc", "abc").id, 0x256539ae2ff5ca10ULL);
}

TEST(Finding, WhatEntersTheId) {
  auto base = ValidationFinding::create("E9001", Severity::Notice, "m", "c", std::nullopt,
                                        {FindingEvidence::count("n", 1)}, 10, {"a"}, {"b"});
  auto other_meta = ValidationFinding::create("E9001", Severity::Notice, "m", "c", std::nullopt,
                                              {FindingEvidence::count("n", 1)}, 99, {"x"}, {});
  // Sample size, assumptions and next checks differ between base and other_meta yet the ids match,
  // so none of them enters the id.
  EXPECT_EQ(base.id, other_meta.id);

  auto e1 = FindingEvidence::count("a", 1);
  auto e2 = FindingEvidence::ratio("b", 0.5);
  // Each pair below differs in one respect that must change the id. These are evidence order, the
  // sign of a zero ratio, ratio versus metric with the same label and value, the order of a row
  // range's bounds, and an absent column versus an empty one.
  EXPECT_NE(finding("E9001", Severity::Info, "m", {}, {e1, e2}).id,
            finding("E9001", Severity::Info, "m", {}, {e2, e1}).id);
  EXPECT_NE(finding("E9001", Severity::Info, "m", {}, {FindingEvidence::ratio("r", 0.0)}).id,
            finding("E9001", Severity::Info, "m", {}, {FindingEvidence::ratio("r", -0.0)}).id);
  EXPECT_NE(finding("E9001", Severity::Info, "m", {}, {FindingEvidence::ratio("r", 2.0)}).id,
            finding("E9001", Severity::Info, "m", {}, {FindingEvidence::metric("r", 2.0)}).id);
  EXPECT_NE(finding("E9001", Severity::Info, "m", {}, {}, RowRange{3, 7}).id,
            finding("E9001", Severity::Info, "m", {}, {}, RowRange{7, 3}).id);
  EXPECT_NE(finding("E9001", Severity::Info, "m").id, finding("E9001", Severity::Info, "m", "").id);
}

TEST(Finding, ThreeWordsWithoutOptionalParts) {
  const auto f = finding("E9010", Severity::Warning, "abc");
  // Without column, row range or evidence, the id composes three words. They are the code's hash,
  // splitmix64 of the severity number (2 for Warning) XORed with a fixed constant, and the
  // message's hash.
  const std::vector<uint64_t> words = {
      hash_bytes(kFindingSeed, "E9010"),
      splitmix64(uint64_t{2} ^ 0xe1c30f28b5facda3ULL),
      hash_bytes(kFindingSeed, "abc"),
  };
  EXPECT_EQ(f.id, fingerprint_compose(FingerprintDomain::Finding, "finding", words));
}

TEST(Finding, EvidenceSerialisation) {
  // Letter, label, zero byte, payload: a sample of "xy" labelled "s" hashes "Ss\0xy".
  const auto f = finding("E1", Severity::Info, "m", {}, {FindingEvidence::sample("s", "xy")});
  // Info takes severity number 0, and the evidence item adds a fourth word after the message.
  const std::vector<uint64_t> words = {
      hash_bytes(kFindingSeed, "E1"),
      splitmix64(uint64_t{0} ^ 0xe1c30f28b5facda3ULL),
      hash_bytes(kFindingSeed, "m"),
      hash_bytes(kFindingSeed, std::string("Ss\0xy", 5)),
  };
  EXPECT_EQ(f.id, fingerprint_compose(FingerprintDomain::Finding, "finding", words));
}

OsgrimInputSummary summary(uint64_t rows, uint64_t cols) {
  // Label "ds" and an empty column schema, so only the row and column counts vary between calls.
  return OsgrimInputSummary{"ds", rows, cols, {}};
}

TEST(Report, CanonicalOrderAndCounts) {
  std::vector<ValidationFinding> fs = {
      finding("E9001", Severity::Error, "e"),        finding("E9001", Severity::Info, "i"),
      finding("E9001", Severity::Warning, "w", "b"), finding("E9001", Severity::Warning, "w", "a"),
      finding("E9001", Severity::Warning, "w"),      finding("E9000", Severity::Warning, "z", "z"),
  };
  // Findings sort by severity from Info up to Error, then by code, then by column, with an absent
  // column before any name and names in byte order. Here that puts the E9000 warning ahead of the
  // three E9001 warnings (no column, "a", "b").
  auto r = OsgrimReport::create(summary(1, 1), fs, {}, {});
  ASSERT_EQ(r.findings.size(), 6u);
  EXPECT_EQ(r.findings[0].severity, Severity::Info);
  EXPECT_EQ(r.findings[1].code, "E9000");
  EXPECT_FALSE(r.findings[2].column.has_value());
  EXPECT_EQ(*r.findings[3].column, "a");
  EXPECT_EQ(*r.findings[4].column, "b");
  EXPECT_EQ(r.findings[5].severity, Severity::Error);
  // Counts tally the findings by severity: one Info, no Notice, four Warnings and one Error.
  EXPECT_EQ(r.counts.info, 1u);
  EXPECT_EQ(r.counts.notice, 0u);
  EXPECT_EQ(r.counts.warning, 4u);
  EXPECT_EQ(r.counts.error, 1u);
  EXPECT_EQ(r.schema_version, 1u);
  EXPECT_FALSE(r.value_lineage.has_value());

  // Same severity, code and column: ordered by id.
  auto a = finding("E9001", Severity::Info, "one", "c");
  auto b = finding("E9001", Severity::Info, "two", "c");
  auto r2 = OsgrimReport::create(summary(1, 1), {a, b}, {}, {});
  EXPECT_LT(r2.findings[0].id, r2.findings[1].id);

  // Input order does not matter.
  std::vector<ValidationFinding> reversed(fs.rbegin(), fs.rend());
  auto r3 = OsgrimReport::create(summary(1, 1), reversed, {}, {});
  // Reversed input yields the same run id and the same id at each sorted position.
  EXPECT_EQ(r3.run_id, r.run_id);
  for (size_t i = 0; i < fs.size(); ++i) EXPECT_EQ(r3.findings[i].id, r.findings[i].id);
}

TEST(Report, RunIdWords) {
  OsgrimInputSummary in{"lbl", 10, 2, {{"a", "Int"}, {"b", "Str"}}};
  auto r = OsgrimReport::create(in, {}, {}, {"x"});
  // The run id composes the label hash, then the row and column counts, each XORed with one fixed
  // constant and passed through splitmix64. Then come the name and kind hashes of each schema
  // column in order, all under the Finding domain with label "osgrim-run".
  const std::vector<uint64_t> words = {
      hash_bytes(kFindingSeed, "lbl"),       splitmix64(10 ^ 0x3ecdb59e19ce4cffULL),
      splitmix64(2 ^ 0x3ecdb59e19ce4cffULL), hash_bytes(kFindingSeed, "a"),
      hash_bytes(kFindingSeed, "Int"),       hash_bytes(kFindingSeed, "b"),
      hash_bytes(kFindingSeed, "Str"),
  };
  EXPECT_EQ(r.run_id, fingerprint_compose(FingerprintDomain::Finding, "osgrim-run", words));

  // Assumptions do not enter; counts and their order do.
  EXPECT_EQ(OsgrimReport::create(in, {}, {}, {}).run_id, r.run_id);
  // Swapping rows and columns or changing the row count changes the run id, since each count has
  // its own position in the word list.
  EXPECT_NE(OsgrimReport::create(summary(5, 3), {}, {}, {}).run_id,
            OsgrimReport::create(summary(3, 5), {}, {}, {}).run_id);
  EXPECT_NE(OsgrimReport::create(summary(10, 1), {}, {}, {}).run_id,
            OsgrimReport::create(summary(11, 1), {}, {}, {}).run_id);

  auto f1 = ValidationFinding::create("E9001", Severity::Info, "m", {}, {}, {}, 0, {"a"}, {});
  auto f2 = ValidationFinding::create("E9001", Severity::Info, "m", {}, {}, {}, 0, {"b"}, {});
  auto f3 = ValidationFinding::create("E9001", Severity::Info, "n", {}, {}, {}, 0, {"a"}, {});
  // f1 and f2 differ only in assumptions and share a run id; f3 differs in its message and does
  // not. So a finding's message enters the run id while its assumptions do not.
  EXPECT_EQ(OsgrimReport::create(in, {f1}, {}, {}).run_id,
            OsgrimReport::create(in, {f2}, {}, {}).run_id);
  EXPECT_NE(OsgrimReport::create(in, {f1}, {}, {}).run_id,
            OsgrimReport::create(in, {f3}, {}, {}).run_id);
}

TEST(DataFrame, FromColumns) {
  // An empty column list is valid and yields zero rows and columns.
  auto empty = DataFrame::from_columns({});
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty.value().n_cols(), 0u);
  EXPECT_EQ(empty.value().n_rows(), 0u);

  auto zero_rows = DataFrame::from_columns({{"a", Column{StrColumn{}}}});
  ASSERT_TRUE(zero_rows.ok());
  EXPECT_EQ(zero_rows.value().n_rows(), 0u);

  std::vector<NamedColumn> cols;
  cols.emplace_back("a", Column{IntColumn{{1, 2, 3}}});
  cols.emplace_back("a", Column{CategoricalColumn{{"x", "y"}, {0, 1, 1}}});
  cols.emplace_back("c\"d", Column{FloatColumn{{1.0, 2.0}}});
  cols.emplace_back("e", Column{BoolColumn{{1, 0, 1, 0, 1}}});
  // The first column sets the expected length 3, and the repeated name "a" is accepted. The error
  // reports the first column of another length ("c\"d" with 2 rows), not the later five-row
  // column.
  auto bad = DataFrame::from_columns(cols);
  ASSERT_FALSE(bad.ok());
  const auto& mm = std::get<DataError::ColumnLengthMismatch>(bad.error().v);
  EXPECT_EQ(mm.expected, 3u);
  EXPECT_EQ(mm.got, 2u);
  EXPECT_EQ(mm.column, "c\"d");
  // The debug text escapes the quote inside the column name.
  EXPECT_EQ(bad.error().debug(),
            "ColumnLengthMismatch { expected: 3, got: 2, column: \"c\\\"d\" }");

  // Dropping the two mismatched columns leaves both columns named "a", kept in order with three
  // rows each.
  cols.pop_back();
  cols.pop_back();
  auto good = DataFrame::from_columns(cols);
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(good.value().n_rows(), 3u);
  EXPECT_EQ(good.value().columns()[1].first, "a");
  EXPECT_EQ(good.value().columns()[1].second.kind_name(), "Categorical");
}

TEST(DataFrame, ErrorDebugRendering) {
  EXPECT_EQ((DataError{DataError::ColumnNotFound{"a\tb\\"}}).debug(),
            "ColumnNotFound(\"a\\tb\\\\\")");
  EXPECT_EQ((DataError{DataError::InvalidOperation{std::string("x\0\x01y", 4)}}).debug(),
            "InvalidOperation(\"x\\0\\u{1}y\")");
}

TEST(ByteDict, EntryTextAndCodes) {
  ByteDictColumn d;
  d.entry_bytes = "redgo";
  // Each entry is an offset and length into entry_bytes: {0, 3} is "red" and {3, 2} is "go". {4,
  // 3} would need bytes up to 7 of a 5-byte buffer, so it reads as empty.
  d.entries = {{0, 3}, {3, 2}, {4, 3}};
  d.codes.codes = std::vector<uint16_t>{1, 65535};
  EXPECT_EQ(d.entry_text(0), "red");
  EXPECT_EQ(d.entry_text(1), "go");
  EXPECT_EQ(d.entry_text(2), "");  // runs past the buffer
  EXPECT_EQ(d.entry_text(3), "");  // no such entry
  d.entries.push_back({0xFFFFFFFFu, 0xFFFFFFFFu});
  EXPECT_EQ(d.entry_text(3), "");  // offset + length would overflow 32 bits
  auto it = d.codes.iter();
  EXPECT_EQ(it->next(), 1u);
  EXPECT_EQ(it->next(), 65535u);
  EXPECT_EQ(it->next(), std::nullopt);
  // The row count comes from the two codes, not from the four dictionary entries.
  Column c{CategoricalAdaptiveColumn{d}};
  EXPECT_EQ(c.n_rows(), 2u);
  EXPECT_EQ(c.kind_name(), "CategoricalAdaptive");
}

TEST(Stats, Quantiles) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<double> v = {4, 1, 3, 2};
  struct Case {
    std::vector<double> values;
    double q;
    std::optional<double> want;  // nullopt: absent; NaN compared by isnan
  };
  // Values sort with NaN dropped, and q places a position between neighbours: for {1, 2, 3, 4}, q
  // = 0.25 sits three quarters of the way from 1 to 2, giving 1.75, and q = 0.5 gives 2.5. A q
  // outside 0 to 1, a NaN q, and input with no non-NaN value give no result. Near infinities, {1,
  // inf} gives inf at 0.5 but NaN at 1.0, and {-inf, inf} is NaN even at 0.
  const std::vector<Case> cases = {
      {v, 0.5, 2.5},
      {v, 0.0, 1.0},
      {v, 1.0, 4.0},
      {v, 0.25, 1.75},
      {v, 1.5, {}},
      {v, -0.1, {}},
      {v, nan, {}},
      {{nan, nan}, 0.5, {}},
      {{nan, 7}, 0.3, 7},
      {{1, inf}, 0.5, inf},
      {{1, inf}, 1.0, nan},
      {{-inf, inf}, 0.0, nan},
      {{-inf, inf}, 0.5, nan},
      {{inf}, 0.5, inf},  // one value is returned as it is, not interpolated into NaN
      {{nan, -inf}, 1.0, -inf},
      {{}, 0.5, {}},
  };
  for (const auto& c : cases) {
    auto got = quantile_f64(c.values, c.q);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.q;
    if (!got) continue;
    if (std::isnan(*c.want)) {
      EXPECT_TRUE(std::isnan(*got)) << c.q;
    } else {
      EXPECT_EQ(*got, *c.want) << c.q;
    }
  }
}

TEST(Stats, SortFilterNan) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // NaN is removed and -0.0 sorts before 0.0 whatever their input order.
  auto s = sort_filter_nan(std::vector<double>{3, nan, -0.0, 0.0, 1});
  ASSERT_EQ(s.size(), 4u);
  EXPECT_TRUE(std::signbit(s[0]));
  EXPECT_FALSE(std::signbit(s[1]));
  EXPECT_EQ(s[2], 1.0);
  EXPECT_EQ(s[3], 3.0);
  auto z = sort_filter_nan(std::vector<double>{0.0, -0.0});
  EXPECT_TRUE(std::signbit(z[0]));
  EXPECT_FALSE(std::signbit(z[1]));
  EXPECT_TRUE(sort_filter_nan(std::vector<double>{nan}).empty());
}

TEST(Stats, SortFilterNanOfManyValuesKeepsTheTotalOrder) {
  // Enough values for the radix path, mixing every class of double (and negative NaN).
  const double specials[] = {-0.0,
                             0.0,
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::denorm_min(),
                             -std::numeric_limits<double>::denorm_min(),
                             std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::lowest(),
                             std::numeric_limits<double>::quiet_NaN(),
                             -std::numeric_limits<double>::quiet_NaN()};
  std::vector<double> values;
  uint64_t state = 1;
  // Every seventh value is drawn from the specials, negative NaN included. The rest are
  // pseudo-random 64-bit integers scaled by 1e-9, giving mixed signs and magnitudes.
  for (int i = 0; i < 5000; ++i) {
    state = splitmix64(state);
    values.push_back(i % 7 == 0 ? specials[state % std::size(specials)]
                                : static_cast<double>(static_cast<int64_t>(state)) * 1e-9);
  }
  std::vector<double> expected;
  for (double v : values) {
    if (!std::isnan(v)) expected.push_back(v);
  }
  // The reference is ordinary numeric order with -0.0 placed before 0.0, the same order the
  // smaller case above expects.
  std::stable_sort(expected.begin(), expected.end(), [](double a, double b) {
    return a < b || (a == b && std::signbit(a) && !std::signbit(b));
  });
  const std::vector<double> got = sort_filter_nan(values);
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) {
    // Bit patterns are compared so that a zero of the wrong sign counts as a mismatch.
    EXPECT_EQ(std::bit_cast<uint64_t>(got[i]), std::bit_cast<uint64_t>(expected[i])) << i;
  }
}

TEST(Stats, KahanSumSkipsExactZeros) {
  KahanSum k;
  // At 1e16 adjacent doubles are 2 apart, so a plain sum would round each added 1.0 away. The
  // compensation carries them, making the total exactly 1e16 + 2, and the trailing 0.0 must leave
  // that result untouched.
  k.add(1e16);
  k.add(1.0);
  k.add(1.0);
  k.add(0.0);
  EXPECT_EQ(k.sum(), 1e16 + 2.0);
}

}  // namespace
}  // namespace tarvel_osgrim
