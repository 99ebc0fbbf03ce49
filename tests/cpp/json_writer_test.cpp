/*
 * Checks the JSON writer byte for byte: number formatting, string escaping, string arrays, and
 * whole reports built with OsgrimReport::create and rendered by emit_osgrim_report_json. The small
 * helpers give each case a fresh output string. Report tests either compare the full text or
 * search for fragments in it. Run ids are read back from the built report. Some finding ids are
 * pinned to fixed hex values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tarvel/json.h"

namespace tarvel_osgrim {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Starts from an empty string so the result holds only what write_float appended; StringArrays
// shows that writers add to existing content.
std::string float_text(double v) {
  std::string out;
  write_float(out, v);
  return out;
}

std::string string_text(std::string_view s) {
  std::string out;
  write_string(out, s);
  return out;
}

// Expected text is exact, including the surrounding quotes that non-finite values get.
struct FloatCase {
  double value;
  const char* expected;
};

// Plain notation covers 1e-4 inclusive up to at least 9999999999999998.0. Scientific takes over at
// 1e16 and just under 1e-4, so 9.9e-5 gives "9.9e-5" while 1e-4 gives "0.0001". Digits are the
// shortest that read back, so 0.1 + 0.2 shows all 17 of them. Negative zero keeps its sign. A NaN
// of either sign or payload gives the same string.
TEST(JsonWriter, FloatForms) {
  const std::vector<FloatCase> cases = {
      // Plain notation keeps at least one decimal.
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {0.5, "0.5"},
      {1.0, "1.0"},
      {-2.5, "-2.5"},
      {0.25, "0.25"},
      {123.456, "123.456"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1e15, "1000000000000000.0"},
      {9999999999999998.0, "9999999999999998.0"},
      // The plain range starts at 1e-4 inclusive.
      {1e-4, "0.0001"},
      {-1e-4, "-0.0001"},
      {0.00012, "0.00012"},
      {9.9e-5, "9.9e-5"},
      // Scientific: point only with several digits, no '+', no leading zeros in the exponent.
      {1e16, "1e16"},
      {-1e16, "-1e16"},
      {1e-5, "1e-5"},
      {1.5e-5, "1.5e-5"},
      {1e-7, "1e-7"},
      {-1e-7, "-1e-7"},
      {1.234e20, "1.234e20"},
      {18446744073709551616.0, "1.8446744073709552e19"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e308"},
      {std::numeric_limits<double>::min(), "2.2250738585072014e-308"},
      // Non-finite values are JSON strings.
      {std::nan(""), "\"NaN\""},
      {-std::nan("3"), "\"NaN\""},
      {kInf, "\"Infinity\""},
      {-kInf, "\"-Infinity\""},
  };
  for (const auto& c : cases) {
    // The expected text is streamed so a failure names its case.
    EXPECT_EQ(float_text(c.value), c.expected) << c.expected;
  }
}

struct StringCase {
  const char* name;
  std::string input;
  std::string expected;
};

TEST(JsonWriter, StringEscapes) {
  // The nul case gives an explicit length of 3 because a literal read as a C string would stop at
  // the NUL.
  const std::vector<StringCase> cases = {
      {"plain", "abc", R"("abc")"},
      {"empty", "", R"("")"},
      {"tab quote slash e-acute", "\t\"/\xC3\xA9", "\"\\t\\\"/\xC3\xA9\""},
      {"backslash", "a\\b", R"("a\\b")"},
      {"line breaks", "\r\n", R"("\r\n")"},
      {"U+0001", "\x01", R"("\u0001")"},
      {"U+0008 has no short form", "\x08", R"("\u0008")"},
      {"U+000C has no short form", "\x0C", R"("\u000c")"},
      {"U+001B lowercase hex", "\x1B", R"("\u001b")"},
      {"nul", std::string("a\0b", 3), R"("a\u0000b")"},
      {"U+007F raw", "\x7F", "\"\x7F\""},
      {"astral raw", "\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},
      {"U+2028 raw", "\xE2\x80\xA8", "\"\xE2\x80\xA8\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(string_text(c.input), c.expected) << c.name;
  }
}

// The leading "x" shows that write_string_array appends. An empty list gives [], and elements are
// escaped like write_string and joined by bare commas.
TEST(JsonWriter, StringArrays) {
  std::string out = "x";
  write_string_array(out, {});
  write_string_array(out, {"a", "b\"c"});
  EXPECT_EQ(out, R"(x[]["a","b\"c"])");
}

// The arguments to create are the input description {label, n_rows, n_cols, column_types}, the
// findings, an unused list here, and the top-level assumptions. Keys come in fixed order with no
// whitespace. All four severity counts appear even at zero. The run id is derived, so it is read
// from the report.
TEST(JsonWriter, EmptyReportLayout) {
  const OsgrimReport r = OsgrimReport::create({"", 0, 0, {}}, {}, {}, {});
  EXPECT_EQ(emit_osgrim_report_json(r),
            R"({"schema_version":1,"run_id":")" + fingerprint_hex(r.run_id) +
                R"(","input":{"dataset_label":"","n_rows":0,"n_cols":0,"column_types":{}},)"
                R"("severity_counts":{"info":0,"notice":0,"warning":0,"error":0},)"
                R"("findings":[],"assumptions":[]})");
}

TEST(JsonWriter, FindingLayoutWithReferenceIds) {
  // Ids of these two findings are fixed reference values of the finding hash.
  std::vector<ValidationFinding> findings;
  findings.push_back(ValidationFinding::create("E9010", Severity::Warning, "abc", std::nullopt,
                                               std::nullopt, {}, 0, {}, {}));
  findings.push_back(ValidationFinding::create("E9010", Severity::Warning, "abc", "abc",
                                               RowRange{2, 9}, {}, 7, {"a1", "a2"}, {"n1"}));
  // Column types are given as b, abc but emitted as abc, b, so keys come out sorted. Both findings
  // are warnings, which gives warning:2.
  const OsgrimReport r = OsgrimReport::create({"ds", 10, 2, {{"b", "Float"}, {"abc", "Int"}}},
                                              std::move(findings), {}, {"top"});
  // The second finding also has a row range, so its id is no reference value.
  const std::string second_id = fingerprint_hex(r.findings[1].id);
  // The first finding has no column and no row range, so its id is a pinned reference. Absent
  // column and row range print as null, and a row range prints as a two-element array.
  EXPECT_EQ(fingerprint_hex(r.findings[0].id), "26ae9500e284c695");
  EXPECT_EQ(emit_osgrim_report_json(r),
            R"({"schema_version":1,"run_id":")" + fingerprint_hex(r.run_id) +
                R"(","input":{"dataset_label":"ds","n_rows":10,"n_cols":2,)"
                R"("column_types":{"abc":"Int","b":"Float"}},)"
                R"("severity_counts":{"info":0,"notice":0,"warning":2,"error":0},"findings":[)"
                R"({"id":"26ae9500e284c695","code":"E9010","severity":"warning","message":"abc",)"
                R"("column":null,"row_range":null,"sample_size":0,"evidence":[],)"
                R"("assumptions":[],"suggested_next_checks":[]},)"
                R"({"id":")" +
                second_id +
                R"(","code":"E9010","severity":"warning","message":"abc",)"
                R"("column":"abc","row_range":[2,9],"sample_size":7,"evidence":[],)"
                R"("assumptions":["a1","a2"],"suggested_next_checks":["n1"]}],)"
                R"("assumptions":["top"]})");
}

// A finding with a column but no row range also has a pinned id. A substring search is enough
// because the layout around it is checked above.
TEST(JsonWriter, ColumnReferenceId) {
  const ValidationFinding f = ValidationFinding::create("E9010", Severity::Warning, "abc", "abc",
                                                        std::nullopt, {}, 0, {}, {});
  const OsgrimReport r = OsgrimReport::create({"d", 0, 0, {}}, {f}, {}, {});
  EXPECT_NE(emit_osgrim_report_json(r).find(R"("id":"256539ae2ff5ca10")"), std::string::npos);
}

// The count keeps the full uint64 maximum, so it is not routed through double. Range ends follow
// the float rules, so -inf becomes a string and 1e16 is written in scientific form. A NaN metric
// is a string. Sample text is escaped like any other string.
TEST(JsonWriter, EvidenceKinds) {
  const ValidationFinding f = ValidationFinding::create(
      "E9040", Severity::Info, "m", "c", std::nullopt,
      {FindingEvidence::count("n", 18446744073709551615ULL), FindingEvidence::ratio("r", 0.5),
       FindingEvidence::range("g", -kInf, 1e16), FindingEvidence::metric("m", std::nan("")),
       FindingEvidence::sample("s", "\"x\"\x01")},
      3, {}, {});
  const OsgrimReport r = OsgrimReport::create({"d", 0, 0, {}}, {f}, {}, {});
  const std::string text = emit_osgrim_report_json(r);
  const std::string expected =
      R"("evidence":[{"kind":"count","label":"n","value":18446744073709551615},)"
      R"({"kind":"ratio","label":"r","value":0.5},)"
      R"({"kind":"range","label":"g","min":"-Infinity","max":1e16},)"
      R"({"kind":"metric","label":"m","value":"NaN"},)"
      R"({"kind":"sample","label":"s","value":"\"x\"\u0001"}])";
  EXPECT_NE(text.find(expected), std::string::npos) << text;
}

TEST(JsonWriter, EscapesEveryTextField) {
  // Label, column names, kinds, code and assumptions all go through the same escaping.
  const ValidationFinding f =
      ValidationFinding::create("E\t1", Severity::Error, "tab\there", "col\x01", std::nullopt,
                                {FindingEvidence::sample("l\"", "v")}, 0, {"a\n"}, {"b\\"});
  const OsgrimReport r =
      OsgrimReport::create({"la\"bel", 1, 1, {{"k\x02", "Str"}}}, {f}, {}, {"top\r"});
  const std::string text = emit_osgrim_report_json(r);
  for (const char* piece :
       {R"("dataset_label":"la\"bel")", R"({"k\u0002":"Str"})", R"("code":"E\t1")",
        R"("message":"tab\there")", R"("column":"col\u0001")", R"("label":"l\"")",
        R"("assumptions":["a\n"])", R"("suggested_next_checks":["b\\"])",
        R"("assumptions":["top\r"]})"}) {
    EXPECT_NE(text.find(piece), std::string::npos) << piece;
  }
  // Every newline in the inputs is escaped and the writer adds no whitespace, so neither character
  // may appear anywhere.
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_EQ(text.find(' '), std::string::npos);
}

// The same findings in swapped order must give identical text, so the output order does not depend
// on input order. Emitting the same report twice must also match.
TEST(JsonWriter, EqualContentGivesIdenticalBytes) {
  auto make = [] {
    std::vector<ValidationFinding> fs;
    fs.push_back(ValidationFinding::create("E9001", Severity::Error, "x", "b", std::nullopt,
                                           {FindingEvidence::ratio("r", 0.1)}, 1, {}, {}));
    fs.push_back(ValidationFinding::create("E9002", Severity::Info, "y", std::nullopt, std::nullopt,
                                           {}, 1, {}, {}));
    return fs;
  };
  auto fs1 = make();
  auto fs2 = make();
  std::swap(fs2[0], fs2[1]);
  const OsgrimReport a = OsgrimReport::create({"d", 3, 1, {{"b", "Int"}}}, fs1, {}, {});
  const OsgrimReport b = OsgrimReport::create({"d", 3, 1, {{"b", "Int"}}}, fs2, {}, {});
  EXPECT_EQ(emit_osgrim_report_json(a), emit_osgrim_report_json(a));
  EXPECT_EQ(emit_osgrim_report_json(a), emit_osgrim_report_json(b));
}

}  // namespace
}  // namespace tarvel_osgrim
