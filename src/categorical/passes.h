// Internal interface between the categorical driver and its passes.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "tarvel/categorical.h"
#include "tarvel/report.h"
#include "tarvel/text_dictionary.h"
#include "tarvel/text_folds.h"

namespace tarvel_osgrim::categorical_detail {

// Distinct value texts with their row counts, sorted by text in byte order; the texts are
// views of the column or of counts the driver keeps.
using CountView = std::vector<std::pair<std::string_view, uint64_t>>;

// A text-like column with its value counts, built once per call and shared by the passes.
struct CountedColumn {
  const std::string* name;
  CountView counts;
};

// The texts that counted columns view.
struct CountedTexts {
  std::vector<std::string> packed;    // a text column's distinct texts, end to end in byte order
  std::vector<CategoryCounts> owned;  // other kinds' counts
};

// The text-like columns of a frame with their counts, in frame order; Str columns are read
// through `texts` when given. `kept` receives the texts the counts view; it must outlive the
// result and not be changed meanwhile.
std::vector<CountedColumn> count_columns(const std::vector<NamedColumn>& columns,
                                         const TextDictionaries* texts, CountedTexts& kept);

// What every pass reads: the counted columns in frame order, the row count and the settings.
struct PassInput {
  const std::vector<CountedColumn>& columns;
  uint64_t n_rows;
  const CategoricalQualityConfig& config;
};

// Each pass appends at most one finding per column, columns in frame order.
void pass_case_fold(const PassInput& in, std::vector<ValidationFinding>& out);         // E9080
void pass_whitespace_punct(const PassInput& in, std::vector<ValidationFinding>& out);  // E9081
void pass_normalization(const PassInput& in, std::vector<ValidationFinding>& out);     // E9086
void pass_near_duplicates(const PassInput& in, std::vector<ValidationFinding>& out);   // E9082
void pass_mixed_scripts(const PassInput& in, std::vector<ValidationFinding>& out);     // E9083
void pass_mojibake(const PassInput& in, std::vector<ValidationFinding>& out);          // E9084
// Summarises the E9080/E9081/E9082 findings made so far, in column-name order.
void pass_channel_summary(const PassInput& in, std::vector<ValidationFinding>& out);  // E9085

// Code points of a UTF-8 text.
std::u32string decode_chars(std::string_view utf8);
// Levenshtein distance of a and b by code point, or limit + 1 when it exceeds limit.
uint64_t bounded_levenshtein(std::u32string_view a, std::u32string_view b, uint64_t limit);
// Number of code points of a UTF-8 text.
uint64_t char_count(std::string_view utf8);
// rows / n, capped at 1 as every share evidence of these passes is.
double capped_share(uint64_t rows, uint64_t n);
// The quoted value form of these passes: Grapheme_Extend characters are escaped too.
void append_quoted(std::string& out, std::string_view value);

// Evidence labels of a pass that flags values or groups of values: how many, the rows they
// cover, and that share of the rows.
struct TallyLabels {
  const char* items;
  const char* rows;
  const char* share;
};
// count `items`, count `rows`, ratio rows / n_rows capped at 1, then sample "sample".
std::vector<FindingEvidence> tally_evidence(const TallyLabels& labels, uint64_t items,
                                            uint64_t rows, uint64_t n_rows, std::string sample);

// A finding with the shape every categorical pass shares: column set, no row range,
// sample size n.
ValidationFinding make_finding(std::string_view code, Severity severity, std::string message,
                               const std::string& column, std::vector<FindingEvidence> evidence,
                               uint64_t n_rows, std::initializer_list<const char*> assumptions,
                               std::initializer_list<const char*> next_checks);

}  // namespace tarvel_osgrim::categorical_detail
