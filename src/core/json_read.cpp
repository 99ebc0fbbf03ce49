/*
 * Reads a report in a fixed JSON layout back into an OsgrimReport. A Parser walks the text by byte
 * position: advance decodes one UTF-8 character, and the other Parser methods read through it or
 * through peek, reporting failure as an error result that the TRY and CHECK macros pass straight
 * up. The per-object readers require every key in a set order, so a reordered, missing or extra
 * field fails the whole read. Fields the report recomputes (finding ids, run id, severity counts)
 * are parsed for syntax and then dropped. Codes are adopted so that findings can hold them as
 * views.
 */
#include <array>
#include <charconv>
#include <cstdio>
#include <limits>
#include <memory>
#include <system_error>
#include <utility>

#include "tarvel/json.h"
#include "tarvel/stats.h"
#include "tarvel/text.h"

// Early return of the error of a fallible step; binds its value to `var` on success.
#define TARVEL_JSON_TRY(var, expr)                                          \
  auto var##_result = (expr);                                               \
  if (!var##_result.ok()) return make_err(std::move(var##_result).error()); \
  auto var = std::move(var##_result).value()

// Early return of the error of a step that yields no value.
#define TARVEL_JSON_CHECK(expr)                                     \
  do {                                                              \
    auto status_ = (expr);                                          \
    if (!status_.ok()) return make_err(std::move(status_).error()); \
  } while (0)

namespace tarvel_osgrim {

namespace {

// Formats a surrogate value for error messages as at least four uppercase hex digits; 16 bytes
// leave room for any uint32_t, which needs at most eight.
std::string hex4_upper(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04X", v);
  return buf;
}

// UTF-8 text of one code point, so error messages can quote a non-ASCII character as it appeared.
std::string char_text(char32_t c) {
  std::string s;
  append_utf8(s, c);
  return s;
}

// Takes an int so a char or a peeked value can be tested without a cast; anything outside '0'..'9'
// gives false.
bool is_ascii_digit(int b) { return b >= '0' && b <= '9'; }

// True when the slice is an optional sign, digits with an optional point (digits on at least
// one side) and an optional exponent with at least one digit.
bool is_float_literal(std::string_view s) {
  size_t i = 0;
  const size_t n = s.size();
  if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digits = 0;
  while (i < n && is_ascii_digit(s[i])) ++i, ++digits;
  if (i < n && s[i] == '.') {
    ++i;
    while (i < n && is_ascii_digit(s[i])) ++i, ++digits;
  }
  // digits counts both sides of the point together, so "1." and ".5" pass while a lone "." or a
  // bare sign is refused.
  if (digits == 0) return false;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    size_t exp_digits = 0;
    while (i < n && is_ascii_digit(s[i])) ++i, ++exp_digits;
    // An exponent letter needs at least one digit after its optional sign, so "1e" and "1e+" fail
    // here.
    if (exp_digits == 0) return false;
  }
  // Any byte left over, such as a second point or a second sign, makes the slice invalid;
  // parse_float's scan can gather such bytes.
  return i == n;
}

// For a valid, nonzero literal whose value is out of the double range: true when its magnitude
// is at least 1 (an overflow), false when below 1 (an underflow).
bool literal_at_least_one(std::string_view s) {
  size_t i = 0;
  if (s[i] == '+' || s[i] == '-') ++i;
  const size_t int_start = i;
  while (i < s.size() && is_ascii_digit(s[i])) ++i;
  const size_t int_end = i;
  // Decimal power of the first nonzero digit.
  int64_t lead = std::numeric_limits<int64_t>::min();
  for (size_t k = int_start; k < int_end; ++k) {
    if (s[k] != '0') {
      // For "12.5e400" the integer part is "12", so the first nonzero digit sits at power 1.
      lead = static_cast<int64_t>(int_end - k) - 1;
      break;
    }
  }
  if (i < s.size() && s[i] == '.') ++i;
  for (size_t k = i; k < s.size() && is_ascii_digit(s[k]); ++k) {
    if (lead == std::numeric_limits<int64_t>::min() && s[k] != '0') {
      // A fraction digit at offset d after the point has power -(d+1); in "0.005e-400" the 5 is at
      // offset 2, giving -3.
      lead = -static_cast<int64_t>(k - i) - 1;
    }
  }
  while (i < s.size() && is_ascii_digit(s[i])) ++i;
  int64_t exp = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool neg = false;
    // The literal was validated, so an 'e' is followed by a digit or by a sign and then a digit,
    // and s[i] stays in range.
    if (s[i] == '+' || s[i] == '-') neg = s[i++] == '-';
    for (; i < s.size(); ++i) {
      // Saturate: any exponent this large is far outside the double range.
      if (exp < 1'000'000'000) exp = exp * 10 + (s[i] - '0');
    }
    if (neg) exp = -exp;
  }
  // An all-zero mantissa is treated as below 1.
  if (lead == std::numeric_limits<int64_t>::min()) return false;
  // The magnitude lies within a factor of ten above 10^(lead+exp): 1 + 400 = 401 for the first
  // example gives infinity; -3 - 400 = -403 for the second gives zero.
  return lead + exp >= 0;
}

// Correctly rounded conversion of a literal accepted by is_float_literal.
double convert_float_literal(std::string_view s) {
  // The sign is read from the text, so when from_chars reports out of range the replacement value
  // keeps it, e.g. negative infinity for "-1e999".
  const bool negative = s[0] == '-';
  // from_chars rejects a leading '+'.
  const std::string_view body = s[0] == '+' ? s.substr(1) : s;
  double v = 0.0;
  const auto res = std::from_chars(body.data(), body.data() + body.size(), v);
  if (res.ec == std::errc::result_out_of_range) {
    v = literal_at_least_one(s) ? std::numeric_limits<double>::infinity() : 0.0;
    if (negative) v = -v;
  }
  return v;
}

// "E9000" to "E9999" back to back: every code the system emits has this form, so such codes
// read from JSON point here instead of costing a copy per finding.
constexpr std::array<char, 5000> kSystemCodes = [] {
  // Code i, for 0 to 999, fills bytes 5i to 5i+4; for i = 42 those are bytes 210..214 holding 'E',
  // '9', '0', '4', '2'.
  std::array<char, 5000> out{};
  for (size_t i = 0; i < 1000; ++i) {
    out[5 * i] = 'E';
    out[5 * i + 1] = '9';
    out[5 * i + 2] = static_cast<char>('0' + i / 100);
    out[5 * i + 3] = static_cast<char>('0' + i / 10 % 10);
    out[5 * i + 4] = static_cast<char>('0' + i % 10);
  }
  return out;
}();

// A code read from JSON as a finding holds it: static text for the system's own form, else
// text owned through `owner`. Nothing outlives the findings, however many codes are read.
std::string_view adopt_code(std::string code, std::shared_ptr<const std::string>& owner) {
  // Only exact five-byte codes of the form E9 plus three digits take the static path: "E9042" maps
  // to i = 42 and a view of bytes 210..214. Any other code, lowercase or longer ones included,
  // gets its own shared string.
  if (code.size() == 5 && code[0] == 'E' && code[1] == '9' && is_ascii_digit(code[2]) &&
      is_ascii_digit(code[3]) && is_ascii_digit(code[4])) {
    const size_t i =
        static_cast<size_t>((code[2] - '0') * 100 + (code[3] - '0') * 10 + (code[4] - '0'));
    return std::string_view(kSystemCodes.data() + 5 * i, 5);
  }
  // The returned view points into owner's string, so the caller must keep owner alive as long as
  // it uses the view.
  owner = std::make_shared<const std::string>(std::move(code));
  return *owner;
}

// Reads `open`, then items separated by ',' (none when `close` follows at once), then `close`;
// each item is read by `read_item`, which returns a ParseStatus.
template <class ReadItem>
ParseStatus parse_sequence(Parser& p, char open, char close, ReadItem&& read_item) {
  TARVEL_JSON_CHECK(p.expect(static_cast<char32_t>(open)));
  // An immediately following close gives an empty sequence, so "[]" reads no items.
  if (p.peek() == close) return p.expect(static_cast<char32_t>(close));
  while (true) {
    TARVEL_JSON_CHECK(read_item());
    // After an item only ',' or the close is accepted, so "[1 2]" fails on the close. A comma must
    // be followed by an item, so a trailing comma fails inside read_item.
    if (p.peek() != ',') return p.expect(static_cast<char32_t>(close));
    TARVEL_JSON_CHECK(p.expect(','));
  }
}

Result<FindingEvidence, std::string> parse_evidence(Parser& p) {
  // Keys must come in the order kind, label, then the kind's own fields; the kind is read first
  // because it decides which fields follow.
  TARVEL_JSON_CHECK(p.expect('{'));
  TARVEL_JSON_CHECK(p.expect_key("kind"));
  TARVEL_JSON_TRY(kind, p.parse_string());
  TARVEL_JSON_CHECK(p.expect(','));
  TARVEL_JSON_CHECK(p.expect_key("label"));
  TARVEL_JSON_TRY(label, p.parse_string());
  FindingEvidence e;
  if (kind == "count") {
    TARVEL_JSON_CHECK(p.expect(','));
    TARVEL_JSON_CHECK(p.expect_key("value"));
    TARVEL_JSON_TRY(value, p.parse_u64());
    e = FindingEvidence::count(std::move(label), value);
  } else if (kind == "ratio" || kind == "metric") {
    TARVEL_JSON_CHECK(p.expect(','));
    TARVEL_JSON_CHECK(p.expect_key("value"));
    TARVEL_JSON_TRY(value, p.parse_float());
    // ratio and metric share the layout of one float value and differ only in the alternative
    // built.
    e = kind == "ratio" ? FindingEvidence::ratio(std::move(label), value)
                        : FindingEvidence::metric(std::move(label), value);
  } else if (kind == "sample") {
    TARVEL_JSON_CHECK(p.expect(','));
    TARVEL_JSON_CHECK(p.expect_key("value"));
    TARVEL_JSON_TRY(value, p.parse_string());
    e = FindingEvidence::sample(std::move(label), std::move(value));
  } else if (kind == "range") {
    TARVEL_JSON_CHECK(p.expect(','));
    TARVEL_JSON_CHECK(p.expect_key("min"));
    TARVEL_JSON_TRY(min, p.parse_float());
    TARVEL_JSON_CHECK(p.expect(','));
    TARVEL_JSON_CHECK(p.expect_key("max"));
    TARVEL_JSON_TRY(max, p.parse_float());
    e = FindingEvidence::range(std::move(label), min, max);
  } else {
    // An unknown kind fails before any of its remaining fields are read.
    return make_err("unknown evidence kind: " + kind);
  }
  TARVEL_JSON_CHECK(p.expect('}'));
  return e;
}

// Items keep their order in the text, which matters because finding_id hashes evidence in
// sequence.
Result<std::vector<FindingEvidence>, std::string> parse_evidence_list(Parser& p) {
  std::vector<FindingEvidence> items;
  TARVEL_JSON_CHECK(parse_sequence(p, '[', ']', [&]() -> ParseStatus {
    TARVEL_JSON_TRY(e, parse_evidence(p));
    items.push_back(std::move(e));
    return std::monostate{};
  }));
  return items;
}

// Reads one finding whose keys must appear exactly in the order checked below, then rebuilds it
// through ValidationFinding::create so its id comes from the content.
Result<ValidationFinding, std::string> parse_finding(Parser& p) {
  TARVEL_JSON_CHECK(p.expect('{'));
  TARVEL_JSON_CHECK(p.expect_key("id"));
  TARVEL_JSON_TRY(ignored_id, p.parse_string());
  (void)ignored_id;  // ids are recomputed, never trusted

  TARVEL_JSON_CHECK(p.expect(','));
  TARVEL_JSON_CHECK(p.expect_key("code"));
  TARVEL_JSON_TRY(code_text, p.parse_string());
  std::shared_ptr<const std::string> code_owner;
  // code_owner stays empty for a system code, whose view points into kSystemCodes, and otherwise
  // owns the text the view points into.
  const std::string_view code = adopt_code(std::move(code_text), code_owner);

  TARVEL_JSON_CHECK(p.expect(','));
  TARVEL_JSON_CHECK(p.expect_key("severity"));
  TARVEL_JSON_TRY(severity_text, p.parse_string());
  const std::optional<Severity> severity = severity_from_name(severity_text);
  // Names are matched exactly by severity_from_name, so "Error" or "ERROR" is rejected.
  if (!severity) return make_err("unknown severity: " + severity_text);

  TARVEL_JSON_CHECK(p.expect(','));
  TARVEL_JSON_CHECK(p.expect_key("message"));
  TARVEL_JSON_TRY(message, p.parse_string());

  TARVEL_JSON_CHECK(p.expect(','));
  TARVEL_JSON_CHECK(p.expect_key("column"));
  std::optional<std::string> column;
  // A value starting with 'n' must be exactly the literal null; anything else is read as a string
  // and fails if it is not one.
  if (p.peek() == 'n') {
    TARVEL_JSON_CHECK(p.expect_literal("null"));
  } else {
    TARVEL_JSON_TRY(name, p.parse_string());
    column = std::move(name);
  }

  TARVEL_JSON_CHECK(p.expect(','));
  TARVEL_JSON_CHECK(p.expect_key("row_range"));
  std::optional<RowRange> row_range;
  if (p.peek() == 'n') {
    TARVEL_JSON_CHECK(p.expect_literal("null"));
  } else {
    // A row range is a two-element array of unsigned integers, stored as start and end in the
    // order given.
    TARVEL_JSON_CHECK(p.expect('['));
    TARVEL_JSON_TRY(start, p.parse_u64());
    TARVEL_JSON_CHECK(p.expect(','));
    TARVEL_JSON_TRY(end, p.parse_u64());
    TARVEL_JSON_CHECK(p.expect(']'));
    row_range = RowRange{start, end};
  }

  TARVEL_JSON_CHECK(p.expect(','));
  TARVEL_JSON_CHECK(p.expect_key("sample_size"));
  TARVEL_JSON_TRY(sample_size, p.parse_u64());

  TARVEL_JSON_CHECK(p.expect(','));
  TARVEL_JSON_CHECK(p.expect_key("evidence"));
  TARVEL_JSON_TRY(evidence, parse_evidence_list(p));

  TARVEL_JSON_CHECK(p.expect(','));
  TARVEL_JSON_CHECK(p.expect_key("assumptions"));
  TARVEL_JSON_TRY(assumptions, parse_string_array(p));

  TARVEL_JSON_CHECK(p.expect(','));
  TARVEL_JSON_CHECK(p.expect_key("suggested_next_checks"));
  TARVEL_JSON_TRY(next_checks, parse_string_array(p));

  TARVEL_JSON_CHECK(p.expect('}'));
  ValidationFinding f = ValidationFinding::create(
      code, *severity, std::move(message), std::move(column), row_range, std::move(evidence),
      sample_size, std::move(assumptions), std::move(next_checks));
  // The finding keeps the shared owner, so the text behind the code view handed to create lives as
  // long as the finding does.
  f.code_owner = std::move(code_owner);
  return f;
}

}  // namespace

// Returns an empty optional at end of text rather than an error, so each caller decides whether
// EOF is acceptable; on invalid UTF-8, pos_ stays at the bad byte.
Result<std::optional<char32_t>, std::string> Parser::advance() {
  if (pos_ >= text_.size()) return std::optional<char32_t>{};
  const Utf8Step step = utf8_step(text_, pos_);
  if (!step.valid) return make_err("invalid UTF-8 at pos " + std::to_string(pos_));
  pos_ += step.len;
  return std::optional<char32_t>{step.c};
}

// Compares a whole decoded code point, so a multi-byte character where '{' is expected fails with
// that character quoted; pos_ has already moved past it, even on mismatch.
ParseStatus Parser::expect(char32_t c) {
  TARVEL_JSON_TRY(got, advance());
  if (!got) return make_err("expected '" + char_text(c) + "', got EOF");
  if (*got != c) {
    return make_err("expected '" + char_text(c) + "', got '" + char_text(*got) + "' at pos " +
                    std::to_string(pos_));
  }
  return std::monostate{};
}

// The key is read as a full JSON string, escapes included, and must equal key exactly; the ':'
// after it is consumed too.
ParseStatus Parser::expect_key(std::string_view key) {
  TARVEL_JSON_TRY(got, parse_string());
  if (got != key) {
    return make_err("expected key `" + std::string(key) + "`, got `" + got + "`");
  }
  return expect(':');
}

// Compares raw bytes at pos_ and advances only on a full match; substr clamps at the end, so a
// short remainder simply mismatches.
ParseStatus Parser::expect_literal(std::string_view word) {
  if (text_.substr(pos_, word.size()) != word) {
    return make_err("expected literal `" + std::string(word) + "` at pos " + std::to_string(pos_));
  }
  pos_ += word.size();
  return std::monostate{};
}

// Reads a run of ASCII digits with no sign, point or exponent; leading zeros are accepted, so
// "007" reads as 7.
Result<uint64_t, std::string> Parser::parse_u64() {
  if (peek() == '-') {
    return make_err("expected unsigned integer, got leading `-` at pos " + std::to_string(pos_));
  }
  const size_t start = pos_;
  while (is_ascii_digit(peek())) ++pos_;
  if (pos_ == start) return make_err("expected unsigned integer at pos " + std::to_string(pos_));
  const std::string_view digits = text_.substr(start, pos_ - start);
  uint64_t v = 0;
  const auto res = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  // With a nonempty digit run, the only failure left is out of range, e.g. "18446744073709551616",
  // one more than the largest u64.
  if (res.ec != std::errc()) {
    return make_err("bad u64 `" + std::string(digits) +
                    "`: number too large to fit in target type");
  }
  return v;
}

// Reads exactly four hex digits of either case, most significant first, so "00e9" gives 0xE9.
Result<uint16_t, std::string> Parser::parse_u_hex4() {
  uint16_t v = 0;
  for (int k = 0; k < 4; ++k) {
    TARVEL_JSON_TRY(got, advance());
    if (!got) {
      return make_err("EOF mid \\u escape after " + std::to_string(k) + " hex digits");
    }
    const char32_t c = *got;
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return make_err("non-hex char '" + char_text(c) + "' in \\u escape at pos " +
                      std::to_string(pos_));
    }
    // Four 4-bit shifts fill the 16 bits exactly, so the cast loses nothing.
    v = static_cast<uint16_t>((v << 4) | digit);
  }
  return v;
}

// Decodes one JSON string from its opening quote: plain runs are copied in bulk and escapes are
// translated one at a time; pos_ ends just past the closing quote.
Result<std::string, std::string> Parser::parse_string() {
  TARVEL_JSON_CHECK(expect('"'));
  std::string out;
  const size_t n = text_.size();
  while (true) {
    if (pos_ >= n) return make_err(std::string("unexpected EOF in string"));
    const auto b = static_cast<unsigned char>(text_[pos_]);
    if (b == '"') {
      ++pos_;
      return out;
    }
    if (b != '\\') {
      // Copy a run of plain characters at once; multi-byte sequences must be well-formed.
      const size_t start = pos_;
      while (pos_ < n) {
        const auto c = static_cast<unsigned char>(text_[pos_]);
        if (c == '"' || c == '\\') break;
        // ASCII bytes skip the UTF-8 decoder; only lead bytes of 0x80 and above are checked as
        // sequences.
        if (c < 0x80) {
          ++pos_;
          continue;
        }
        const Utf8Step step = utf8_step(text_, pos_);
        if (!step.valid) return make_err("invalid UTF-8 at pos " + std::to_string(pos_));
        pos_ += step.len;
      }
      // The run is copied byte for byte, so valid UTF-8 in the input reaches out unchanged.
      out.append(text_, start, pos_ - start);
      continue;
    }
    // Skips the backslash; the escape letter is read through advance, so a non-ASCII letter is
    // decoded and reported whole.
    ++pos_;
    TARVEL_JSON_TRY(esc, advance());
    if (!esc) return make_err(std::string("unexpected EOF after \\"));
    switch (*esc) {
      case '"':
        out.push_back('"');
        break;
      case '\\':
        out.push_back('\\');
        break;
      case 'n':
        out.push_back('\n');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case 't':
        out.push_back('\t');
        break;
      case 'u': {
        TARVEL_JSON_TRY(v, parse_u_hex4());
        if (v >= 0xD800 && v <= 0xDBFF) {
          auto high_error = [&] {
            return make_err("high surrogate U+" + hex4_upper(v) +
                            " not followed by \\u low surrogate at pos " + std::to_string(pos_));
          };
          TARVEL_JSON_TRY(backslash, advance());
          // Comparing with an optional also rejects EOF, which arrives as an empty optional.
          if (backslash != std::optional<char32_t>{'\\'}) return high_error();
          TARVEL_JSON_TRY(letter_u, advance());
          if (letter_u != std::optional<char32_t>{'u'}) return high_error();
          TARVEL_JSON_TRY(w, parse_u_hex4());
          if (w < 0xDC00 || w > 0xDFFF) {
            return make_err("expected low surrogate (U+DC00..U+DFFF), got U+" + hex4_upper(w) +
                            " at pos " + std::to_string(pos_));
          }
          append_utf8(out, 0x10000 + (static_cast<char32_t>(v) - 0xD800) * 1024 +
                               (static_cast<char32_t>(w) - 0xDC00));
        } else if (v >= 0xDC00 && v <= 0xDFFF) {
          // A low surrogate with no high surrogate before it is refused.
          return make_err("unexpected lone low surrogate U+" + hex4_upper(v) + " at pos " +
                          std::to_string(pos_));
        } else {
          // Any value outside the surrogate range is appended as a single code point through
          // append_utf8.
          append_utf8(out, v);
        }
        break;
      }
      default:
        // Only the escapes listed above are accepted; any other character after a backslash fails
        // here.
        return make_err("bad escape \\" + char_text(*esc));
    }
  }
}

// Accepts either a quoted special value or a bare number.
Result<double, std::string> Parser::parse_float() {
  if (peek() == '"') {
    TARVEL_JSON_TRY(word, parse_string());
    // Only these three exact strings are accepted; any accepted NaN comes back as kCanonicalNaN.
    if (word == "NaN") return kCanonicalNaN;
    if (word == "Infinity") return std::numeric_limits<double>::infinity();
    if (word == "-Infinity") return -std::numeric_limits<double>::infinity();
    return make_err("bad float string: " + word);
  }
  const size_t start = pos_;
  if (peek() == '-') ++pos_;
  // The scan gathers any run of digits, signs, points and exponent letters without checking their
  // order and leaves the grammar to is_float_literal, so "1-2" is gathered whole and then
  // rejected.
  while (true) {
    const int b = peek();
    if (!is_ascii_digit(b) && b != '+' && b != '-' && b != '.' && b != 'e' && b != 'E') break;
    ++pos_;
  }
  const std::string_view slice = text_.substr(start, pos_ - start);
  // An empty slice means the value began with none of the scanned bytes, such as a bare word or a
  // '}'.
  if (slice.empty()) {
    return make_err(std::string("bad float ``: cannot parse float from empty string"));
  }
  if (!is_float_literal(slice)) {
    return make_err("bad float `" + std::string(slice) + "`: invalid float literal");
  }
  // A leading '+' can come through the scan and pass is_float_literal; convert_float_literal
  // strips it before calling from_chars.
  return convert_float_literal(slice);
}

// Reads an array whose items must all be strings and keeps their order; "[]" gives an empty
// vector.
Result<std::vector<std::string>, std::string> parse_string_array(Parser& p) {
  std::vector<std::string> items;
  TARVEL_JSON_CHECK(parse_sequence(p, '[', ']', [&]() -> ParseStatus {
    TARVEL_JSON_TRY(s, p.parse_string());
    items.push_back(std::move(s));
    return std::monostate{};
  }));
  return items;
}

// Reads an object of string values into a map, so the result is ordered by key whatever the order
// in the text.
Result<std::map<std::string, std::string>, std::string> parse_string_map(Parser& p) {
  std::map<std::string, std::string> items;
  TARVEL_JSON_CHECK(parse_sequence(p, '{', '}', [&]() -> ParseStatus {
    TARVEL_JSON_TRY(key, p.parse_string());
    TARVEL_JSON_CHECK(p.expect(':'));
    TARVEL_JSON_TRY(value, p.parse_string());
    items.insert_or_assign(std::move(key), std::move(value));  // a repeated key replaces
    return std::monostate{};
  }));
  return items;
}

// Keys must come in the order dataset_label, n_rows, n_cols, column_types.
Result<OsgrimInputSummary, std::string> parse_input_summary(Parser& p) {
  OsgrimInputSummary input;
  TARVEL_JSON_CHECK(p.expect('{'));
  TARVEL_JSON_CHECK(p.expect_key("dataset_label"));
  TARVEL_JSON_TRY(label, p.parse_string());
  input.dataset_label = std::move(label);
  TARVEL_JSON_CHECK(p.expect(','));
  TARVEL_JSON_CHECK(p.expect_key("n_rows"));
  TARVEL_JSON_TRY(n_rows, p.parse_u64());
  input.n_rows = n_rows;
  TARVEL_JSON_CHECK(p.expect(','));
  TARVEL_JSON_CHECK(p.expect_key("n_cols"));
  TARVEL_JSON_TRY(n_cols, p.parse_u64());
  input.n_cols = n_cols;
  TARVEL_JSON_CHECK(p.expect(','));
  TARVEL_JSON_CHECK(p.expect_key("column_types"));
  TARVEL_JSON_TRY(column_types, parse_string_map(p));
  input.column_types = std::move(column_types);
  TARVEL_JSON_CHECK(p.expect('}'));
  return input;
}

// Reads the four counts in the fixed order info, notice, warning, error; the report reader only
// uses the result to check this field's syntax.
Result<SeverityCounts, std::string> parse_severity_counts(Parser& p) {
  SeverityCounts counts;
  TARVEL_JSON_CHECK(p.expect('{'));
  TARVEL_JSON_CHECK(p.expect_key("info"));
  TARVEL_JSON_TRY(info, p.parse_u64());
  counts.info = info;
  TARVEL_JSON_CHECK(p.expect(','));
  TARVEL_JSON_CHECK(p.expect_key("notice"));
  TARVEL_JSON_TRY(notice, p.parse_u64());
  counts.notice = notice;
  TARVEL_JSON_CHECK(p.expect(','));
  TARVEL_JSON_CHECK(p.expect_key("warning"));
  TARVEL_JSON_TRY(warning, p.parse_u64());
  counts.warning = warning;
  TARVEL_JSON_CHECK(p.expect(','));
  TARVEL_JSON_CHECK(p.expect_key("error"));
  TARVEL_JSON_TRY(error, p.parse_u64());
  counts.error = error;
  TARVEL_JSON_CHECK(p.expect('}'));
  return counts;
}

// Findings keep their text order here; OsgrimReport::create sorts them canonically later.
Result<std::vector<ValidationFinding>, std::string> parse_findings(Parser& p) {
  std::vector<ValidationFinding> findings;
  TARVEL_JSON_CHECK(parse_sequence(p, '[', ']', [&]() -> ParseStatus {
    TARVEL_JSON_TRY(f, parse_finding(p));
    findings.push_back(std::move(f));
    return std::monostate{};
  }));
  return findings;
}

// Reads the whole report object in fixed key order and rebuilds it with OsgrimReport::create,
// which sorts the findings and recomputes the counts and run id, so the dropped fields need not
// agree with the findings.
Result<OsgrimReport, std::string> parse_osgrim_report_json(std::string_view text) {
  Parser p(text);
  TARVEL_JSON_CHECK(p.expect('{'));
  TARVEL_JSON_CHECK(p.expect_key("schema_version"));
  TARVEL_JSON_TRY(schema_version, p.parse_u64());
  // Any schema version other than 1 is refused before the rest of the text is read.
  if (schema_version != 1) {
    return make_err("schema_version mismatch: got " + std::to_string(schema_version) +
                    ", expected 1");
  }
  TARVEL_JSON_CHECK(p.expect(','));
  TARVEL_JSON_CHECK(p.expect_key("run_id"));
  TARVEL_JSON_TRY(ignored_run_id, p.parse_string());
  (void)ignored_run_id;  // recomputed by the report constructor
  TARVEL_JSON_CHECK(p.expect(','));
  TARVEL_JSON_CHECK(p.expect_key("input"));
  TARVEL_JSON_TRY(input, parse_input_summary(p));
  TARVEL_JSON_CHECK(p.expect(','));
  TARVEL_JSON_CHECK(p.expect_key("severity_counts"));
  TARVEL_JSON_TRY(ignored_counts, parse_severity_counts(p));
  (void)ignored_counts;  // recomputed from the findings
  TARVEL_JSON_CHECK(p.expect(','));
  TARVEL_JSON_CHECK(p.expect_key("findings"));
  TARVEL_JSON_TRY(findings, parse_findings(p));
  TARVEL_JSON_CHECK(p.expect(','));
  TARVEL_JSON_CHECK(p.expect_key("assumptions"));
  TARVEL_JSON_TRY(assumptions, parse_string_array(p));
  TARVEL_JSON_CHECK(p.expect('}'));
  // Column beliefs have no field in this layout, so the report is rebuilt with an empty map.
  return OsgrimReport::create(std::move(input), std::move(findings), {}, std::move(assumptions));
}

}  // namespace tarvel_osgrim
