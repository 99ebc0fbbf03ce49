/*
 * Tests the streaming validator, which takes data in chunks. The first chunk that has columns
 * fixes the schema. Each column then keeps its own state: a capped sample of values in arrival
 * order for Int, Float and Str, and row and true counters for Bool. A chunk that is refused must
 * leave the schema and every column state as they were, so all checks have to pass before any
 * column grows. Rebuild consumes the validator and returns a frame in which every column has one
 * common length. Several tests read or damage `sv.schema` and `sv.states` directly to test cases
 * that ingest alone cannot produce.
 */
#include "tarvel/streaming.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace tarvel_osgrim::streaming {
namespace {

// A failed construction is recorded as a non-fatal expectation, so the test reports which case
// went wrong.
DataFrame frame(std::vector<NamedColumn> columns) {
  auto df = DataFrame::from_columns(std::move(columns));
  EXPECT_TRUE(df.ok());
  return std::move(df).value();
}
NamedColumn ints(std::string name, std::vector<int64_t> v) {
  return {std::move(name), Column{IntColumn{std::move(v)}}};
}
NamedColumn floats(std::string name, std::vector<double> v) {
  return {std::move(name), Column{FloatColumn{std::move(v)}}};
}
NamedColumn strs(std::string name, std::vector<std::string> v) {
  return {std::move(name), Column{StrColumn{std::move(v)}}};
}
NamedColumn bools(std::string name, std::vector<uint8_t> v) {
  return {std::move(name), Column{BoolColumn{std::move(v)}}};
}

// In gtest, ASSERT inside a void helper returns only from the helper, so the calling test keeps
// running after a failed ingest; the printed error says why the ingest failed.
void ingest_ok(StreamingValidator& sv, DataFrame chunk) {
  auto r = sv.ingest(chunk);
  ASSERT_TRUE(r.ok()) << r.error();
}

// Takes the validator by value because rebuild consumes it; on failure it returns an empty frame,
// so the caller's later checks still have a frame to run against.
DataFrame rebuilt(StreamingValidator sv) {
  auto r = std::move(sv).rebuild();
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
  return r.ok() ? std::move(r).value() : DataFrame{};
}

// Column i must exist, since at() throws otherwise, and must hold Int values.
const std::vector<int64_t>& int_values(const DataFrame& df, size_t i) {
  return df.columns().at(i).second.get_if<IntColumn>()->values;
}
const std::vector<uint8_t>& bool_values(const DataFrame& df, size_t i) {
  return df.columns().at(i).second.get_if<BoolColumn>()->values;
}

// Each case keeps the first min(total, cap) values in arrival order, whether the cap falls inside
// a chunk or on a chunk boundary.
TEST(StreamingIngest, IntSamplesKeepArrivalOrderUpToTheCap) {
  struct Case {
    uint64_t cap;
    std::vector<std::vector<int64_t>> chunks;
    std::vector<int64_t> kept;
  };
  // With cap 4 and chunks of 3, 2 and 1 values, the second chunk is cut after one value and the
  // third chunk adds nothing; cap 0 keeps nothing, and empty chunks add nothing.
  const Case cases[] = {
      {kDefaultSampleCap, {{1, 2, 3}, {4, 5}}, {1, 2, 3, 4, 5}},
      {2, {{1, 2, 3, 4, 5}}, {1, 2}},
      {4, {{1, 2, 3}, {4, 5}, {6}}, {1, 2, 3, 4}},
      {3, {{1, 2, 3}, {4, 5}}, {1, 2, 3}},
      {0, {{1, 2}}, {}},
      {5, {{}, {7}, {}}, {7}},
  };
  for (const Case& c : cases) {
    StreamingValidator sv("s", c.cap);
    for (const auto& chunk : c.chunks) ingest_ok(sv, frame({ints("a", chunk)}));
    DataFrame df = rebuilt(std::move(sv));
    ASSERT_EQ(df.n_cols(), 1u);
    EXPECT_EQ(df.columns()[0].first, "a");
    EXPECT_EQ(int_values(df, 0), c.kept) << "cap " << c.cap;
  }
}

// NaN is stored as a sample and takes the first of the three slots. The empty string and "y\n" are
// kept exactly as written. The fourth row of each column, 9.0 and "dropped", falls past cap 3.
TEST(StreamingIngest, FloatAndStrSamplesKeepNaNAndTexts) {
  StreamingValidator sv("s", 3);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  ingest_ok(sv, frame({floats("f", {nan, 1.5}), strs("s", {"x", ""})}));
  ingest_ok(sv, frame({floats("f", {2.5, 9.0}), strs("s", {"y\n", "dropped"})}));
  DataFrame df = rebuilt(std::move(sv));
  const auto& f = df.columns()[0].second.get_if<FloatColumn>()->values;
  ASSERT_EQ(f.size(), 3u);
  EXPECT_TRUE(std::isnan(f[0]));
  EXPECT_EQ(f[1], 1.5);
  EXPECT_EQ(f[2], 2.5);
  EXPECT_EQ(*df.columns()[1].second.get_if<StrColumn>(),
            StrColumn(std::vector<std::string>{"x", "", "y\n"}));
}

TEST(StreamingIngest, SampleCapacityNeverExceedsTheCap) {
  // Many small chunks must not let vector growth overshoot the memory bound.
  StreamingValidator sv("s", 1000);
  for (int i = 0; i < 300; ++i) {
    ingest_ok(sv, frame({ints("a", std::vector<int64_t>(7, i)),
                         strs("s", std::vector<std::string>(7, "v"))}));
  }
  // Reads the internal variant state directly; std::get throws if the column was stored as another
  // kind.
  const auto& a = std::get<ColumnState::Int>(sv.states.at("a").v).samples;
  const auto& s = std::get<ColumnState::Str>(sv.states.at("s").v).samples;
  EXPECT_EQ(a.size(), 1000u);
  // Checks reserved memory as well as size: 7-row appends under a geometric growth policy could
  // reserve more than the 1000 rows the cap allows.
  EXPECT_LE(a.capacity(), 1000u);
  EXPECT_EQ(s.size(), 1000u);
  // The Str sample is bounded the same way, by its row capacity.
  EXPECT_LE(s.row_capacity(), 1000u);
  EXPECT_EQ(a.back(), 142);  // 1000 = 142 * 7 + 6: the last kept value is from chunk 142
}

// A frame with no columns fixes no schema, so the next chunk's column order becomes the schema as
// it arrives: b before a, not sorted by name.
TEST(StreamingIngest, EmptyChunkLeavesSchemaOpen) {
  StreamingValidator sv;
  ingest_ok(sv, DataFrame{});
  EXPECT_TRUE(sv.schema.empty());
  EXPECT_TRUE(sv.states.empty());
  ingest_ok(sv, frame({ints("b", {1}), bools("a", {1})}));
  EXPECT_EQ(sv.schema, (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(sv.states.at("b").kind(), ColumnKind::Int);
  EXPECT_EQ(sv.states.at("a").kind(), ColumnKind::Bool);
}

// Each case starts from schema [a, b] with two samples per column. After the refused chunk, the
// schema, the Int samples and the Float sample count must all be unchanged. Schemas are compared
// by both name and order, and the error message quotes names with escapes such as \" and \t.
TEST(StreamingIngest, RefusedChunksChangeNothing) {
  struct Case {
    const char* what;
    DataFrame chunk;
    std::string error;
  };
  Case cases[] = {
      {"reordered", frame({floats("b", {1.0}), ints("a", {1})}),
       R"(column schema mismatch. expected ["a", "b"], got ["b", "a"])"},
      {"empty after schema", DataFrame{}, R"(column schema mismatch. expected ["a", "b"], got [])"},
      {"extra column", frame({ints("a", {1}), floats("b", {1.0}), ints("c", {1})}),
       R"(column schema mismatch. expected ["a", "b"], got ["a", "b", "c"])"},
      {"renamed, quoted", frame({ints("a", {1}), floats("b\"\t", {1.0})}),
       R"(column schema mismatch. expected ["a", "b"], got ["a", "b\"\t"])"},
      // The first column fits; the second's kind is refused, so the first must not grow.
      {"late kind change", frame({ints("a", {9}), ints("b", {9})}),
       "column type changed mid-stream"},
      {"first kind change", frame({floats("a", {9.0}), floats("b", {9.0})}),
       "column type changed mid-stream"},
  };
  for (Case& c : cases) {
    StreamingValidator sv("s", 10);
    ingest_ok(sv, frame({ints("a", {1, 2}), floats("b", {0.5, 0.25})}));
    auto r = sv.ingest(c.chunk);
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_EQ(r.error(), c.error) << c.what;
    EXPECT_EQ(sv.schema, (std::vector<std::string>{"a", "b"})) << c.what;
    EXPECT_EQ(std::get<ColumnState::Int>(sv.states.at("a").v).samples, (std::vector<int64_t>{1, 2}))
        << c.what;
    EXPECT_EQ(std::get<ColumnState::Float>(sv.states.at("b").v).samples.size(), 2u) << c.what;
  }
}

// The Bool counters from the first chunk (2 rows, 1 true) must not change when a later column in
// the same chunk changes kind, so Bool counts are also applied only after the whole chunk passes.
TEST(StreamingIngest, BoolKindChangeLeavesCountersAlone) {
  StreamingValidator sv;
  ingest_ok(sv, frame({bools("a", {1, 0}), ints("b", {1, 2})}));
  auto r = sv.ingest(frame({bools("a", {1, 1}), floats("b", {1.0, 2.0})}));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "column type changed mid-stream");
  const auto& b = std::get<ColumnState::Bool>(sv.states.at("a").v);
  EXPECT_EQ(b.rows, 2u);
  EXPECT_EQ(b.trues, 1u);
}

// Duplicate names and DateTime columns are refused in the first chunk, and the schema stays unset.
TEST(StreamingIngest, FirstChunksThatCannotFixASchema) {
  struct Case {
    DataFrame chunk;
    std::string error;
  };
  Case cases[] = {
      {frame({ints("a", {1}), floats("a", {1.0})}), "column `a` appears more than once"},
      {frame({ints("a", {1}), {"d", Column{DateTimeColumn{{5}}}}}),
       "column `d`: kind DateTime cannot be streamed"},
  };
  for (Case& c : cases) {
    StreamingValidator sv;
    auto r = sv.ingest(c.chunk);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.error);
    EXPECT_TRUE(sv.schema.empty());
    EXPECT_TRUE(sv.states.empty());
  }
}

