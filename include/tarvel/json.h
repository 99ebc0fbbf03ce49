// The report JSON: a compact writer with a fixed layout and the strict reader of that layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tarvel/report.h"
#include "tarvel/result.h"

namespace tarvel_osgrim {

// ---- Writer ----

// One line of compact JSON for a report: fixed key order, no whitespace. Cannot fail.
std::string emit_osgrim_report_json(const OsgrimReport& report);

// Appends one JSON string literal; only ", \, control characters are escaped.
void write_string(std::string& out, std::string_view text);

// Appends a JSON array of string literals ("[]" when empty).
void write_string_array(std::string& out, const std::vector<std::string>& items);

// Appends a float: "NaN"/"Infinity"/"-Infinity" as strings, else shortest round-trip digits
// in plain notation (with at least one decimal) or scientific notation.
void write_float(std::string& out, double v);

// ---- Reader ----

// Outcome of a step that yields nothing but may fail with a message.
using ParseStatus = Result<std::monostate, std::string>;

// Strict reader of the writer's layout over borrowed UTF-8 text; every error is a message.
// Positions in messages are byte offsets into the text.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  size_t pos() const { return pos_; }
  std::string_view text() const { return text_; }

  // Next byte without consuming it; -1 at the end of the text.
  int peek() const { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1; }

  // Next character, consuming its bytes; nullopt at the end of the text (pos unchanged).
  // An ill-formed UTF-8 sequence is an error.
  Result<std::optional<char32_t>, std::string> advance();

  // Consumes the character c or fails.
  ParseStatus expect(char32_t c);

  // Reads a string that must equal key (after unescaping), then ':'.
  ParseStatus expect_key(std::string_view key);

  // Unsigned decimal integer; leading zeros accepted, no sign.
  Result<uint64_t, std::string> parse_u64();

  // A double-quoted string with the escapes \" \\ \n \r \t \uXXXX (surrogate pairs joined).
  Result<std::string, std::string> parse_string();

  // Exactly four hex digits (either case) of a \u escape.
  Result<uint16_t, std::string> parse_u_hex4();

  // A JSON number, or one of the strings "NaN", "Infinity", "-Infinity".
  Result<double, std::string> parse_float();

  // Consumes the literal word (such as null) or fails at its first byte.
  ParseStatus expect_literal(std::string_view word);

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

// ["a","b"] into a list.
Result<std::vector<std::string>, std::string> parse_string_array(Parser& p);

// {"k":"v"} into a byte-ordered map; a repeated key replaces the earlier value.
Result<std::map<std::string, std::string>, std::string> parse_string_map(Parser& p);

// The "input" object.
Result<OsgrimInputSummary, std::string> parse_input_summary(Parser& p);

// The "severity_counts" object; the counts are read for validation only.
Result<SeverityCounts, std::string> parse_severity_counts(Parser& p);

// The "findings" array; every finding is rebuilt, so its id is recomputed.
Result<std::vector<ValidationFinding>, std::string> parse_findings(Parser& p);

// A whole report; counts, order and run id are recomputed, text after the final brace ignored.
Result<OsgrimReport, std::string> parse_osgrim_report_json(std::string_view text);

}  // namespace tarvel_osgrim

// The names of the json_emit module under its own namespace.
namespace tarvel_osgrim::json_emit {
using tarvel_osgrim::emit_osgrim_report_json;
using tarvel_osgrim::Parser;
using tarvel_osgrim::parse_osgrim_report_json;
}  // namespace tarvel_osgrim::json_emit
