/*
 * Tests the single-string recognisers (email, phone, SSN, and API key with its Shannon-entropy
 * check), then run_pii_scan and detect_all_pii, which scan text columns and emit one finding per
 * column and matched kind. The scan rules covered are a 10-row minimum, a 10% share threshold that
 * includes the boundary, one code and severity per kind, and findings ordered by column and then
 * by kind. Evidence is a hit count, a share ratio, a quoted sample of up to three values with
 * their counts, and the kind name. emit_pii_finding is also tested directly for how it formats the
 * message and clamps the ratio.
 */
#include "tarvel/pii.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tarvel/validation.h"
#include "validation_fixtures.h"

namespace tarvel_osgrim {
namespace {

using testing::categorical_col;
using testing::codes_of;
using testing::int_col;
using testing::str_col;

// `n` rows: the given values first, then filler that matches no recogniser.
std::vector<std::string> rows_with(std::vector<std::string> values, size_t n) {
  // Pads with "plain" up to n rows; a list already longer than n is cut to n.
  values.resize(n, "plain");
  return values;
}

struct ShapeCase {
  const char* value;
  bool want;
};

// The cases show these rules: a non-empty local part, one '@', at least two non-empty domain
// labels, a last label of at least two letters, no underscore in the domain, and no trimming of
// surrounding blanks.
TEST(PiiRecognisers, Email) {
  const ShapeCase cases[] = {
      {"a@b.co", true},
      {"first.last+tag@mail.my-host.org", true},
      {"under_score-1@x.io", true},
      {"a@b.c", false},        // last label of one letter
      {"a@localhost", false},  // single label
      {"a@b..com", false},     // empty label
      {"a@.com", false},       // empty first label
      {"a@b.com.", false},     // empty last label
      {"a@b.c0m", false},      // digit in the last label
      {"@b.com", false},       // empty local part
      {"a b@c.com", false},    // blank in the local part
      {"a@b@c.com", false},    // two at signs
      {" a@b.com", false},     // not trimmed
      {"a@b.com ", false},     // not trimmed
      {"a@b_c.com", false},    // underscore in the domain
      {"caf\xC3\xA9@b.com", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(looks_like_email(c.value), c.want) << c.value;
}

// Surrounding white space, including the two non-ASCII blanks named below, is trimmed before
// judging, but blanks inside are not allowed. Without a plus exactly 10 digits pass; with a single
// leading plus, 8 to 15 digits pass. Five separators are accepted and six are rejected.
TEST(PiiRecognisers, Phone) {
  const ShapeCase cases[] = {
      {"(555) 123-4567", true},  // 4 separators
      {"555.123.4567", true},
      {"5551234567", true},
      {"  555-123-4567 ", true},  // blanks around are trimmed, not counted
      {"\t5551234567\n", true},
      {"\xC2\xA0"
       "555-123-4567\xE3\x80\x80",
       true},  // NO-BREAK SPACE, IDEOGRAPHIC SPACE
      {"555\xC2\xA0"
       "123-4567",
       false},  // non-ASCII blank inside
      {"\xE2\x80\x8B"
       "5551234567",
       false},                       // ZERO WIDTH SPACE is not white space
      {"+1 (555) 123-4567", true},   // 11 digits, 5 separators
      {"+12345678", true},           // 8 digits
      {"+123456789012345", true},    // 15 digits
      {"+1234567", false},           // 7 digits
      {"+1234567890123456", false},  // 16 digits
      {"555-1234", false},
      {"55512345678", false},         // 11 digits without a plus
      {"555+123-4567", false},        // plus inside
      {"+1+5551234567", false},       // second plus
      {"(555) (123) 4567", false},    // 6 separators
      {"+1 (555) 123-45-67", false},  // 6 separators
      {"555\t123\t4567", false},      // tab inside
      {"555-123-4567 x", false},
      {"555-123-4567 \x80", false},  // a stray byte after the blank is not trimmed with it
      {"555123456\xD9\xA1", false},  // ARABIC-INDIC DIGIT ONE
      {"+", false},
      {"", false},
      {"   ", false},
  };
  for (const auto& c : cases) EXPECT_EQ(looks_like_phone(c.value), c.want) << c.value;
}

// Only the exact NNN-NN-NNNN shape with ASCII digits passes; there is no trimming and no other
// separator.
TEST(PiiRecognisers, SocialSecurityNumber) {
  const ShapeCase cases[] = {
      {"123-45-6789", true},   {"123456789", false},
      {"123-45-67890", false}, {" 123-45-6789", false},
      {"123-45-678a", false},  {"12-345-6789", false},
      {"123 45 6789", false},  {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(looks_like_ssn(c.value), c.want) << c.value;
}

// A key needs at least 24 characters from letters, digits, '_' and '-', and an entropy at or above
// the configured minimum. A length of 23 fails even when entropy is high.
TEST(PiiRecognisers, ApiKeyLengthAlphabetAndEntropy) {
  const std::string cycle16 = "0123456789abcdef0123456789abcdef";
  const ShapeCase cases[] = {
      {"aaaaaaaaaaaaaaaaaaaaaaaa", false},  // 24 chars, entropy 0
      {"abcdefghijklmnopqrstuvwx", true},   // 24 distinct, log2 24
      {cycle16.c_str(), true},              // exactly 4.0 bits
      {"abcdefghijklmnopqrstuvw", false},   // 23 chars, high entropy
      {"Ab3_-Cd4_-Ef5_-Gh6_-Ij7_-Kl8", true},
      {"abcdefghijkl.mnopqrstuvwx", false},  // dot
      {"abcdefghijkl/mnopqrstuvwx", false},  // slash
      {"abcdefghijklmnopqrstuvwx ", false},  // blank
      {"\xC3\xA9\xC3\xA8\xC3\xAA\xC3\xAB\xC3\xA0\xC3\xA2\xC3\xAE\xC3\xAF\xC3\xB4\xC3\xB6\xC3"
       "\xBB\xC3\xBC",
       false},  // 12 letters, 24 bytes
  };
  const PiiConfig config;
  for (const auto& c : cases) EXPECT_EQ(looks_like_api_key(c.value, config), c.want) << c.value;

  // cycle16 holds 16 symbols, each 2 times out of 32, so the entropy is 16·(1/16)·log2 16 = 4
  // bits. That value is exact in floating point, which is why EXPECT_EQ is used.
  EXPECT_EQ(shannon_entropy_bits(cycle16), 4.0);
  EXPECT_EQ(shannon_entropy_bits("aaaaaaaaaaaaaaaaaaaaaaaa"), 0.0);
  // 24 distinct characters once each gives log2 24 ≈ 4.585 bits; this is not exact, hence the
  // tolerance.
  EXPECT_NEAR(shannon_entropy_bits("abcdefghijklmnopqrstuvwx"), std::log2(24.0), 1e-12);

  // The entropy bound is inclusive.
  PiiConfig strict;
  strict.api_key_min_entropy_bits = 4.0;
  EXPECT_TRUE(looks_like_api_key(cycle16, strict));
  // nextafter gives the smallest double above 4.0, so raising the bound by one step rejects the
  // key, which shows the comparison is >=.
  strict.api_key_min_entropy_bits = std::nextafter(4.0, 5.0);
  EXPECT_FALSE(looks_like_api_key(cycle16, strict));
}

// With 9 rows the column is not scanned even though every row is an email; with 10 it is.
TEST(PiiScan, FewerRowsThanMinimumAreNotScanned) {
  const std::vector<std::string> emails(9, "a@b.co");
  EXPECT_TRUE(run_pii_scan({{"e", str_col(emails)}}).empty());
  const std::vector<std::string> ten(10, "a@b.co");
  EXPECT_EQ(codes_of(run_pii_scan({{"e", str_col(ten)}})), std::vector<std::string>{"E9090"});
}

// 1 hit in 10 rows is 10.0% and is reported. 1 in 11 is about 9.1% and is not, so the 10%
// threshold includes its boundary. The message shows the share with one decimal.
TEST(PiiScan, ShareThresholdIsInclusive) {
  const auto at = run_pii_scan({{"c", str_col(rows_with({"a@b.co"}, 10))}});
  ASSERT_EQ(at.size(), 1u);
  EXPECT_EQ(at[0].message, "column `c` has 1 email-like value(s) (10.0% of rows)");
  EXPECT_TRUE(run_pii_scan({{"c", str_col(rows_with({"a@b.co"}, 11))}}).empty());
}

TEST(PiiScan, EmailFindingInFull) {
  // Twelve e-mail hits in twenty rows over four distinct values; the eviction path of the
  // sample keeping is exercised by values arriving from largest to smallest.
  const auto findings = run_pii_scan(
      {{"contact", str_col(rows_with({"d@x.io", "c@x.io", "b@x.io", "a@x.io", "b@x.io", "Z@x.io",
                                      "d@x.io", "b@x.io", "a@x.io", "d@x.io", "d@x.io", "c@x.io"},
                                     20))}});
  ASSERT_EQ(findings.size(), 1u);
  const ValidationFinding& f = findings[0];
  EXPECT_EQ(f.code, "E9090");
  EXPECT_EQ(f.severity, Severity::Warning);
  EXPECT_EQ(f.message, "column `contact` has 12 email-like value(s) (60.0% of rows)");
  EXPECT_EQ(f.column, "contact");
  EXPECT_FALSE(f.row_range.has_value());
  EXPECT_EQ(f.sample_size, 20u);
  ASSERT_EQ(f.evidence.size(), 4u);
  const auto& count = std::get<FindingEvidence::Count>(f.evidence[0].v);
  EXPECT_EQ(count.label, "n_pii_hits");
  EXPECT_EQ(count.value, 12u);
  const auto& ratio = std::get<FindingEvidence::Ratio>(f.evidence[1].v);
  EXPECT_EQ(ratio.label, "pii_share");
  EXPECT_EQ(ratio.value, 0.6);
  const auto& sample = std::get<FindingEvidence::Sample>(f.evidence[2].v);
  EXPECT_EQ(sample.label, "sample");
  EXPECT_EQ(sample.value, "\"Z@x.io\":1; \"a@x.io\":2; \"b@x.io\":3");
  const auto& kind = std::get<FindingEvidence::Sample>(f.evidence[3].v);
  EXPECT_EQ(kind.label, "pii_kind");
  EXPECT_EQ(kind.value, "email");
  EXPECT_EQ(f.assumptions,
            (std::vector<std::string>{
                "email pattern: `user@example.com` with conservative char set",
                "false-positive rate is low; false-negative on intentionally-malformed "
                "addresses"}));
  EXPECT_EQ(f.suggested_next_checks,
            (std::vector<std::string>{
                "if this column should not contain emails, redact at ingest",
                "if it should, document the column as PII for downstream compliance"}));
  // The stored id equals finding_id of the finished finding, so any change to a field after
  // creation would break this.
  EXPECT_EQ(f.id, finding_id(f));
}

// Ten identical rows give a 100% share, and the sample is the single value with count 10. Each
// kind has its own code, severity and fixed assumption and next-check texts.
TEST(PiiScan, KindsCodesSeveritiesAndTexts) {
  struct Case {
    const char* value;
    const char* code;
    Severity severity;
    const char* message;
    std::vector<std::string> assumptions;
    std::vector<std::string> next_checks;
  } cases[] = {
      {"(555) 123-4567",
       "E9091",
       Severity::Notice,
       "column `v` has 10 phone-like value(s) (100.0% of rows)",
       {"phone heuristic matches E.164 (+...) and NA (NNN-NNN-NNNN or (NNN) NNN-NNNN) shapes",
        "Notice severity because phone-shaped values legitimately appear in many columns (ZIP+4 "
        "numbers, product codes)"},
       {"if intentional, document the column as PII; if not, redact at ingest"}},
      {"123-45-6789",
       "E9092",
       Severity::Error,
       "column `v` has 10 ssn-like value(s) (100.0% of rows)",
       {"SSN pattern: exactly `NNN-NN-NNNN`; we deliberately reject raw 9-digit runs to avoid "
        "false positives",
        "Error severity because US-SSN exposure is almost always a compliance violation"},
       {"redact at ingest immediately; SSNs should never reach a training set",
        "consider a hashing or tokenisation scheme upstream of Osgrim"}},
      {"sk_live_Ab3Cd4Ef5Gh6Ij7Kl8Mn9",
       "E9093",
       Severity::Warning,
       "column `v` has 10 api_key-like value(s) (100.0% of rows)",
       {"API-key heuristic: \xE2\x89\xA5 24 chars, alphanumeric+_-, Shannon entropy \xE2\x89\xA5 "
        "3.5 bits/char",
        "false-positives possible on UUIDs / hashes / random IDs without `-`"},
       {"if this column carries secrets, revoke and rotate immediately",
        "redact at ingest; secrets should not appear in any analytic store"}},
  };
  for (const auto& c : cases) {
    const auto findings = run_pii_scan({{"v", str_col(std::vector<std::string>(10, c.value))}});
    ASSERT_EQ(findings.size(), 1u) << c.value;
    const ValidationFinding& f = findings[0];
    EXPECT_EQ(f.code, c.code);
    EXPECT_EQ(f.severity, c.severity);
    EXPECT_EQ(f.message, c.message);
    // The sample entry is the value in double quotes, a ':', and its count.
    EXPECT_EQ(std::get<FindingEvidence::Sample>(f.evidence[2].v).value,
              "\"" + std::string(c.value) + "\":10");
    EXPECT_EQ(f.assumptions, c.assumptions);
    EXPECT_EQ(f.suggested_next_checks, c.next_checks);
  }
}

// The API-key assumption text embeds the configured length and entropy; 4.0 is printed as "4".
TEST(PiiScan, ApiKeyAssumptionShowsTheSettings) {
  PiiConfig config;
  config.api_key_min_chars = 32;
  config.api_key_min_entropy_bits = 4.0;
  const auto findings = detect_all_pii(
      {{"k", str_col(std::vector<std::string>(10, "0123456789abcdef0123456789abcdef"))}}, config);
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(findings[0].assumptions.at(0),
            "API-key heuristic: \xE2\x89\xA5 32 chars, alphanumeric+_-, Shannon entropy "
            "\xE2\x89\xA5 4 bits/char");
}

TEST(PiiScan, SampleKeepsTheRawValueInQuotedForm) {
  // The phone shape is judged on the trimmed text, but the value is reported as it stands.
  const auto findings =
      run_pii_scan({{"p", str_col(rows_with({"\t555-123-4567\n", "\t555-123-4567\n"}, 10))}});
  ASSERT_EQ(findings.size(), 1u);
  EXPECT_EQ(std::get<FindingEvidence::Sample>(findings[0].evidence[2].v).value,
            "\"\\t555-123-4567\\n\":2");

  const auto wide = run_pii_scan({{"p", str_col(rows_with({"\xC2\xA0"
                                                           "555-123-4567\xE3\x80\x80"},
                                                          10))}});
  ASSERT_EQ(wide.size(), 1u);
  EXPECT_EQ(std::get<FindingEvidence::Sample>(wide[0].evidence[2].v).value,
            "\"\\u{a0}555-123-4567\\u{3000}\":1");
}

// Ten bare digits are under the 24-character key minimum and are not in SSN shape, so only the
// phone kind fires.
TEST(PiiScan, ColumnsAndKindsInOrderAndValuesCountForEveryKindTheyMatch) {
  // Ten bare digits are only a phone number.
  const auto digits = run_pii_scan({{"d", str_col(std::vector<std::string>(10, "5551234567"))}});
  EXPECT_EQ(codes_of(digits), std::vector<std::string>{"E9091"});

  // With a short key length an SSN is also key-like.
  PiiConfig loose;
  // With an 11-character minimum and no entropy floor, "123-45-6789" (11 characters, digits and
  // '-') is both an SSN and a key, so that one row counts for both kinds.
  loose.api_key_min_chars = 11;
  loose.api_key_min_entropy_bits = 0.0;
  const std::vector<NamedColumn> frame = {
      {"n", int_col(std::vector<int64_t>(10, 5))},
      {"cat", categorical_col({"a@b.co"}, std::vector<uint32_t>(10, 0))},
      {"first", str_col(rows_with({"123-45-6789", "a@b.co"}, 10))},
      {"second", str_col(rows_with({"+1 (555) 123-4567", "x@y.org"}, 10))},
  };
  // The int and categorical columns give nothing. In each string column every matching kind
  // reaches 1/10 = 10%, and findings follow frame column order and then kind order: email, phone,
  // SSN, key.
  const auto findings = detect_all_pii(frame, loose);
  EXPECT_EQ(codes_of(findings),
            (std::vector<std::string>{"E9090", "E9092", "E9093", "E9090", "E9091"}));
  std::vector<std::string> columns;
  for (const auto& f : findings) columns.push_back(*f.column);
  EXPECT_EQ(columns, (std::vector<std::string>{"first", "first", "first", "second", "second"}));
  EXPECT_EQ(std::get<FindingEvidence::Sample>(findings[2].evidence[2].v).value,
            "\"123-45-6789\":1");
}

// An empty frame, a categorical column (even one holding email text) and a column of empty strings
// all give no findings.
TEST(PiiScan, NonTextColumnsAndEmptyFrames) {
  EXPECT_TRUE(run_pii_scan({}).empty());
  EXPECT_TRUE(
      run_pii_scan({{"cat", categorical_col({"a@b.co"}, std::vector<uint32_t>(10, 0))}}).empty());
  EXPECT_TRUE(run_pii_scan({{"s", str_col(std::vector<std::string>(10, ""))}}).empty());
}

// Five hits over two rows yields a message reading 250.0%, while the ratio evidence is clamped to
// 1.0. Only the first three samples are printed, and sample_size is the row count.
TEST(PiiFinding, ShareIsClampedInEvidenceOnly) {
  const PiiSample samples[] = {{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}};
  const ValidationFinding f =
      emit_pii_finding("E9090", Severity::Warning, "email", "c", 5, 2, samples, {}, {});
  EXPECT_EQ(f.message, "column `c` has 5 email-like value(s) (250.0% of rows)");
  EXPECT_EQ(std::get<FindingEvidence::Ratio>(f.evidence[1].v).value, 1.0);
  EXPECT_EQ(std::get<FindingEvidence::Sample>(f.evidence[2].v).value, "\"a\":1; \"b\":2; \"c\":3");
  EXPECT_EQ(f.sample_size, 2u);

  // With zero rows the message reports 100.0%, the sample text is empty and sample_size is 0.
  const ValidationFinding zero =
      emit_pii_finding("E9091", Severity::Notice, "phone", "c", 1, 0, {}, {}, {});
  EXPECT_EQ(zero.message, "column `c` has 1 phone-like value(s) (100.0% of rows)");
  EXPECT_EQ(std::get<FindingEvidence::Sample>(zero.evidence[2].v).value, "");
  EXPECT_EQ(zero.sample_size, 0u);
}

}  // namespace
}  // namespace tarvel_osgrim