// Clearing the states breaks the rule that every schema column has a state; ingest reports this as
// an internal error that names the column, rather than creating a new state.
TEST(StreamingIngest, SchemaColumnWithoutState) {
  StreamingValidator sv;
  ingest_ok(sv, frame({ints("a", {1})}));
  sv.states.clear();
  auto r = sv.ingest(frame({ints("a", {2})}));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "internal error: state for column `a` missing");
}

// Rebuilt Bool rows are the counted trues followed by the falses, not the arrival order: 1, 0, 1
// becomes 1, 1, 0.
TEST(StreamingRebuild, BoolColumnsGroupTruesFirst) {
  StreamingValidator sv;
  ingest_ok(sv, frame({bools("b", {1, 0, 1})}));
  EXPECT_EQ(bool_values(rebuilt(std::move(sv)), 0), (std::vector<uint8_t>{1, 1, 0}));
}

TEST(StreamingRebuild, LongStreamsKeepOneCommonLength) {
  // rows ingested, trues among them, cap -> trues among the kept Bool rows
  struct Case {
    std::vector<uint8_t> bools;
    uint64_t cap;
    std::vector<uint8_t> kept;
  };
  const Case cases[] = {
      {{1, 0, 0, 1, 0, 0, 1, 0, 0, 0}, 4, {1, 0, 0, 0}},  // 3 * 4 / 10 = 1.2
      {{1, 1, 0, 1, 1, 0, 1, 0, 0, 0}, 4, {1, 1, 0, 0}},  // 5 * 4 / 10 = 2 exactly
      {{1, 0, 0, 0}, 2, {1, 0}},                          // 0.5 rounds up
      {{0, 0, 0, 0, 0}, 3, {0, 0, 0}},
      {{1, 1, 1, 1, 1}, 3, {1, 1, 1}},
      {{1, 0, 1}, 3, {1, 1, 0}},  // at the cap: exact
      {{1, 0, 1}, 0, {}},
  };
  for (const Case& c : cases) {
    // Mixed with another kind, and alone: the Bool column keeps min(rows, cap) rows.
    for (bool mixed : {true, false}) {
      StreamingValidator sv("s", c.cap);
      // Two chunks, so the counters add up across chunks.
      const size_t half = c.bools.size() / 2;
      // With an odd length, the extra value goes into the second chunk.
      std::vector<uint8_t> first(c.bools.begin(), c.bools.begin() + half);
      std::vector<uint8_t> second(c.bools.begin() + half, c.bools.end());
      // A filler Int column of 7s matches each chunk's length, so each mixed chunk is a valid
      // frame.
      std::vector<int64_t> o1(first.size(), 7), o2(second.size(), 7);
      if (mixed) {
        ingest_ok(sv, frame({ints("i", o1), bools("b", first)}));
        ingest_ok(sv, frame({ints("i", o2), bools("b", second)}));
      } else {
        ingest_ok(sv, frame({bools("b", first)}));
        ingest_ok(sv, frame({bools("b", second)}));
      }
      auto r = std::move(sv).rebuild();
      ASSERT_TRUE(r.ok()) << r.error();
      const DataFrame& df = r.value();
      // In both modes the row count equals the kept Bool count, so in the mixed case the Bool
      // column and the Int sample have the same length.
      EXPECT_EQ(df.n_rows(), c.kept.size());
      EXPECT_EQ(bool_values(df, mixed ? 1 : 0), c.kept) << "cap " << c.cap;
    }
  }
}

