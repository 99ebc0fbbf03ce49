// The personal-data scan over the text columns of a frame (E9090 to E9093).
#include "tarvel/pii.h"

#include <algorithm>
#include <array>
#include <optional>

#include "tarvel/text.h"
#include "tarvel/validation.h"

namespace tarvel_osgrim {

namespace {

// Texts for one finding: the assumptions behind the match and the suggested next checks, moved
// into the finding as they are.
struct PiiTexts {
  std::vector<std::string> assumptions;
  std::vector<std::string> next_checks;
};

// E9090
PiiTexts email_texts(const PiiConfig&) {
  return {{"email pattern: `user@example.com` with conservative char set",
           "false-positive rate is low; false-negative on intentionally-malformed addresses"},
          {"if this column should not contain emails, redact at ingest",
           "if it should, document the column as PII for downstream compliance"}};
}

// E9091
PiiTexts phone_texts(const PiiConfig&) {
  return {{"phone heuristic matches E.164 (+...) and NA (NNN-NNN-NNNN or (NNN) NNN-NNNN) shapes",
           "Notice severity because phone-shaped values legitimately appear in many columns "
           "(ZIP+4 numbers, product codes)"},
          {"if intentional, document the column as PII; if not, redact at ingest"}};
}

// E9092
PiiTexts ssn_texts(const PiiConfig&) {
  return {{"SSN pattern: exactly `NNN-NN-NNNN`; we deliberately reject raw 9-digit runs to avoid "
           "false positives",
           "Error severity because US-SSN exposure is almost always a compliance violation"},
          {"redact at ingest immediately; SSNs should never reach a training set",
           "consider a hashing or tokenisation scheme upstream of Osgrim"}};
}

// E9093; the heuristic's thresholds come from the settings.
PiiTexts api_key_texts(const PiiConfig& config) {
  // Only this kind reads the settings, so the thresholds quoted in the finding are the ones
  // looks_like_api_key was called with.
  return {{"API-key heuristic: \u2265 " + std::to_string(config.api_key_min_chars) +
               " chars, alphanumeric+_-, Shannon entropy \u2265 " +
               format_float(config.api_key_min_entropy_bits) + " bits/char",
           "false-positives possible on UUIDs / hashes / random IDs without `-`"},
          {"if this column carries secrets, revoke and rotate immediately",
           "redact at ingest; secrets should not appear in any analytic store"}};
}

// One row of the kinds table: finding code, severity, name used in the message and evidence, and
// the function that builds its texts.
struct PiiKind {
  std::string_view code;
  Severity severity;
  std::string_view name;
  PiiTexts (*texts)(const PiiConfig&);
};

// Always handled in this order.
constexpr std::array<PiiKind, 4> kKinds = {{
    {"E9090", Severity::Warning, "email", email_texts},
    {"E9091", Severity::Notice, "phone", phone_texts},
    {"E9092", Severity::Error, "ssn", ssn_texts},
    {"E9093", Severity::Warning, "api_key", api_key_texts},
}};

// Caps both how many samples each kind keeps and how many a finding prints.
constexpr size_t kMaxSamples = 3;

// The smallest of the distinct values offered (each offered once, with its count), in byte
// order. A value once pushed out never returns: everything kept afterwards sorts before it.
class SmallestValues {
 public:
  // Keeps at most three items sorted ascending. When full, a value above the largest is dropped;
  // otherwise larger items shift right, the last falling off. With {"a","c","d"} kept, adding "b"
  // starts at index 2, moves "c" over "d", stops above "a" and gives {"a","b","c"}. The stored
  // views point into the caller's text.
  void add(std::string_view v, uint64_t count) {
    if (size_ == kMaxSamples && v > items_[size_ - 1].first) return;
    size_t i = size_ < kMaxSamples ? size_++ : kMaxSamples - 1;
    while (i > 0 && v < items_[i - 1].first) {
      items_[i] = items_[i - 1];
      --i;
    }
    items_[i] = {v, count};
  }
  // A view of the kept items in ascending byte order, valid only as long as this object and the
  // texts they point into.
  std::span<const PiiSample> items() const { return {items_.data(), size_}; }

