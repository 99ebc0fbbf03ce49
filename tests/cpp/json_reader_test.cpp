/*
 * Tests the JSON reader at two levels: the `Parser` primitives (strings, unsigned and float
 * numbers, character stepping) and the whole-report reader `parse_osgrim_report_json`, which is
 * paired with `emit_osgrim_report_json`. Report members must come in a fixed key order, and
 * failures come back as exact error texts that often carry a byte position. The reader rebuilds
 * severity counts, finding ids and the run id from content and orders findings by severity.
 * Emitting a parsed report reproduces the emitted text byte for byte. Damaged text must yield
 * either a report or an error, and never a read outside the input.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tarvel/json.h"

namespace tarvel_osgrim {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Head, one finding and tail concatenate into the smallest valid report. Tests splice in damage by
// replacing the first occurrence of a piece.
const std::string kHead =
    R"({"schema_version":1,"run_id":"r","input":{"dataset_label":"d","n_rows":1,"n_cols":1,)"
    R"("column_types":{"a":"Int"}},)"
    R"("severity_counts":{"info":0,"notice":0,"warning":0,"error":0},"findings":[)";
const std::string kFinding =
    R"({"id":"x","code":"E9001","severity":"warning","message":"m","column":"a",)"
    R"("row_range":null,"sample_size":1,"evidence":[],"assumptions":[],)"
    R"("suggested_next_checks":[]})";
const std::string kTail = R"(],"assumptions":[]})";
const std::string kReport = kHead + kFinding + kTail;

// If the pattern is absent, the failed expectation points at it and the text comes back unchanged.
std::string replace_first(std::string s, std::string_view from, std::string_view to) {
  const size_t at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

// The small valid report with the first occurrence of `from` replaced by `to`.
std::string report_with(std::string_view from, std::string_view to) {
  return replace_first(kReport, from, to);
}

// The position of the needle plus `offset`, as decimal text to match the positions inside error
// messages.
std::string pos_of(const std::string& text, std::string_view needle, size_t offset = 0) {
  return std::to_string(text.find(needle) + offset);
}

enum class Op { kReport, kString, kU64, kFloat };

// Each branch turns success into "<ok>", so an input that should fail but parses shows up as a
// plain mismatch.
std::string error_of(Op op, std::string_view input) {
  Parser p(input);
  switch (op) {
    case Op::kReport: {
      auto r = parse_osgrim_report_json(input);
      return r.ok() ? "<ok>" : r.error();
    }
    case Op::kString: {
      auto r = p.parse_string();
      return r.ok() ? "<ok>" : r.error();
    }
    case Op::kU64: {
      auto r = p.parse_u64();
      return r.ok() ? "<ok>" : r.error();
    }
    case Op::kFloat: {
      auto r = p.parse_float();
      return r.ok() ? "<ok>" : r.error();
    }
  }
  // Reached only for an Op value outside the four enumerators.
  return "<unreachable>";
}

struct ErrorCase {
  const char* name;
  Op op;
  std::string input;
  std::string expected;
};

TEST(JsonReader, ErrorMessages) {
  // The replacement leaves `nul,` where a string or null is expected, so the reader reports the
  // failed literal at the start of `nul`.
  const std::string col_nul = report_with(R"("column":"a")", R"("column":nul,)");
  const std::string range_nil = report_with(R"("row_range":null)", R"("row_range":nil)");
  const std::string neg_rows = report_with(R"("n_rows":1)", R"("n_rows":-1)");
  // The ratio text "1.5.2" reaches the float reader whole, so the report error quotes it.
  const std::string ratio_bad =
      report_with(R"("evidence":[])", R"("evidence":[{"kind":"ratio","label":"r","value":1.5.2}])");
  // This count is 2^64, one past the largest uint64_t.
  const std::string count_big =
      report_with(R"("evidence":[])",
                  R"("evidence":[{"kind":"count","label":"c","value":18446744073709551616}])");
  // Most positions point just past the offending character. The space in `{ "` is at index 1 and
  // is reported at pos 2, and the two-byte é is reported at pos 2. Literal and integer errors
  // instead point at where the token starts. No white space is allowed between tokens.
  const std::vector<ErrorCase> cases = {
      // Structure.
      {"empty text", Op::kReport, "", "expected '{', got EOF"},
      {"space after brace", Op::kReport, "{ \"schema_version\":1}",
       "expected '\"', got ' ' at pos 2"},
      {"non-ASCII printed as itself", Op::kReport, "\xC3\xA9",
       "expected '{', got '\xC3\xA9' at pos 2"},
      {"schema_version 2", Op::kReport, report_with("\"schema_version\":1", "\"schema_version\":2"),
       "schema_version mismatch: got 2, expected 1"},
      {"run_id first", Op::kReport, R"({"run_id":"r","schema_version":1})",
       "expected key `schema_version`, got `run_id`"},
      {"missing member", Op::kReport, report_with(R"("n_cols":1,)", ""),
       "expected key `n_cols`, got `column_types`"},
      {"truncated after findings", Op::kReport, kHead + kFinding, "expected ']', got EOF"},
      {"missing final brace", Op::kReport, kHead + kFinding + R"(],"assumptions":[])",
       "expected '}', got EOF"},
      {"column nul", Op::kReport, col_nul,
       "expected literal `null` at pos " + pos_of(col_nul, "nul,")},
      {"row_range nil", Op::kReport, range_nil,
       "expected literal `null` at pos " + pos_of(range_nil, "nil")},
      {"negative n_rows", Op::kReport, neg_rows,
       "expected unsigned integer, got leading `-` at pos " + pos_of(neg_rows, "-1")},
      {"unknown severity", Op::kReport,
       report_with(R"("warning","message")", R"("fatal","message")"), "unknown severity: fatal"},
      {"unknown evidence kind", Op::kReport,
       report_with(R"("evidence":[])", R"("evidence":[{"kind":"bogus","label":"l"}])"),
       "unknown evidence kind: bogus"},
      {"range needs min", Op::kReport,
       report_with(R"("evidence":[])", R"("evidence":[{"kind":"range","label":"l","value":1.0}])"),
       "expected key `min`, got `value`"},
      {"ratio 1.5.2", Op::kReport, ratio_bad, "bad float `1.5.2`: invalid float literal"},
      {"count 2^64", Op::kReport, count_big,
       "bad u64 `18446744073709551616`: number too large to fit in target type"},
      // Integers.
      {"no digits", Op::kU64, "x", "expected unsigned integer at pos 0"},
      {"no digits at end", Op::kU64, "", "expected unsigned integer at pos 0"},
      {"plus sign", Op::kU64, "+1", "expected unsigned integer at pos 0"},
      {"leading minus", Op::kU64, "-0", "expected unsigned integer, got leading `-` at pos 0"},
      {"far too large", Op::kU64, "99999999999999999999999",
       "bad u64 `99999999999999999999999`: number too large to fit in target type"},
      // Strings.
      {"not a string", Op::kString, "abc", "expected '\"', got 'a' at pos 1"},
      {"unterminated", Op::kString, "\"abc", "unexpected EOF in string"},
      {"ends after backslash", Op::kString, "\"abc\\", "unexpected EOF after \\"},
      {"escaped slash", Op::kString, "\"\\/\"", "bad escape \\/"},
      {"backspace escape", Op::kString, "\"\\b\"", "bad escape \\b"},
      {"form feed escape", Op::kString, "\"\\f\"", "bad escape \\f"},
      {"non-ASCII escape", Op::kString, "\"\\\xC3\xA9\"", "bad escape \\\xC3\xA9"},
      {"hex cut after 0", Op::kString, "\"\\u", "EOF mid \\u escape after 0 hex digits"},
      {"hex cut after 3", Op::kString, "\"\\u00e", "EOF mid \\u escape after 3 hex digits"},
      {"non-hex", Op::kString, "\"\\u00g0\"", "non-hex char 'g' in \\u escape at pos 6"},
      {"non-hex quote", Op::kString, "\"\\u0\"", "non-hex char '\"' in \\u escape at pos 5"},
      {"high then letter", Op::kString, "\"\\ud83dx\"",
       "high surrogate U+D83D not followed by \\u low surrogate at pos 8"},
      {"high then other escape", Op::kString, "\"\\uD83D\\n\"",
       "high surrogate U+D83D not followed by \\u low surrogate at pos 9"},
      {"high then end", Op::kString, "\"\\uD83D",
       "high surrogate U+D83D not followed by \\u low surrogate at pos 7"},
      {"high then non-low", Op::kString, "\"\\uD83D\\u0041\"",
       "expected low surrogate (U+DC00..U+DFFF), got U+0041 at pos 13"},
      {"high then high", Op::kString, "\"\\uDBFF\\uDBFF\"",
       "expected low surrogate (U+DC00..U+DFFF), got U+DBFF at pos 13"},
      {"lone low", Op::kString, "\"\\uDE00\"", "unexpected lone low surrogate U+DE00 at pos 7"},
      // Floats.
      {"float word", Op::kFloat, "\"nan\"", "bad float string: nan"},
      {"float word inf", Op::kFloat, "\"inf\"", "bad float string: inf"},
      {"two points", Op::kFloat, "1.5.2", "bad float `1.5.2`: invalid float literal"},
      {"empty", Op::kFloat, "x", "bad float ``: cannot parse float from empty string"},
      {"minus only", Op::kFloat, "-", "bad float `-`: invalid float literal"},
      {"point only", Op::kFloat, ".", "bad float `.`: invalid float literal"},
      {"exponent without digits", Op::kFloat, "1e", "bad float `1e`: invalid float literal"},
      {"exponent sign only", Op::kFloat, "1e+,", "bad float `1e+`: invalid float literal"},
      {"double sign", Op::kFloat, "--1", "bad float `--1`: invalid float literal"},
      {"sign after digits", Op::kFloat, "1-2", "bad float `1-2`: invalid float literal"},
      // Ill-formed UTF-8 is refused where it is read.
      {"lone continuation byte", Op::kReport, "\x80", "invalid UTF-8 at pos 0"},
      {"cut sequence in string", Op::kString, "\"\xC3", "invalid UTF-8 at pos 1"},
      {"overlong in string", Op::kString, "\"a\xC0\x80\"", "invalid UTF-8 at pos 2"},
      {"encoded surrogate", Op::kString, "\"\xED\xA0\x80\"", "invalid UTF-8 at pos 1"},
      {"above U+10FFFF", Op::kString, "\"\xF4\x90\x80\x80\"", "invalid UTF-8 at pos 1"},
  };
  for (const auto& c : cases) {
    // Error text is compared exactly, positions included.
    EXPECT_EQ(error_of(c.op, c.input), c.expected) << c.name;
  }
}

struct StringCase {
  const char* name;
  std::string input;
  std::string expected;
};

TEST(JsonReader, StringValues) {
  const std::vector<StringCase> cases = {
      {"empty", R"("")", ""},
      {"short escapes", R"("\"\\\n\r\t")", "\"\\\n\r\t"},
      {"unicode escape", R"("\u00e9\u00E9")", "\xC3\xA9\xC3\xA9"},
      {"nul escape", R"("a\u0000b")", std::string("a\0b", 3)},
      {"surrogate pair", R"("\uD83D\uDE00")", "\xF0\x9F\x98\x80"},
      {"lowest pair", R"("\ud800\udc00")", "\xF0\x90\x80\x80"},
      {"highest pair", R"("\udbff\udfff")", "\xF4\x8F\xBF\xBF"},
      {"raw control characters pass", "\"\x01\n\t\x7F\"", "\x01\n\t\x7F"},
      {"raw multibyte", "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"",
       "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    // The trailing "!" checks that reading stops right after the closing quote rather than at the
    // end of the text.
    const std::string text = c.input + "!";
    Parser p(text);
    auto r = p.parse_string();
    ASSERT_TRUE(r.ok()) << c.name << ": " << r.error();
    EXPECT_EQ(r.value(), c.expected) << c.name;
    EXPECT_EQ(p.pos(), c.input.size()) << c.name;  // the closing quote is consumed
  }
}

struct FloatCase {
  const char* input;
  double expected;
  size_t end;
};

TEST(JsonReader, FloatValues) {
  // The reader accepts more than JSON does: a leading +, ".5", "5." and leading zeros. Exponents
  // too large give ±infinity and exponents too small give zero. Quoted Infinity words consume both
  // quotes. `end` is the position just past the number.
  const std::vector<FloatCase> cases = {
      {"1.0", 1.0, 3},
      {"+1", 1.0, 2},
      {".5", 0.5, 2},
      {"5.", 5.0, 2},
      {"-.5", -0.5, 3},
      {"1E5", 1e5, 3},
      {"1e+5", 1e5, 4},
      {"25e-1", 2.5, 5},
      {"00012", 12.0, 5},
      {"1.8446744073709552e19", 18446744073709551616.0, 21},
      {"0.1000000000000000055511151231257827021181583404541015625", 0.1, 57},
      {"5e-324", 5e-324, 6},
      {"2.4703282292062328e-324", 5e-324, 23},  // just above half the smallest subnormal
      {"1e400", kInf, 5},
      {"-1e400", -kInf, 6},
      {"1e99999999999999999999", kInf, 22},
      {"0.0000001e-400", 0.0, 14},
      {"0e999999", 0.0, 8},
      {"1e5,", 1e5, 3},  // the run stops at the first character outside the number set
      {"\"Infinity\"", kInf, 10},
      {"\"-Infinity\"", -kInf, 11},
  };
  for (const auto& c : cases) {
    Parser p(c.input);
    auto r = p.parse_float();
    ASSERT_TRUE(r.ok()) << c.input << ": " << r.error();
    // Bit patterns are compared, so the sign of zero and exact rounding count.
    // "2.4703282292062328e-324" lies just above half the smallest subnormal and rounds up to
    // 5e-324.
    EXPECT_EQ(std::bit_cast<uint64_t>(r.value()), std::bit_cast<uint64_t>(c.expected)) << c.input;
    EXPECT_EQ(p.pos(), c.end) << c.input;
  }
}

TEST(JsonReader, FloatSignsAndNaNBits) {
  // Negative zero keeps its sign, including "-1e-400", which underflows. Quoted "NaN" reads as the
  // one NaN bit pattern 0x7ff8000000000000.
  const std::vector<std::pair<const char*, uint64_t>> cases = {
      {"-0.0", 0x8000000000000000ULL},    {"-0", 0x8000000000000000ULL},      {"0.0", 0},
      {"-1e-400", 0x8000000000000000ULL}, {"\"NaN\"", 0x7ff8000000000000ULL},
  };
  for (const auto& [input, bits] : cases) {
    Parser p(input);
    auto r = p.parse_float();
    ASSERT_TRUE(r.ok()) << input;
    EXPECT_EQ(std::bit_cast<uint64_t>(r.value()), bits) << input;
  }
}

TEST(JsonReader, UnsignedValues) {
  // Leading zeros are accepted, 2^64-1 is the largest value that fits, and "12a" stops before the
  // letter and yields 12.
  const std::vector<std::pair<const char*, uint64_t>> cases = {
      {"0", 0},
      {"007", 7},
      {"18446744073709551615", 18446744073709551615ULL},
      {"000000000000000000000000000042", 42},
      {"12a", 12}};
  for (const auto& [input, value] : cases) {
    Parser p(input);
    auto r = p.parse_u64();
    ASSERT_TRUE(r.ok()) << input << ": " << r.error();
    EXPECT_EQ(r.value(), value) << input;
  }
}

TEST(JsonReader, StructureReaders) {
  {
    // Two arrays read back to back from one parser, so the first read must stop right after its
    // `]`.
    Parser p(R"(["a","b"][])");
    auto a = parse_string_array(p);
    auto b = parse_string_array(p);
    ASSERT_TRUE(a.ok() && b.ok());
    EXPECT_EQ(a.value(), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(b.value().empty());
  }
  {
    // A repeated key replaces the earlier value; keys come out in byte order.
    Parser p(R"({"b":"1","a":"2","b":"3"})");
    auto m = parse_string_map(p);
    ASSERT_TRUE(m.ok());
    EXPECT_EQ(m.value(), (std::map<std::string, std::string>{{"a", "2"}, {"b", "3"}}));
  }
  {
    // A trailing comma is refused. The `]` at index 5 is reported at pos 6, past the character as
    // in the other messages.
    Parser p(R"(["a",])");
    auto a = parse_string_array(p);
    ASSERT_FALSE(a.ok());
    EXPECT_EQ(a.error(), "expected '\"', got ']' at pos 6");
  }
  {
    // The four counts are read in the order info, notice, warning, error.
    Parser p(R"({"info":5,"notice":0,"warning":1,"error":2})");
    auto c = parse_severity_counts(p);
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(c.value().info, 5u);
    EXPECT_EQ(c.value().error, 2u);
  }
}

TEST(JsonReader, AdvanceDecodesCharacters) {
  // One byte, then two, then four: the code points a, é and U+1F600.
  Parser p("a\xC3\xA9\xF0\x9F\x98\x80");
  std::vector<char32_t> got;
  while (true) {
    // `advance` returns an ok result holding an optional character, which is empty at the end of
    // the text.
    auto c = p.advance();
    ASSERT_TRUE(c.ok());
    if (!c.value()) break;
    got.push_back(*c.value());
  }
  EXPECT_EQ(got, (std::vector<char32_t>{U'a', U'\u00e9', U'\U0001F600'}));
  // Positions count bytes, 1 + 2 + 4 = 7, and `peek` returns -1 at the end.
  EXPECT_EQ(p.pos(), 7u);
  EXPECT_EQ(p.peek(), -1);
}

TEST(JsonReader, CountsAndIdsAreRecomputed) {
  // The text claims 99 warnings and an id that is not hex. The reader ignores both and rebuilds
  // the values from the single warning finding.
  const std::string text = replace_first(report_with(R"("warning":0)", R"("warning":99)"),
                                         R"("id":"x")", R"("id":"not hex")");
  auto r = parse_osgrim_report_json(text);
  ASSERT_TRUE(r.ok()) << r.error();
  const OsgrimReport& rep = r.value();
  EXPECT_EQ(rep.counts.warning, 1u);
  EXPECT_EQ(rep.counts.info, 0u);
  ASSERT_EQ(rep.findings.size(), 1u);
  const ValidationFinding expected =
      ValidationFinding::create("E9001", Severity::Warning, "m", "a", std::nullopt, {}, 1, {}, {});
  EXPECT_EQ(rep.findings[0].id, expected.id);
  // The run id equals one made by `create` from the parsed input and the rebuilt finding, so it
  // too is recomputed rather than read.
  EXPECT_EQ(rep.run_id, OsgrimReport::create(rep.input, {expected}, {}, {}).run_id);
  EXPECT_TRUE(rep.column_beliefs.empty());
  EXPECT_FALSE(rep.value_lineage.has_value());
}

TEST(JsonReader, FindingsComeBackInCanonicalOrder) {
  const std::string error_finding = replace_first(kFinding, R"("warning")", R"("error")");
  const std::string info_finding = replace_first(kFinding, R"("warning")", R"("info")");
  // The findings are written error, warning, info and must come back in ascending severity.
  auto r =
      parse_osgrim_report_json(kHead + error_finding + "," + kFinding + "," + info_finding + kTail);
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_EQ(r.value().findings.size(), 3u);
  EXPECT_EQ(r.value().findings[0].severity, Severity::Info);
  EXPECT_EQ(r.value().findings[1].severity, Severity::Warning);
  EXPECT_EQ(r.value().findings[2].severity, Severity::Error);
}

TEST(JsonReader, LenientForms) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"text after the final brace", kReport + " trailing {garbage"},
      {"escaped key", report_with(R"("n_rows")", R"("n\u005frows")")},
      {"escaped key characters", report_with(R"("severity":)", R"("\u0073everity":)")},
      {"leading zeros", report_with(R"("sample_size":1)", R"("sample_size":0001)")},
      {"any run_id text", report_with(R"("run_id":"r")", R"("run_id":"\u00e9")")},
  };
  auto base = parse_osgrim_report_json(kReport);
  ASSERT_TRUE(base.ok()) << base.error();
  for (const auto& [name, text] : cases) {
    auto r = parse_osgrim_report_json(text);
    ASSERT_TRUE(r.ok()) << name << ": " << r.error();
    EXPECT_EQ(r.value().run_id, base.value().run_id) << name;
  }
}

TEST(JsonReader, SystemCodesAreSharedStaticTexts) {
  auto a = parse_osgrim_report_json(kReport);
  auto b = parse_osgrim_report_json(report_with(R"("E9001")", R"("\u0045\u0039001")"));
  ASSERT_TRUE(a.ok() && b.ok());
  const ValidationFinding& fa = a.value().findings[0];
  EXPECT_EQ(fa.code, "E9001");
  // Both reports point at the same character data, so system codes are shared texts. Such a code
  // has no `code_owner`.
  EXPECT_EQ(fa.code.data(), b.value().findings[0].code.data());
  EXPECT_EQ(fa.code_owner, nullptr);
}

TEST(JsonReader, ForeignCodesAreOwnedByTheirFindingAndFreedWithIt) {
  // Near misses of the system's form are foreign too.
  for (const char* code : {"Z0042", "", "E90012", "E900", "e9001", "E9O01", "Q7"}) {
    // The weak pointer watches the shared text that holds a foreign code, without keeping it
    // alive.
    std::weak_ptr<const std::string> owner;
    std::optional<OsgrimReport> kept;
    // Read on a thread that then ends: the code belongs to the report, not to the thread.
    std::thread t([&] {
      auto r = parse_osgrim_report_json(report_with(R"("E9001")", "\"" + std::string(code) + "\""));
      ASSERT_TRUE(r.ok()) << code << ": " << r.error();
      OsgrimReport copy = r.value();  // copies share the text; the original dies here
      owner = copy.findings[0].code_owner;
      kept = std::move(copy);
    });
    t.join();
    ASSERT_TRUE(kept.has_value()) << code;
    const ValidationFinding& f = kept->findings[0];
    EXPECT_EQ(f.code, code);
    // The id hashes the code text only: it equals that of a finding built with a literal code.
    const ValidationFinding literal =
        ValidationFinding::create(code, f.severity, f.message, f.column, f.row_range, f.evidence,
                                  f.sample_size, f.assumptions, f.suggested_next_checks);
    EXPECT_EQ(f.id, literal.id) << code;
    // While a copy of the report lives, its finding keeps the code text alive, even though the
    // report was read on a thread that has since ended.
    EXPECT_FALSE(owner.expired()) << code;
    kept.reset();
    // Dropping the last report frees the text, so findings are the only owners.
    EXPECT_TRUE(owner.expired()) << code << ": the code outlived its finding";
  }
}

// A report holding every evidence kind, the awkward floats and awkward texts.
OsgrimReport rich_report() {
  // Forty findings cycle through the float, text and severity lists. Different indices vary which
  // optional parts each finding has.
  std::vector<ValidationFinding> fs;
  const std::vector<double> floats = {0.0,          -0.0,      0.5,        1.0,      1e-5, 1e16,
                                      1e15,         -1e-7,     5e-324,     1.7e308,  kInf, -kInf,
                                      std::nan(""), 0.1 + 0.2, 123456.789, -2.5e-300};
  const std::vector<std::string> texts = {"plain",
                                          "tab\there",
                                          "quote\"back\\slash",
                                          std::string("nul\0in", 6),
                                          "\x01\x1F\x7F",
                                          "caf\xC3\xA9",
                                          "\xF0\x9F\x98\x80 emoji",
                                          "line\r\nbreak",
                                          "/slash",
                                          ""};
  const Severity sevs[] = {Severity::Info, Severity::Notice, Severity::Warning, Severity::Error};
  for (size_t i = 0; i < 40; ++i) {
    const double x = floats[i % floats.size()];
    const double y = floats[(i + 3) % floats.size()];
    const std::string& t = texts[i % texts.size()];
    std::vector<FindingEvidence> ev = {
        FindingEvidence::count("count " + t, i * 1'000'000'007ULL),
        FindingEvidence::ratio("r", x),
        FindingEvidence::range(t, x, y),
        FindingEvidence::metric("m\n", y),
        FindingEvidence::sample("s", t + texts[(i + 1) % texts.size()]),
    };
    // Keeps the first i % 6 evidence entries, from none up to all five kinds.
    ev.resize(i % 6);
    std::optional<std::string> column;
    if (i % 3 != 0) column = "col " + t;
    std::optional<RowRange> rows;
    // Every fourth finding gets a row range whose end is close to 2^64-1.
    if (i % 4 == 1) rows = RowRange{i, 18446744073709551615ULL - i};
    std::vector<std::string> next_checks;
    if (i % 2 == 0) next_checks = {t, t};
    // Every fifth finding uses E9040 instead of E9001.
    fs.push_back(ValidationFinding::create(i % 5 == 0 ? "E9040" : "E9001", sevs[i % 4],
                                           "message " + t, column, rows, std::move(ev), i * 7,
                                           {"assume " + t}, std::move(next_checks)));
  }
  // Input summary: a label with quote, tab and é, the row and column counts, and a column-type map
  // whose names include multi-byte, control and empty texts.
  OsgrimInputSummary input{"label \"x\"\t\xC3\xA9",
                           123,
                           4,
                           {{"a", "Int"}, {"caf\xC3\xA9", "Str"}, {"\x02", "Float"}, {"", "Bool"}}};
  return OsgrimReport::create(std::move(input), std::move(fs), {}, {"one", "two\n", ""});
}

TEST(JsonReader, RoundTripIsByteIdentical) {
  const OsgrimReport original = rich_report();
  const std::string text = emit_osgrim_report_json(original);
  auto back = parse_osgrim_report_json(text);
  ASSERT_TRUE(back.ok()) << back.error();
  // Emitting the parsed report must give back the exact text, which covers float formatting,
  // escapes and key order together.
  EXPECT_EQ(emit_osgrim_report_json(back.value()), text);
  EXPECT_EQ(back.value().run_id, original.run_id);
  ASSERT_EQ(back.value().findings.size(), original.findings.size());
  for (size_t i = 0; i < original.findings.size(); ++i) {
    EXPECT_EQ(back.value().findings[i].id, original.findings[i].id) << i;
    EXPECT_EQ(back.value().findings[i].message, original.findings[i].message) << i;
  }
  EXPECT_EQ(back.value().input.column_types, original.input.column_types);
  EXPECT_EQ(back.value().assumptions, original.assumptions);
}

// The id depends on the evidence. Reading "-0" back with its sign is what keeps the id equal.
TEST(JsonReader, NegativeZeroKeepsItsId) {
  const ValidationFinding f =
      ValidationFinding::create("E9001", Severity::Notice, "z", std::nullopt, std::nullopt,
                                {FindingEvidence::ratio("r", -0.0)}, 0, {}, {});
  const OsgrimReport r = OsgrimReport::create({"d", 1, 1, {}}, {f}, {}, {});
  auto back = parse_osgrim_report_json(emit_osgrim_report_json(r));
  ASSERT_TRUE(back.ok());
  const auto& ratio = std::get<FindingEvidence::Ratio>(back.value().findings[0].evidence[0].v);
  EXPECT_TRUE(std::signbit(ratio.value));
  EXPECT_EQ(back.value().findings[0].id, f.id);
}

// The NaN here has the sign bit and a payload. It is read back as the one canonical NaN, so the
// rebuilt id differs from the original's.
TEST(JsonReader, OtherNaNPayloadsGetTheCanonicalNaN) {
  const double odd_nan = std::bit_cast<double>(0xfff8000000000123ULL);
  const ValidationFinding f =
      ValidationFinding::create("E9001", Severity::Notice, "z", std::nullopt, std::nullopt,
                                {FindingEvidence::metric("m", odd_nan)}, 0, {}, {});
  const OsgrimReport r = OsgrimReport::create({"d", 1, 1, {}}, {f}, {}, {});
  auto back = parse_osgrim_report_json(emit_osgrim_report_json(r));
  ASSERT_TRUE(back.ok());
  const auto& m = std::get<FindingEvidence::Metric>(back.value().findings[0].evidence[0].v);
  EXPECT_EQ(std::bit_cast<uint64_t>(m.value), 0x7ff8000000000000ULL);
  EXPECT_NE(back.value().findings[0].id, f.id);
}

// One finding with every evidence kind, escapes and multi-byte text: small enough to damage at
// every byte.
OsgrimReport small_report() {
  // One finding with a row range, every evidence kind, -0.0, -infinity, NaN, escapes and
  // multi-byte text, small enough to damage at every byte.
  const ValidationFinding f = ValidationFinding::create(
      "E9001", Severity::Error, "m\t\"\xC3\xA9\x01", "c", RowRange{1, 2},
      {FindingEvidence::count("c", 3), FindingEvidence::ratio("r", -0.0),
       FindingEvidence::range("g", -kInf, 1e-7), FindingEvidence::metric("m", std::nan("")),
       FindingEvidence::sample("s", "\xF0\x9F\x98\x80")},
      5, {"a"}, {"n"});
  return OsgrimReport::create({"d", 1, 1, {{"c", "Int"}}}, {f}, {}, {"x"});
}

// Feeds the reader damaged copies of valid texts: it must return a report or an error and
// never read outside the text.
TEST(JsonReader, DamagedInputNeverCrashes) {
  const std::string text = emit_osgrim_report_json(small_report());
  const std::string rich = emit_osgrim_report_json(rich_report());
  // On success the report is emitted again, so a parsed result must be usable. On failure the
  // message must not be empty.
  auto check = [](const std::string& s) {
    // Copy into an exactly sized buffer so that a read past the end is caught by sanitizers.
    std::vector<char> exact(s.begin(), s.end());
    auto r = parse_osgrim_report_json(std::string_view(exact.data(), exact.size()));
    if (r.ok()) {
      (void)emit_osgrim_report_json(r.value());
    } else {
      EXPECT_FALSE(r.error().empty());
    }
  };
  // Every prefix, from the empty text to the full text.
  for (size_t n = 0; n <= text.size(); ++n) check(text.substr(0, n));
  const char replacements[] = {'\0', '"', '\\', '{', '}',    '[',    ']',    ',',   ':',
                               'n',  '-', 'u',  'e', '\xFF', '\xC3', '\xED', '\xF0'};
  for (size_t i = 0; i < text.size(); ++i) {
    for (char c : replacements) {
      std::string s = text;
      // Each position gets each replacement byte. The prefix ending at that byte is tried too, so
      // the damage also sits at EOF.
      s[i] = c;
      check(s);
      check(s.substr(0, i + 1));
    }
  }
  std::mt19937_64 rng(12345);
  for (int round = 0; round < 2000; ++round) {
    // Random prefixes of the rich report with one to four random bytes overwritten.
    std::string s = rich.substr(0, rng() % (rich.size() + 1));
    const int edits = 1 + static_cast<int>(rng() % 4);
    // The loop stops on an empty text, because `rng() % s.size()` would divide by zero.
    for (int e = 0; e < edits && !s.empty(); ++e) s[rng() % s.size()] = static_cast<char>(rng());
    check(s);
  }
}

}  // namespace
}  // namespace tarvel_osgrim
