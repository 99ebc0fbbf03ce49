/*
 * Serialises a validation report to compact JSON by appending to one string, with keys in a fixed
 * order. Strings go through write_string, which escapes quotes, backslashes and control bytes.
 * Numbers go through write_u64 or write_float; write_float quotes non-finite values and switches
 * to exponent form for very small or very large magnitudes. Findings and their evidence are
 * written by the helpers in the anonymous namespace, which build on the public writers.
 */
#include <charconv>
#include <cmath>
#include <variant>

#include "tarvel/json.h"
#include "tarvel/text.h"

namespace tarvel_osgrim {

namespace {

void write_u64(std::string& out, uint64_t v) {
  // 24 bytes hold the 20 digits of the largest uint64_t.
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, res.ptr);
}

void write_key(std::string& out, std::string_view key) {
  write_string(out, key);
  out.push_back(':');
}

void write_evidence(std::string& out, const FindingEvidence& e) {
  out += "{\"kind\":";
  write_string(out, e.kind_name());
  out += ",\"label\":";
  write_string(out, e.label());
  // Each evidence kind adds its own value fields after kind and label: Count as an integer, Range
  // as min and max, Sample as a string.
  struct Payload {
    std::string& out;
    void operator()(const FindingEvidence::Count& c) const {
      out += ",\"value\":";
      write_u64(out, c.value);
    }
    void operator()(const FindingEvidence::Ratio& r) const {
      out += ",\"value\":";
      write_float(out, r.value);
    }
    void operator()(const FindingEvidence::Range& r) const {
      out += ",\"min\":";
      write_float(out, r.min);
      out += ",\"max\":";
      write_float(out, r.max);
    }
    void operator()(const FindingEvidence::Metric& m) const {
      out += ",\"value\":";
      write_float(out, m.value);
    }
    void operator()(const FindingEvidence::Sample& s) const {
      out += ",\"value\":";
      write_string(out, s.value);
    }
  };
  std::visit(Payload{out}, e.v);
  out.push_back('}');
}

void write_finding(std::string& out, const ValidationFinding& f) {
  out += "{\"id\":";
  write_string(out, fingerprint_hex(f.id));
  out += ",\"code\":";
  write_string(out, f.code);
  out += ",\"severity\":";
  write_string(out, severity_name(f.severity));
  out += ",\"message\":";
  write_string(out, f.message);
  out += ",\"column\":";
  // Missing optional fields are written as null instead of being left out, so every finding object
  // has the same keys.
  if (f.column) {
    write_string(out, *f.column);
  } else {
    out += "null";
  }
  out += ",\"row_range\":";
  if (f.row_range) {
    out.push_back('[');
    write_u64(out, f.row_range->first);
    out.push_back(',');
    write_u64(out, f.row_range->second);
    out.push_back(']');
  } else {
    out += "null";
  }
  out += ",\"sample_size\":";
  write_u64(out, f.sample_size);
  out += ",\"evidence\":[";
  for (size_t i = 0; i < f.evidence.size(); ++i) {
    if (i > 0) out.push_back(',');
    write_evidence(out, f.evidence[i]);
  }
  out += "],\"assumptions\":";
  write_string_array(out, f.assumptions);
  out += ",\"suggested_next_checks\":";
  write_string_array(out, f.suggested_next_checks);
  out.push_back('}');
}

}  // namespace

void write_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  size_t run = 0;  // start of the pending run of bytes copied verbatim
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Bytes at or above 0x20 other than quote and backslash, including 0x7f and every UTF-8 byte,
    // are copied through in runs without escaping.
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text, run, i - run);
    run = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += "\\u00";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
    }
  }
  out.append(text, run, text.size() - run);
  out.push_back('"');
}

void write_string_array(std::string& out, const std::vector<std::string>& items) {
  out.push_back('[');
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out.push_back(',');
    write_string(out, items[i]);
  }
  out.push_back(']');
}

void write_float(std::string& out, double v) {
  // JSON has no NaN or infinity literals, so these values are written as quoted strings.
  if (std::isnan(v)) {
    out += "\"NaN\"";
    return;
  }
  if (std::isinf(v)) {
    out += v > 0 ? "\"Infinity\"" : "\"-Infinity\"";
    return;
  }
  const double mag = std::fabs(v);
  // Zero and magnitudes in [1e-4, 1e16) use plain notation; 3 becomes 3.0 so the value still reads
  // as a float.
  if (mag == 0.0 || (mag >= 1e-4 && mag < 1e16)) {
    // The shared shortest form, which leaves integral values without a decimal part.
    const std::string plain = format_float(v);
    out += plain;
    if (plain.find('.') == std::string::npos) out += ".0";
    return;
  }
  // Outside that range the shortest digits are laid out as first digit, point, remaining digits,
  // then e and the exponent, so digits 125 with exponent -7 give 1.25e-7. Positive exponents carry
  // no plus sign.
  const ShortestDecimal d = shortest_decimal(v);
  if (d.negative) out.push_back('-');
  const size_t n = d.digits.size();
  out.push_back(d.digits[0]);
  if (n > 1) {
    out.push_back('.');
    out.append(d.digits, 1);
  }
  out.push_back('e');
  char buf[8];
  auto res = std::to_chars(buf, buf + sizeof buf, d.exponent);
  out.append(buf, res.ptr);
}

std::string emit_osgrim_report_json(const OsgrimReport& report) {
  std::string out;
  // The reservation is only a size estimate, and the string still grows past it when needed.
  out.reserve(256 + 256 * report.findings.size() + 64 * report.assumptions.size());
  out += "{\"schema_version\":";
  write_u64(out, report.schema_version);
  out += ",\"run_id\":";
  write_string(out, fingerprint_hex(report.run_id));
  out += ",\"input\":{\"dataset_label\":";
  write_string(out, report.input.dataset_label);
  out += ",\"n_rows\":";
  write_u64(out, report.input.n_rows);
  out += ",\"n_cols\":";
  write_u64(out, report.input.n_cols);
  out += ",\"column_types\":{";
  bool first = true;
  // Column types print in the container's iteration order.
  for (const auto& [name, kind] : report.input.column_types) {
    if (!first) out.push_back(',');
    first = false;
    write_key(out, name);
    write_string(out, kind);
  }
  out += "}},\"severity_counts\":{\"info\":";
  write_u64(out, report.counts.info);
  out += ",\"notice\":";
  write_u64(out, report.counts.notice);
  out += ",\"warning\":";
  write_u64(out, report.counts.warning);
  out += ",\"error\":";
  write_u64(out, report.counts.error);
  out += "},\"findings\":[";
  for (size_t i = 0; i < report.findings.size(); ++i) {
    if (i > 0) out.push_back(',');
    write_finding(out, report.findings[i]);
  }
  out += "],\"assumptions\":";
  write_string_array(out, report.assumptions);
  out.push_back('}');
  return out;
}

}  // namespace tarvel_osgrim