 private:
  std::array<PiiSample, kMaxSamples> items_{};
  size_t size_ = 0;
};

}  // namespace

ValidationFinding emit_pii_finding(std::string_view code, Severity severity,
                                   std::string_view kind_name, std::string_view column,
                                   uint64_t hits, uint64_t rows, std::span<const PiiSample> samples,
                                   std::vector<std::string> assumptions,
                                   std::vector<std::string> suggested_next_checks) {
  // Dividing by at least 1 avoids division by zero when rows is 0. With 5 hits in 40 rows the
  // message ends "5 email-like value(s) (12.5% of rows)", and the ratio evidence is capped at 1.
  const double share = static_cast<double>(hits) / static_cast<double>(std::max<uint64_t>(rows, 1));
  std::string message = "column `";
  message += column;
  message += "` has " + std::to_string(hits) + " ";
  message += kind_name;
  message += "-like value(s) (" + format_fixed(100.0 * share, 1) + "% of rows)";

  std::string sample_text;
  const size_t shown = std::min(samples.size(), kMaxSamples);
  for (size_t i = 0; i < shown; ++i) {
    if (i > 0) sample_text += "; ";
    append_quote_debug(sample_text, samples[i].first);
    sample_text += ':';
    sample_text += std::to_string(samples[i].second);
  }

  std::vector<FindingEvidence> evidence;
  evidence.reserve(4);
  evidence.push_back(FindingEvidence::count("n_pii_hits", hits));
  evidence.push_back(FindingEvidence::ratio("pii_share", std::min(1.0, share)));
  evidence.push_back(FindingEvidence::sample("sample", std::move(sample_text)));
  evidence.push_back(FindingEvidence::sample("pii_kind", std::string(kind_name)));
  return ValidationFinding::create(code, severity, std::move(message), std::string(column),
                                   std::nullopt, std::move(evidence), rows, std::move(assumptions),
                                   std::move(suggested_next_checks));
}

std::vector<ValidationFinding> detect_all_pii(const std::vector<NamedColumn>& columns,
                                              const PiiConfig& config,
                                              const TextDictionaries* texts) {
  std::vector<ValidationFinding> out;
  // The row count is read from the first column and used for every column's share; with no columns
  // n is 0 and there is nothing to scan.
  const uint64_t n = columns.empty() ? 0 : columns.front().second.n_rows();
  if (n < config.min_rows) return out;
  for (size_t c = 0; c < columns.size(); ++c) {
    std::optional<TextDictionary> local;
    // local is passed along so the returned pointer may refer to it; it lives until the end of
    // this column's pass, as long as dict and the sample views are used. A null dictionary skips
    // the column.
    const TextDictionary* dict = find_text_dictionary(texts, columns, c, local);
    if (dict == nullptr) continue;
    const std::string& name = columns[c].first;
    // Every row of a distinct value matches alike: each value is tested once and counts for
    // all its rows.
    std::array<uint64_t, kKinds.size()> hits{};
    std::array<SmallestValues, kKinds.size()> samples;
    for (uint32_t code = 0; code < dict->distinct(); ++code) {
      const std::string_view v = dict->text(code);
      const uint64_t rows = dict->counts[code];
      auto hit = [&](size_t kind) {
        hits[kind] += rows;
        samples[kind].add(v, rows);
      };
      // The checks are independent, so one value can count toward several kinds and a column can
      // yield up to four findings.
      if (looks_like_email(v)) hit(0);
      if (looks_like_phone(v)) hit(1);
      if (looks_like_ssn(v)) hit(2);
      if (looks_like_api_key(v, config)) hit(3);
    }
    for (size_t k = 0; k < kKinds.size(); ++k) {
      if (hits[k] == 0) continue;
      // The share is taken over all n rows: 10 hits in 100 rows gives 0.1, which passes a
      // min_share of 0.1. The negated >= also skips a kind when min_share is NaN.
      if (!(static_cast<double>(hits[k]) / static_cast<double>(n) >= config.min_share)) continue;
      const PiiKind& kind = kKinds[k];
      PiiTexts texts = kind.texts(config);
      out.push_back(emit_pii_finding(kind.code, kind.severity, kind.name, name, hits[k], n,
                                     samples[k].items(), std::move(texts.assumptions),
                                     std::move(texts.next_checks)));
    }
  }
  return out;
}

std::vector<ValidationFinding> run_pii_scan(const std::vector<NamedColumn>& columns,
                                            const TextDictionaries* texts) {
  // Fixed settings: frames under 10 rows give no findings, a kind is reported when it covers at
  // least 10% of the rows, and API keys need at least 24 characters and 3.5 bits per character.
  const PiiConfig validation_settings{
      .min_rows = 10, .min_share = 0.1, .api_key_min_chars = 24, .api_key_min_entropy_bits = 3.5};
  return detect_all_pii(columns, validation_settings, texts);
}

}  // namespace tarvel_osgrim
