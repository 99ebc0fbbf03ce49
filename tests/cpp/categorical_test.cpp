// Categorical-quality passes: rare levels, cardinality, variant groups, near duplicates,
// scripts, mojibake and the duplicate-channel summary.
#include "tarvel/categorical.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tarvel/validation.h"

namespace tarvel_osgrim {
namespace {

using Counts = std::vector<std::pair<std::string, size_t>>;

// Values in the given order, each repeated its count.
std::vector<std::string> expand(const Counts& counts) {
  std::vector<std::string> out;
  // Copies of each value are appended in the given order, and a count of zero appends nothing.
  for (const auto& [value, n] : counts) out.insert(out.end(), n, value);
  return out;
}

Column strs(std::vector<std::string> v) { return {StrColumn{std::move(v)}}; }

// The default name "c" is the column name that the expected messages quote as `c`.
std::vector<NamedColumn> one_column(const Counts& counts, std::string name = "c") {
  std::vector<NamedColumn> cols;
  cols.emplace_back(std::move(name), strs(expand(counts)));
  return cols;
}

// Runs the passes with the default configuration, unlike detect_all_categorical_quality, which
// takes an explicit config.
std::vector<ValidationFinding> run(const std::vector<NamedColumn>& cols) {
  return run_categorical_quality(cols);
}

// Copies the matching findings and keeps their order in the run, so tests can check which finding
// comes first.
std::vector<ValidationFinding> with_code(const std::vector<ValidationFinding>& fs,
                                         std::string_view code) {
  std::vector<ValidationFinding> out;
  for (const auto& f : fs) {
    if (f.code == code) out.push_back(f);
  }
  return out;
}

// Returns the first Count evidence with this label. When there is none, it records a non-fatal
// failure and returns 0 so the test keeps going.
uint64_t count_ev(const ValidationFinding& f, const std::string& label) {
  for (const auto& e : f.evidence) {
    if (const auto* c = std::get_if<FindingEvidence::Count>(&e.v); c && c->label == label) {
      return c->value;
    }
  }
  ADD_FAILURE() << "no count evidence " << label << " in " << f.code;
  return 0;
}

// A missing ratio returns -1, so it cannot pass for a zero share.
double ratio_ev(const ValidationFinding& f, const std::string& label) {
  for (const auto& e : f.evidence) {
    if (const auto* r = std::get_if<FindingEvidence::Ratio>(&e.v); r && r->label == label) {
      return r->value;
    }
  }
  ADD_FAILURE() << "no ratio evidence " << label << " in " << f.code;
  return -1;
}

// Text evidence other than the examples, such as "terminal_chars" and "channels", is read by
// passing its label.
std::string sample_ev(const ValidationFinding& f, const std::string& label = "sample") {
  for (const auto& e : f.evidence) {
    if (const auto* s = std::get_if<FindingEvidence::Sample>(&e.v); s && s->label == label) {
      return s->value;
    }
  }
  ADD_FAILURE() << "no sample evidence " << label << " in " << f.code;
  return "";
}

// Labels in stored order, so tests can pin the exact order of the evidence.
std::vector<std::string> labels(const ValidationFinding& f) {
  std::vector<std::string> out;
  for (const auto& e : f.evidence) out.push_back(e.label());
  return out;
}

// The only finding of a code; fails the test when there is not exactly one.
ValidationFinding single(const std::vector<ValidationFinding>& fs, std::string_view code) {
  // EXPECT rather than ASSERT, so a missing finding returns a default-constructed one and the
  // later checks fail instead of reading an empty vector.
  auto hits = with_code(fs, code);
  EXPECT_EQ(hits.size(), 1u) << code;
  return hits.empty() ? ValidationFinding{} : hits.front();
}

// The examples of the only finding of a code, or "" when there is none; fails the test when
// there are several.
std::string sample_of(const std::vector<ValidationFinding>& fs, std::string_view code) {
  // An empty result stands for "no finding", which the case tables use as their expected sample.
  const auto hits = with_code(fs, code);
  EXPECT_LE(hits.size(), 1u) << code;
  return hits.empty() ? std::string() : sample_ev(hits.front());
}

TEST(CategoricalDriver, FramesBelowTenRowsGetNothing) {
  // "x" fills the column; "Yes"/"yes" is a rare pair and a case-fold collision.
  for (size_t n : {0u, 2u, 9u, 10u}) {
    SCOPED_TRACE(n);
    // The empty frame for n == 0 avoids n - 2 wrapping around in size_t. At n == 2, "x" gets a
    // count of zero. Only the 10-row frame reaches the minimum and gets findings.
    const auto cols =
        n == 0 ? std::vector<NamedColumn>{} : one_column({{"x", n - 2}, {"Yes", 1}, {"yes", 1}});
    const auto fs = run(cols);
    EXPECT_EQ(fs.empty(), n < 10);
  }
}

TEST(CategoricalDriver, NonTextColumnsNeverGetFindings) {
  std::vector<int64_t> ints;
  std::vector<double> floats;
  std::vector<uint8_t> bools;
  for (int i = 0; i < 100; ++i) {
    // i % 60 gives 60 distinct values in 100 rows, which would fire the cardinality pass on a text
    // column (see the 60-in-100 case below). Here no column is text.
    ints.push_back(i % 60);
    floats.push_back(i % 60 + 0.5);
    bools.push_back(i % 7 == 0);
  }
  std::vector<NamedColumn> cols;
  cols.emplace_back("i", Column{IntColumn{ints}});
  cols.emplace_back("f", Column{FloatColumn{floats}});
  cols.emplace_back("b", Column{BoolColumn{bools}});
  cols.emplace_back("t", Column{DateTimeColumn{ints}});
  EXPECT_TRUE(run(cols).empty());
}

TEST(CategoricalDriver, EveryTextKindIsExamined) {
  // Premium x4 and premium x6 in each text representation.
  const std::vector<uint8_t> codes = {0, 0, 0, 0, 1, 1, 1, 1, 1, 1};
  ByteDictColumn dict;
  // Uint8 codes: four rows of entry 0 and six of entry 1.
  dict.codes.codes = codes;
  dict.entry_bytes = "Premiumpremium";
  // Each entry is an (offset, length) pair into entry_bytes: {0, 7} is "Premium" and {7, 7} is
  // "premium".
  dict.entries = {{0, 7}, {7, 7}};
  std::vector<NamedColumn> cols;
  cols.emplace_back("s", strs(expand({{"Premium", 4}, {"premium", 6}})));
  cols.emplace_back("k",
                    Column{CategoricalColumn{{"Premium", "premium"},
                                             std::vector<uint32_t>(codes.begin(), codes.end())}});
  cols.emplace_back("d", Column{CategoricalAdaptiveColumn{std::move(dict)}});
  std::vector<std::string> got;
  for (const auto& f : with_code(run(cols), "E9080")) {
    got.push_back(*f.column + " " + sample_ev(f));
  }
  const std::string sample = "\"premium\"=>\"Premium\":4|\"premium\":6";
  // All three representations must give the same sample, in frame order s, k, d.
  EXPECT_EQ(got, (std::vector<std::string>{"s " + sample, "k " + sample, "d " + sample}));
}

TEST(CategoricalDriver, PassesRunInFixedOrderColumnsInFrameOrder) {
  // Both columns fire every pass but the cardinality one; z precedes a in the frame.
  const Counts values = {{"Apple", 2},      {"apple", 2}, {"Мoscow", 2}, {"Ã©tÃ©", 2},
                         {"Cafe\u0301", 1}, {"Café", 1},  {"apple.", 2}};
  std::vector<NamedColumn> cols;
  cols.emplace_back("z", strs(expand(values)));
  cols.emplace_back("a", strs(expand(values)));
  std::vector<std::string> got;
  for (const auto& f : run(cols)) got.push_back(std::string(f.code) + ":" + *f.column);
  // Passes run in a fixed order, and within each pass columns follow the frame (z before a). The
  // E9085 summaries come last in column-name order, so a precedes z.
  const std::vector<std::string> want = {
      "E9016:z", "E9016:a", "E9080:z", "E9080:a", "E9081:z", "E9081:a", "E9082:z", "E9082:a",
      "E9083:z", "E9083:a", "E9084:z", "E9084:a", "E9086:z", "E9086:a", "E9085:a", "E9085:z"};
  EXPECT_EQ(got, want);
}

TEST(CategoricalDriver, EveryFindingHasColumnSampleSizeAndNoRange) {
  const auto fs = run(one_column({{"Apple", 4}, {"apple", 4}, {"b", 1}, {"c", 1}, {"d", 2}}));
  ASSERT_FALSE(fs.empty());
  for (const auto& f : fs) {
    EXPECT_EQ(f.column, "c") << f.code;
    EXPECT_FALSE(f.row_range.has_value()) << f.code;
    // sample_size is the row count: 4 + 4 + 1 + 1 + 2 = 12.
    EXPECT_EQ(f.sample_size, 12u) << f.code;
    EXPECT_FALSE(f.assumptions.empty()) << f.code;
    EXPECT_FALSE(f.suggested_next_checks.empty()) << f.code;
  }
}

TEST(RareLevels, ReportsRareCategoriesWithExamples) {
  // Ten rows. "c" and "b" each hold 1 row (below 5), so 2 rare categories cover 2 rows, which is
  // 20.0%.
  const auto f = single(run(one_column({{"a", 8}, {"c", 1}, {"b", 1}})), "E9016");
  EXPECT_EQ(f.severity, Severity::Notice);
  EXPECT_EQ(f.message, "column `c` has 2 rare categories (count < 5) covering 2 rows (20.0%)");
  EXPECT_EQ(labels(f), (std::vector<std::string>{"n_rare_categories", "total_rare_rows",
                                                 "rare_share", "n_distinct", "sample"}));
  EXPECT_EQ(count_ev(f, "n_rare_categories"), 2u);
  EXPECT_EQ(count_ev(f, "total_rare_rows"), 2u);
  EXPECT_DOUBLE_EQ(ratio_ev(f, "rare_share"), 0.2);
  EXPECT_EQ(count_ev(f, "n_distinct"), 3u);
  // Examples are listed by value even though "c" was supplied before "b".
  EXPECT_EQ(sample_ev(f), "\"b\":1, \"c\":1");
}

TEST(RareLevels, Cases) {
  struct Case {
    const char* name;
    Counts values;
    std::string sample;  // empty: no finding
  };
  const Case cases[] = {
      {"single distinct value", {{"a", 10}}, ""},
      {"only one rare category", {{"a", 9}, {"b", 1}}, ""},
      {"count five is not rare", {{"a", 5}, {"b", 5}}, ""},
      {"count order then value order, five shown",
       {{"a", 20}, {"d", 3}, {"c", 1}, {"h", 1}, {"b", 1}, {"e", 2}, {"f", 4}, {"g", 4}},
       "\"b\":1, \"c\":1, \"h\":1, \"e\":2, \"d\":3"},
      {"quoted values escape",
       {{"a", 10}, {"q\"t", 1}, {"tab\t", 1}},
       "\"q\\\"t\":1, \"tab\\t\":1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sample_of(run(one_column(c.values)), "E9016"), c.sample);
  }
}

TEST(RareLevels, CategoricalCountsOnlyValidCodesAndUsedCategories) {
  // "unused" is never coded; code 9 lies beyond the list.
  std::vector<uint32_t> codes(8, 0);
  codes.push_back(1);
  codes.push_back(2);
  // Code 9 lies past the four categories. a holds 8 rows, b 1 and c 1, so there are 3 distinct
  // values and "unused" is never counted. All 11 rows still count toward sample_size.
  codes.push_back(9);
  std::vector<NamedColumn> cols;
  cols.emplace_back("k", Column{CategoricalColumn{{"a", "b", "c", "unused"}, codes}});
  const auto f = single(run(cols), "E9016");
  EXPECT_EQ(count_ev(f, "n_distinct"), 3u);
  EXPECT_EQ(sample_ev(f), "\"b\":1, \"c\":1");
  EXPECT_EQ(f.sample_size, 11u);
}

TEST(CategoricalDriver, IllFormedCategoryBytesAreCharactersNotCrashes) {
  // Categories built in C++ need not be valid UTF-8; each bad byte reads as one U+FFFD.
  std::vector<uint32_t> codes = {0, 0, 0, 0, 1, 1, 1, 1, 2, 2};
  std::vector<NamedColumn> cols;
  // The literals are split because "\xffcd" would otherwise be read as a single hex escape that
  // swallows the c and d.
  const std::vector<std::string> levels = {
      "ab\xff"
      "cd",
      "ab\xff"
      "ce",
      "abc\xe2"};
  cols.emplace_back("k", Column{CategoricalColumn{levels, codes}});
  const auto fs = run(cols);
  // The replacement characters take part in edit distance like any other character, so all three
  // levels pair up: 3 pairs.
  EXPECT_EQ(count_ev(single(fs, "E9082"), "n_near_dup_pairs"), 3u);
  // All three levels count as mixing scripts once their bad bytes read as U+FFFD.
  EXPECT_EQ(count_ev(single(fs, "E9083"), "n_mixed_strings"), 3u);
}

TEST(HighCardinality, ThresholdAndIdentifierBound) {
  struct Case {
    size_t distinct;
    size_t rows;
    bool fires;
  };
  // The pass fires when distinct > 50 and the distinct/rows ratio is below 0.95. 50 does not fire
  // and 51 does. 60/60 = 1.0 and 95/100 = 0.95 fall to the identifier bound, while 94/100 still
  // fires.
  const Case cases[] = {{60, 100, true}, {60, 60, false},  {50, 100, false},
                        {51, 100, true}, {95, 100, false}, {94, 100, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.distinct) + " in " + std::to_string(c.rows));
    std::vector<std::string> v;
    // i % distinct yields exactly distinct values whenever rows >= distinct.
    for (size_t i = 0; i < c.rows; ++i) v.push_back("v" + std::to_string(i % c.distinct));
    std::vector<NamedColumn> cols;
    cols.emplace_back("c", strs(v));
    const auto fs = with_code(run(cols), "E9017");
    ASSERT_EQ(fs.size(), c.fires ? 1u : 0u);
    if (!c.fires) continue;
    EXPECT_EQ(fs[0].message, "column `c` has " + std::to_string(c.distinct) +
                                 " distinct values (> 50 threshold); one-hot encoding may "
                                 "produce sparse unstable features");
    EXPECT_EQ(count_ev(fs[0], "n_distinct"), c.distinct);
    EXPECT_EQ(count_ev(fs[0], "one_hot_threshold"), 50u);
    EXPECT_DOUBLE_EQ(ratio_ev(fs[0], "cardinality_ratio"),
                     static_cast<double>(c.distinct) / static_cast<double>(c.rows));
  }
}

TEST(CaseFold, PremiumGroup) {
  // Ten rows. The Premium/premium group covers 3 + 5 = 8, giving 0.8.
  const auto fs = run(one_column({{"Premium", 3}, {"premium", 5}, {"basic", 2}}));
  const auto f = single(fs, "E9080");
  EXPECT_EQ(f.severity, Severity::Warning);
  EXPECT_EQ(f.message,
            "column `c` has 1 case-fold collision group(s) covering 8 rows; e.g. "
            "\"Premium\"/\"premium\" treated as distinct");
  // The sample key is the lower-cased form, and members follow in value order, each with its
  // count.
  EXPECT_EQ(sample_ev(f), "\"premium\"=>\"Premium\":3|\"premium\":5");
  EXPECT_EQ(count_ev(f, "n_collision_groups"), 1u);
  EXPECT_EQ(count_ev(f, "rows_in_collisions"), 8u);
  EXPECT_DOUBLE_EQ(ratio_ev(f, "collision_row_share"), 0.8);
  // Members differing only by case are no whitespace/punctuation variant.
  EXPECT_TRUE(with_code(fs, "E9081").empty());
}

TEST(CaseFold, CountsAllGroupsButShowsThree) {
  // Four groups covering 8 rows are counted, but the sample shows only the first three keys. "zz"
  // has no case partner, so it is left out.
  const auto f = single(run(one_column({{"Aa", 1},
                                        {"aa", 1},
                                        {"Bb", 1},
                                        {"bb", 1},
                                        {"Cc", 1},
                                        {"cc", 1},
                                        {"Dd", 1},
                                        {"dd", 1},
                                        {"zz", 2}})),
                        "E9080");
  EXPECT_EQ(count_ev(f, "n_collision_groups"), 4u);
  EXPECT_EQ(count_ev(f, "rows_in_collisions"), 8u);
  EXPECT_EQ(sample_ev(f),
            "\"aa\"=>\"Aa\":1|\"aa\":1; \"bb\"=>\"Bb\":1|\"bb\":1; "
            "\"cc\"=>\"Cc\":1|\"cc\":1");
}

TEST(WhitespacePunct, UsaGroupWithoutEmptyKeys) {
  // "..." and "   " both fold to nothing and must not form a group of their own.
  const auto fs = run(one_column({{"USA", 4}, {"USA.", 3}, {" USA ", 3}, {"...", 1}, {"   ", 1}}));
  const auto f = single(fs, "E9081");
  EXPECT_EQ(f.severity, Severity::Notice);
  EXPECT_EQ(f.message,
            "column `c` has 1 whitespace/punctuation variant group(s) covering 10 rows; e.g. "
            "\"USA\"/\"USA.\"/\" USA \"");
  EXPECT_EQ(labels(f), (std::vector<std::string>{"n_variant_groups", "rows_in_variants",
                                                 "variant_row_share", "sample", "terminal_chars"}));
  // Members are in byte order, so " USA " sorts first because of its leading space.
  EXPECT_EQ(sample_ev(f), "\"usa\"=>\" USA \":3|\"USA\":4|\"USA.\":3");
  // ".,!?;:" is the default set of terminal characters stripped by the fold.
  EXPECT_EQ(sample_ev(f, "terminal_chars"), ".,!?;:");
  EXPECT_DOUBLE_EQ(ratio_ev(f, "variant_row_share"), 10.0 / 12.0);
  // No two members differ only by case, so there is no E9080.
  EXPECT_TRUE(with_code(fs, "E9080").empty());
}

TEST(WhitespacePunct, CaseOnlyDifferenceInsideLargerGroupStillCounts) {
  // usa and USA alone differ only by case, but USA. differs after lower-casing too.
  const auto fs = run(one_column({{"USA", 4}, {"usa", 3}, {"USA.", 3}}));
  const auto f = single(fs, "E9081");
  // The group holds all three members in byte order. Separately, USA and usa form a case-fold
  // group of 4 + 3 = 7 rows.
  EXPECT_EQ(sample_ev(f), "\"usa\"=>\"USA\":4|\"USA.\":3|\"usa\":3");
  EXPECT_EQ(count_ev(single(fs, "E9080"), "rows_in_collisions"), 7u);
}

TEST(Normalization, CafeComposedAndDecomposed) {
  // The same word with a precomposed é and with e plus U+0301, five rows each.
  const auto fs = run(one_column({{"Café", 5}, {"Cafe\u0301", 5}}));
  const auto f = single(fs, "E9086");
  EXPECT_EQ(f.severity, Severity::Warning);
  EXPECT_EQ(f.message,
            "column `c` has 1 NFC/NFD collision group(s) covering 10 rows; the same word is "
            "stored in multiple Unicode normalisation forms");
  EXPECT_EQ(sample_ev(f), "\"Cafe\"=>\"Cafe\\u{301}\"(NFD):5|\"Café\"(NFC):5");
  EXPECT_EQ(labels(f), (std::vector<std::string>{"n_normalization_groups", "rows_in_normalization",
                                                 "normalization_row_share", "sample"}));
}

TEST(Normalization, GroupNeedsACombiningMark) {
  // Both fold to Cafe, but neither carries a combining mark.
  EXPECT_TRUE(with_code(run(one_column({{"Café", 5}, {"Cafe", 5}})), "E9086").empty());
  // A mark from a later block counts too.
  const auto f = single(run(one_column({{"Cafe", 5}, {"Cafe\u20D7", 5}})), "E9086");
  EXPECT_EQ(sample_ev(f), "\"Cafe\"=>\"Cafe\"(NFC):5|\"Cafe\\u{20d7}\"(NFD):5");
}

TEST(NearDuplicates, ThreePairsAndTheirRows) {
  // The three values are pairwise one edit apart.
  const auto f = single(run(one_column({{"abcd", 3}, {"abce", 3}, {"abcf", 4}})), "E9082");
  EXPECT_EQ(f.severity, Severity::Warning);
  EXPECT_EQ(f.message, "column `c` has 3 near-duplicate category pair(s) within edit distance ≤ 2");
  EXPECT_EQ(labels(f), (std::vector<std::string>{"n_near_dup_pairs", "edit_distance_threshold",
                                                 "rows_in_pairs", "sample"}));
  EXPECT_EQ(count_ev(f, "n_near_dup_pairs"), 3u);
  EXPECT_EQ(count_ev(f, "edit_distance_threshold"), 2u);
  // Each pair adds the rows of both its members: (3 + 3) + (3 + 4) + (3 + 4) = 20.
  EXPECT_EQ(count_ev(f, "rows_in_pairs"), 20u);
  EXPECT_EQ(sample_ev(f), "\"abcd\"~\"abce\"(d=1); \"abcd\"~\"abcf\"(d=1); \"abce\"~\"abcf\"(d=1)");
}

TEST(NearDuplicates, PairCases) {
  struct Case {
    const char* name;
    Counts values;
    std::string sample;  // empty: no finding
  };
  const Case cases[] = {
      {"three characters never compared", {{"abc", 5}, {"abd", 5}}, ""},
      {"length counts characters, not bytes", {{"äbc", 5}, {"äbd", 5}}, ""},
      {"case counts", {{"Apple", 5}, {"apple", 5}}, "\"Apple\"~\"apple\"(d=1)"},
      {"distance three is too far", {{"abcdef", 5}, {"abcxyz", 5}}, ""},
      {"distance one", {{"abcdef", 5}, {"abcdeg", 5}}, "\"abcdef\"~\"abcdeg\"(d=1)"},
      {"shifted text is distance two",
       {{"abcdef", 5}, {"bcdefg", 5}},
       "\"abcdef\"~\"bcdefg\"(d=2)"},
      {"length gap of two is compared", {{"abcd", 5}, {"abcdef", 5}}, "\"abcd\"~\"abcdef\"(d=2)"},
      {"length gap of three is skipped", {{"abcd", 5}, {"abcdefg", 5}}, ""},
      {"distance over characters", {{"ab€d", 5}, {"abxd", 5}}, "\"abxd\"~\"ab€d\"(d=1)"},
      {"smaller distance first, whatever the value order",
       {{"aaxx", 3}, {"aayy", 3}, {"zzzy", 2}, {"zzzz", 2}},
       "\"zzzy\"~\"zzzz\"(d=1); \"aaxx\"~\"aayy\"(d=2)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(sample_of(run(one_column(c.values)), "E9082"), c.sample);
  }
}

TEST(NearDuplicates, ExamplesStopAtFivePairsRowsCountEveryPair) {
  // Six values one edit apart: 15 pairs; abcd is in five of them.
  const auto f =
      single(run(one_column(
                 {{"abca", 2}, {"abcb", 2}, {"abcc", 2}, {"abcd", 2}, {"abce", 1}, {"abcf", 1}})),
             "E9082");
  EXPECT_EQ(count_ev(f, "n_near_dup_pairs"), 15u);
  EXPECT_EQ(count_ev(f, "rows_in_pairs"), 50u);
  EXPECT_EQ(sample_ev(f),
            "\"abca\"~\"abcb\"(d=1); \"abca\"~\"abcc\"(d=1); \"abca\"~\"abcd\"(d=1); "
            "\"abca\"~\"abce\"(d=1); \"abca\"~\"abcf\"(d=1)");
}

std::vector<NamedColumn> distinct_items(size_t n) {
  std::vector<std::string> v;
  for (size_t i = 0; i < n; ++i) {
    std::string digits = std::to_string(i);
    // Values are zero-padded to three digits (item000, item001, …). The pad of 3 minus the digit
    // count needs n of at most 1000.
    v.push_back("item" + std::string(3 - digits.size(), '0') + digits);
  }
  std::vector<NamedColumn> cols;
  cols.emplace_back("c", strs(std::move(v)));
  return cols;
}

TEST(NearDuplicates, ScanCap) {
  // 201 distinct values exceed the scan cap of 200. The pass then emits an Info notice with its
  // own evidence and assumptions instead of pairs.
  const auto skipped = single(run(distinct_items(201)), "E9082");
  EXPECT_EQ(skipped.severity, Severity::Info);
  EXPECT_EQ(skipped.message,
            "column `c` has 201 distinct values, above the edit-distance scan cap (200); "
            "skipped");
  EXPECT_EQ(labels(skipped), (std::vector<std::string>{"n_distinct", "scan_cap"}));
  EXPECT_EQ(count_ev(skipped, "n_distinct"), 201u);
  EXPECT_EQ(count_ev(skipped, "scan_cap"), 200u);
  EXPECT_EQ(skipped.assumptions,
            (std::vector<std::string>{"edit-distance scan is O(N²·L); skipped to preserve "
                                      "responsiveness"}));

  // At exactly the cap, the scan runs. Items one digit apart pair up, so a Warning follows.
  const auto scanned = single(run(distinct_items(200)), "E9082");
  EXPECT_EQ(scanned.severity, Severity::Warning);
}

TEST(MixedScripts, MoscowWithCyrillicEm) {
  // The first letter of "Мoscow" is Cyrillic. The value covers 4 of 10 rows, giving 0.4.
  const auto f = single(run(one_column({{"Мoscow", 4}, {"Paris", 6}})), "E9083");
  EXPECT_EQ(f.severity, Severity::Warning);
  EXPECT_EQ(f.message,
            "column `c` has 1 category string(s) mixing > 1 Unicode script(s); "
            "confusable-character risk");
  // The sample gives the number of scripts and their sorted bucket names, then the row count.
  EXPECT_EQ(sample_ev(f), "\"Мoscow\"(2sc:[cyrillic,latin]):4");
  EXPECT_EQ(count_ev(f, "n_mixed_strings"), 1u);
  EXPECT_EQ(count_ev(f, "rows_in_mixed"), 4u);
  EXPECT_DOUBLE_EQ(ratio_ev(f, "mixed_row_share"), 0.4);
}

TEST(MixedScripts, ValueCases) {
  struct Case {
    const char* value;
    std::string sample;  // empty: not mixed
  };
  const Case cases[] = {
      {"aé", ""},  // two characters are not examined
      {"ab1", ""},
      {"ΑΒΓ", ""},
      {"café", "\"café\"(2sc:[latin,latin_extended]):10"},
      {"cafe\u0301", "\"cafe\\u{301}\"(2sc:[latin,other]):10"},
      {"Ωmega ж", "\"Ωmega ж\"(3sc:[cyrillic,greek,latin]):10"},
      {"東京x", "\"東京x\"(2sc:[cjk,latin]):10"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // A single distinct value is examined as well.
    EXPECT_EQ(sample_of(run(one_column({{c.value, 10}})), "E9083"), c.sample);
  }
}

TEST(MixedScripts, ExamplesAreFirstThreeInValueOrder) {
  const auto f = single(
      run(one_column({{"dé1", 1}, {"bé1", 2}, {"aé1", 3}, {"cé1", 4}, {"plain", 1}})), "E9083");
  EXPECT_EQ(count_ev(f, "n_mixed_strings"), 4u);
  EXPECT_EQ(count_ev(f, "rows_in_mixed"), 10u);
  // Examples are the first three in value order, whatever their counts.
  EXPECT_EQ(sample_ev(f),
            "\"aé1\"(2sc:[latin,latin_extended]):3; \"bé1\"(2sc:[latin,latin_extended]):2; "
            "\"cé1\"(2sc:[latin,latin_extended]):4");
}

TEST(Mojibake, SignatureHits) {
  struct Case {
    const char* value;
    int hits;
  };
  const Case cases[] = {
      {"Ã©", 1},        {"Ã©Ã©", 2}, {"ÃÃ©", 1},           {"Ã1", 0},
      {"Ã ", 0},        {"ÂA", 1},   {"â€™", 1},           {"â‹", 0},
      {"caf\u00e9", 0}, {"Ã", 0},    {"xâ€œyâ€\u009d", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // Only the trailing "(sig=N):10" of the sample is checked, so the rendering of each value is
    // not pinned here.
    const auto fs = with_code(run(one_column({{c.value, 10}})), "E9084");
    if (c.hits == 0) {
      EXPECT_TRUE(fs.empty());
      continue;
    }
    ASSERT_EQ(fs.size(), 1u);
    const std::string tail = "(sig=" + std::to_string(c.hits) + "):10";
    const std::string sample = sample_ev(fs[0]);
    // Guards substr, which would throw if the sample were shorter than the tail.
    ASSERT_GE(sample.size(), tail.size());
    EXPECT_EQ(sample.substr(sample.size() - tail.size()), tail);
  }
}

TEST(Mojibake, FindingText) {
  const auto f = single(
      run(one_column({{"dÃ©jÃ ", 2}, {"Ã©tÃ©", 3}, {"Ã¼ber", 1}, {"Ã¶l", 1}, {"ok", 3}})), "E9084");
  EXPECT_EQ(f.severity, Severity::Notice);
  EXPECT_EQ(f.message,
            "column `c` has 4 category string(s) showing mojibake signatures (UTF-8 decoded "
            "as Latin-1)");
  EXPECT_EQ(count_ev(f, "n_mojibake_strings"), 4u);
  EXPECT_EQ(count_ev(f, "rows_in_mojibake"), 7u);
  EXPECT_DOUBLE_EQ(ratio_ev(f, "mojibake_row_share"), 0.7);
  // The first three affected values in byte order; "Ã¼ber" is left out.
  EXPECT_EQ(sample_ev(f), "\"dÃ©jÃ \"(sig=1):2; \"Ã©tÃ©\"(sig=2):3; \"Ã¶l\"(sig=1):1");
  EXPECT_EQ(f.assumptions.front(),
            "signatures: \"Ã\"/\"Â\"+ASCII (Latin-1 residue of UTF-8) and \"â€\"+ASCII "
            "(UTF-8 smart-quote residue)");
}

TEST(ChannelSummary, CaseFoldAndNearDuplicate) {
  // Apple/apple is both a case-fold collision and a near-duplicate pair at d=1, so two channels
  // report and the summary fires.
  const auto f = single(run(one_column({{"Apple", 5}, {"apple", 5}})), "E9085");
  EXPECT_EQ(f.severity, Severity::Notice);
  EXPECT_EQ(f.message, "column `c` has semantic-duplicate signals from 2 channels: E9080, E9082");
  EXPECT_EQ(count_ev(f, "n_channels"), 2u);
  EXPECT_EQ(sample_ev(f, "channels"), "E9080,E9082");
}

TEST(ChannelSummary, SkippedScanCountsAsChannel) {
  auto cols = distinct_items(200);
  // Adding ITEM000 makes 201 distinct values, so the scan is skipped. ITEM000 case-folds with
  // item000, so E9080 fires too.
  std::get<StrColumn>(cols[0].second.data).push_back("ITEM000");
  const auto fs = run(cols);
  EXPECT_EQ(single(fs, "E9082").severity, Severity::Info);
  // The skipped-scan notice still counts as the E9082 channel, which makes two channels.
  EXPECT_EQ(sample_ev(single(fs, "E9085"), "channels"), "E9080,E9082");
}

TEST(ChannelSummary, OneChannelOrOtherCodesGiveNoSummary) {
  const Counts cases[] = {
      {{"ok", 5}, {"ok.", 5}},           // E9081 only
      {{"Мoscow", 5}, {"Ã©tÃ©", 5}},     // E9083 and E9084 only
      {{"Cafe\u0301", 5}, {"Cafe", 5}},  // E9086 and one E9082
  };
  for (const auto& values : cases) {
    SCOPED_TRACE(values.front().first);
    EXPECT_TRUE(with_code(run(one_column(values)), "E9085").empty());
  }
}

TEST(ChannelSummary, ColumnNameOrderAfterAllOtherFindings) {
  const Counts values = {{"Apple", 5}, {"apple", 5}};
  std::vector<NamedColumn> cols;
  cols.emplace_back("b", strs(expand(values)));
  cols.emplace_back("a", strs(expand(values)));
  const auto fs = run(cols);
  ASSERT_GE(fs.size(), 2u);
  // Summaries come after every other finding and are sorted by column name, so a comes before b
  // even though the frame lists b first.
  EXPECT_EQ(fs[fs.size() - 2].code, "E9085");
  EXPECT_EQ(fs[fs.size() - 2].column, "a");
  EXPECT_EQ(fs.back().code, "E9085");
  EXPECT_EQ(fs.back().column, "b");
}

TEST(CategoricalConfig, SettingsAreHonoured) {
  CategoricalQualityConfig cfg;
  // min_rows 4 lets this four-row frame be checked at all.
  cfg.min_rows = 4;
  cfg.edit_distance_threshold = 1;
  cfg.min_channels = 3;
  cfg.terminal_chars = "#";
  std::vector<NamedColumn> cols = one_column({{"abcd", 1}, {"abxy", 1}, {"Tag#", 1}, {"tag", 1}});
  const auto fs = detect_all_categorical_quality(cols, cfg);
  // "abcd"/"abxy" are two edits apart. With the threshold lowered to 1 they no longer pair.
  EXPECT_TRUE(with_code(fs, "E9082").empty());  // distance 2 is now too far
  const auto f = single(fs, "E9081");
  // With "#" as the only terminal character, "Tag#" folds to "tag".
  EXPECT_EQ(sample_ev(f), "\"tag\"=>\"Tag#\":1|\"tag\":1");
  EXPECT_EQ(sample_ev(f, "terminal_chars"), "#");
  // Fewer than the three required channels report, so there is no summary.
  EXPECT_TRUE(with_code(fs, "E9085").empty());
}

TEST(CategoricalTexts, AssumptionsAndNextChecksPerCode) {
  // One column that fires every pass but the cardinality one, and one that fires only that.
  const Counts values = {{"Apple", 2},      {"apple", 2}, {"Мoscow", 2}, {"Ã©tÃ©", 2},
                         {"Cafe\u0301", 1}, {"Café", 1},  {"apple.", 2}};
  std::vector<std::string> wide;
  // The second column has 60 distinct values in 100 rows and supplies the only E9017.
  for (size_t i = 0; i < 100; ++i) wide.push_back("v" + std::to_string(i % 60));
  std::vector<NamedColumn> wide_cols;
  wide_cols.emplace_back("c", strs(wide));
  std::vector<ValidationFinding> fs = run(one_column(values));
  for (const auto& f : run(wide_cols)) fs.push_back(f);

  struct Case {
    const char* code;
    Severity severity;
    std::vector<std::string> assumptions;
    std::vector<std::string> next_checks;
  };
  const Case cases[] = {
      {"E9016",
       Severity::Notice,
       {"rare categories destabilise embeddings and one-hot encoders",
        "a category with count 1 in the training split contributes a leaf seen exactly once"},
       {"consider grouping rare categories into an `__other__` bucket",
        "or treating long-tail categories as the column's missing-value sentinel"}},
      {"E9017",
       Severity::Notice,
       {"this is an encoding-design hint, not an ID-leakage claim (see E9072 for the ≥0.95 case)",
        "the threshold is heuristic; raise it for legitimately wide categorical features"},
       {"consider target / mean encoding, hashing trick, or a small embedding",
        "if downstream is tree-based, ordinal-encoding with care may be fine"}},
      {"E9080",
       Severity::Warning,
       {"case-fold comparison uses Rust `str::to_lowercase` (Unicode-aware)",
        "some columns intentionally distinguish case (e.g. product SKUs); Osgrim surfaces a "
        "hint, not a verdict"},
       {"normalize case at ingest if the column is meant to be canonical",
        "or accept the distinction explicitly and document it"}},
      {"E9081",
       Severity::Notice,
       {"fold uses str::trim + strip-terminal-punct + lowercase",
        "this fires in addition to E9080 only when the lowercase forms also differ"},
       {"normalize whitespace + trailing punctuation at ingest",
        "or canonicalise via a controlled-vocabulary lookup"}},
      {"E9082",
       Severity::Warning,
       {"Levenshtein distance is character-level; short strings produce noise (cap via "
        "min_string_len)",
        "high-d small-edit pairs may be legitimate (e.g. \"USA\" vs \"USB\" — different "
        "products)"},
       {"review pairs; consolidate via controlled vocabulary if they are semantic duplicates",
        "for typo-driven duplicates, normalize at ingest with a fuzzy-match lookup"}},
      {"E9083",
       Severity::Warning,
       {"script buckets group ASCII as `latin`; Latin Extended / Greek / Cyrillic / CJK / etc. "
        "are separate buckets",
        "mixed script can be legitimate (multilingual data) or an attack vector (homoglyph "
        "spoofing)"},
       {"if multilingual is expected, raise mixed_script_max_distinct",
        "otherwise normalize to a canonical script at ingest"}},
      {"E9084",
       Severity::Notice,
       {"signatures: \"Ã\"/\"Â\"+ASCII (Latin-1 residue of UTF-8) and \"â€\"+ASCII (UTF-8 "
        "smart-quote residue)",
        "false-positives are possible on legitimate multilingual text containing these "
        "characters in context"},
       {"re-ingest from source with correct encoding (UTF-8 in, UTF-8 out)",
        "or run a one-pass decode-twice fix (`text.encode('latin-1').decode('utf-8')`)"}},
      {"E9086",
       Severity::Warning,
       {"fold strips Unicode combining marks (U+0300-U+036F and related blocks)",
        "this is a crude approximation of NFD-then-discard, not a full Unicode normalisation",
        "false-positive rate is low because we require at least one member to carry a "
        "combining mark"},
       {"normalise to NFC at ingest (consider adding `unicode-normalization` dep at the source "
        "layer)",
        "or store the column as its `.chars().nfc()` form before downstream use"}},
      {"E9085",
       Severity::Notice,
       {"this finding is a *summary* of prior E9080/E9081/E9082 findings on this column",
        "the per-channel findings remain authoritative for exact counts and pairs"},
       {"multiple channels agreeing strongly suggests upstream normalization is required",
        "consider establishing a controlled vocabulary for this column"}},
  };
  // Only the first finding of each code is compared. Severity, assumptions and next checks are
  // fixed texts for each code.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const auto hits = with_code(fs, c.code);
    ASSERT_FALSE(hits.empty());
    const auto& f = hits.front();
    EXPECT_EQ(f.severity, c.severity);
    EXPECT_EQ(f.assumptions, c.assumptions);
    EXPECT_EQ(f.suggested_next_checks, c.next_checks);
  }
  // The skipped-scan finding has its own single sentences.
  const auto skipped = single(run(distinct_items(201)), "E9082");
  EXPECT_EQ(skipped.suggested_next_checks,
            std::vector<std::string>{
                "raise `max_categories_for_edit_distance` if you need this column scanned"});
}

}  // namespace
}  // namespace tarvel_osgrim
