// The personal-data scan: e-mail, phone, social-security and API-key shaped values in text columns.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarvel/dataframe.h"
#include "tarvel/report.h"
#include "tarvel/text_dictionary.h"

namespace tarvel_osgrim {

struct PiiConfig {
  uint64_t min_rows = 10;                 // frames with fewer rows are not scanned
  double min_share = 0.1;                 // report a column and kind when hits / rows >= this
  uint64_t api_key_min_chars = 24;        // fewest characters of an API-key-like value
  double api_key_min_entropy_bits = 3.5;  // lowest Shannon entropy in bits per character
};

// A matching value and its number of occurrences in the column.
using PiiSample = std::pair<std::string_view, uint64_t>;

// True for `local@label.label...` with a conservative character set and an alphabetic last label.
bool looks_like_email(std::string_view value);
// True for E.164-like (+ and 8-15 digits) or North-American (10 digits) shapes after trimming.
bool looks_like_phone(std::string_view value);
// True for exactly `NNN-NN-NNNN`.
bool looks_like_ssn(std::string_view value);
// True for long [A-Za-z0-9_-] values whose entropy reaches the configured bits per character.
bool looks_like_api_key(std::string_view value, const PiiConfig& config);
// Shannon entropy of the value's bytes in bits per byte; terms added in ascending byte order.
double shannon_entropy_bits(std::string_view value);

// One finding per Str column and kind whose share of rows reaches `min_share`; frame order.
// Reads the Str columns through `texts` when given.
std::vector<ValidationFinding> detect_all_pii(const std::vector<NamedColumn>& columns,
                                              const PiiConfig& config,
                                              const TextDictionaries* texts = nullptr);

// Builds the finding of one column and kind; `code` must outlive the process (a literal).
// `samples` are in byte order of the value; the first three are quoted into the evidence.
ValidationFinding emit_pii_finding(std::string_view code, Severity severity,
                                   std::string_view kind_name, std::string_view column,
                                   uint64_t hits, uint64_t rows, std::span<const PiiSample> samples,
                                   std::vector<std::string> assumptions,
                                   std::vector<std::string> suggested_next_checks);

}  // namespace tarvel_osgrim

// The names of the pii module under its own namespace.
namespace tarvel_osgrim::pii {
using tarvel_osgrim::PiiConfig;
using tarvel_osgrim::detect_all_pii;
}  // namespace tarvel_osgrim::pii