// scaled_trues gives trues * kept / rows rounded half up, and stays exact where the plain product
// would overflow 64 bits. For kMax - 1 trues of kMax rows scaled to kMax - 1, the exact value is
// kMax - 2 + 1/kMax, which rounds to kMax - 2. Zero rows gives 0.
TEST(StreamingRebuild, ScaledTruesStaysExactForHugeCounters) {
  struct Case {
    uint64_t trues, rows, kept, expected;
  };
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  const Case cases[] = {
      {0, 0, 0, 0},
      {3, 10, 4, 1},
      {1, 4, 2, 1},
      {1, 3, 1, 0},
      {2, 3, 1, 1},
      {7, 7, 100, 7},
      {kMax / 2, kMax, 100000, 50000},
      {kMax, kMax, 100000, 100000},
      {kMax - 1, kMax, kMax - 1, kMax - 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(scaled_trues(c.trues, c.rows, c.kept), c.expected)
        << c.trues << "/" << c.rows << " of " << c.kept;
  }
}

// Rebuilding with nothing ingested gives zero columns and zero rows, not an error.
TEST(StreamingRebuild, NothingIngestedGivesAnEmptyFrame) {
  DataFrame df = rebuilt(StreamingValidator{});
  EXPECT_EQ(df.n_cols(), 0u);
  EXPECT_EQ(df.n_rows(), 0u);
}

// Damages state in two ways before rebuild. The first removes the state of schema column z. The
// second makes the Str sample one row shorter than the Int sample, which comes back as a
// length-mismatch error prefixed with "rebuild df: ".
TEST(StreamingRebuild, Failures) {
  StreamingValidator missing;
  ingest_ok(missing, frame({ints("a", {1}), ints("z", {2})}));
  missing.states.erase("z");
  auto r1 = std::move(missing).rebuild();
  ASSERT_FALSE(r1.ok());
  EXPECT_EQ(r1.error(), "column `z` missing in final state");

  StreamingValidator uneven;
  ingest_ok(uneven, frame({ints("a", {1, 2}), strs("s", {"x", "y"})}));
  std::get<ColumnState::Str>(uneven.states.at("s").v).samples =
      StrColumn(std::vector<std::string>{"x"});
  auto r2 = std::move(uneven).rebuild();
  ASSERT_FALSE(r2.ok());
  EXPECT_EQ(r2.error(), R"(rebuild df: ColumnLengthMismatch { expected: 2, got: 1, column: "s" })");
}

// report_options keeps a converted options record whole and takes the validator's own label only
// when the record's label is empty; with no record, the defaults carry the validator's label.
TEST(StreamingOptions, EmptyLabelFallsBackToTheValidatorsLabel) {
  struct Case {
    std::optional<std::string> converted_label;  // absent: no options dict
    std::string expected;
  };
  const Case cases[] = {
      {std::nullopt, "orders"},
      {"stream", "stream"},
      {"x", "x"},
      {"", "orders"},
  };
  StreamingValidator sv("orders");
  for (const Case& c : cases) {
    std::optional<ValidateOptions> converted;
    if (c.converted_label) {
      converted.emplace(*c.converted_label);
      // This null-mask entry marks the record, so the test can see that the converted record was
      // kept and not replaced by defaults.
      converted->null_masks["a"] = NullMask{};
    }
    ValidateOptions options = sv.report_options(converted);
    EXPECT_EQ(options.dataset_label, c.expected);
    // A converted record is kept whole, not replaced by defaults.
    EXPECT_EQ(options.null_masks.count("a"), c.converted_label ? 1u : 0u);
  }
}

}  // namespace
}  // namespace tarvel_osgrim::streaming
