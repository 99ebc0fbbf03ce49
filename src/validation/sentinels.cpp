// String-sentinel detection (E9008) and the merge of caller and sentinel null masks.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarvel/text.h"
#include "tarvel/validation.h"

namespace tarvel_osgrim {
namespace {

// The built-in texts that stand for a missing value, in their documented order.
constexpr std::string_view kBuiltinSentinels[] = {"?",   "NA",  "N/A",  "NULL", "null",
                                                  "nan", "NaN", "None", "-",    ""};
constexpr int kNoMatch = -1;

// Index into kBuiltinSentinels, or kNoMatch; the length is tested before any byte.
int match_builtin(std::string_view s) {
  switch (s.size()) {
    case 0:
      return 9;
    case 1:
      if (s[0] == '?') return 0;
      if (s[0] == '-') return 8;
      return kNoMatch;
    case 2:
      return s == "NA" ? 1 : kNoMatch;
    case 3:
      if (s == "N/A") return 2;
      if (s == "nan") return 5;
      if (s == "NaN") return 6;
      return kNoMatch;
    case 4:
      if (s == "NULL") return 3;
      if (s == "null") return 4;
      if (s == "None") return 7;
      return kNoMatch;
    default:
      return kNoMatch;
  }
}

constexpr int kBuiltinCount = static_cast<int>(std::size(kBuiltinSentinels));

// Index of the matching sentinel: built-ins first, then additional ones at kBuiltinCount + i.
int match_sentinel(std::string_view s, const std::vector<std::string>& additional) {
  int b = match_builtin(s);
  if (b != kNoMatch) return b;
  for (size_t i = 0; i < additional.size(); ++i) {
    const std::string& a = additional[i];
    if (a.size() == s.size() && std::string_view(a) == s)
      return kBuiltinCount + static_cast<int>(i);
  }
  return kNoMatch;
}

// E9008: rows of a text column that hold a missing-value sentinel.
ValidationFinding make_e9008(const std::string& column, uint64_t n_sentinel, size_t n_rows,
                             const std::map<std::string_view, uint64_t>& seen) {
  const double rate = static_cast<double>(n_sentinel) / static_cast<double>(n_rows);
  std::string message =
      "auto-detected " + std::to_string(n_sentinel) + " string-sentinel value(s) in `" + column +
      "` (" + format_fixed(rate * 100.0, 1) + "% of rows); folded into the effective null mask";
  std::string sample;
  size_t listed = 0;
  for (const auto& [text, count] : seen) {
    if (listed == 3) break;
    if (listed > 0) sample += ", ";
    append_quote_debug(sample, text);
    sample += ": ";
    sample += std::to_string(count);
    ++listed;
  }
  return ValidationFinding::create(
      "E9008", Severity::Info, std::move(message), column, std::nullopt,
      {FindingEvidence::count("n_sentinel_rows", n_sentinel),
       FindingEvidence::ratio("sentinel_rate", rate),
       FindingEvidence::sample("sentinels_seen", std::move(sample))},
      n_rows,
      {"Built-in sentinels: ?, NA, N/A, NULL, null, nan, NaN, None, -, ``",
       "Set ValidationConfig.auto_detect_sentinels = false to disable",
       "Use ValidationConfig.additional_sentinels for dataset-specific conventions"},
      {"Confirm the sentinel encodes 'missing' here — some columns legitimately use `-` or `NA`",
       "If false positive, opt out and supply a manual NullMaskMap"});
}

}  // namespace

bool is_builtin_sentinel(std::string_view text) { return match_builtin(text) != kNoMatch; }

SentinelDetection detect_string_sentinels(const std::vector<NamedColumn>& columns,
                                          const ValidationConfig& config,
                                          const TextDictionaries* texts) {
  SentinelDetection out;
  if (!config.auto_detect_sentinels || columns.empty()) return out;
  const size_t n_rows = columns.front().second.n_rows();
  const std::vector<std::string>& additional = config.additional_sentinels;
  std::vector<uint64_t> per_sentinel(kBuiltinCount + additional.size());

  for (size_t c = 0; c < columns.size(); ++c) {
    std::optional<TextDictionary> local;
    const TextDictionary* dict = find_text_dictionary(texts, columns, c, local);
    if (dict == nullptr) continue;
    const std::string& name = columns[c].first;
    // Each distinct text is matched once; its rows follow from the codes.
    std::fill(per_sentinel.begin(), per_sentinel.end(), 0);
    std::vector<uint8_t> is_sentinel(dict->distinct(), 0);
    uint64_t n_sentinel = 0;
    for (uint32_t code = 0; code < dict->distinct(); ++code) {
      const int m = match_sentinel(dict->text(code), additional);
      if (m == kNoMatch) continue;
      is_sentinel[code] = 1;
      per_sentinel[static_cast<size_t>(m)] += dict->counts[code];
      n_sentinel += dict->counts[code];
    }
    if (n_sentinel == 0) continue;
    // Rows are visited in order, so the mask comes out ascending and unique.
    std::vector<size_t> rows;
    rows.reserve(n_sentinel);
    for (size_t i = 0; i < dict->codes.size(); ++i) {
      if (is_sentinel[dict->codes[i]]) rows.push_back(i);
    }

    std::map<std::string_view, uint64_t> seen;
    for (size_t m = 0; m < per_sentinel.size(); ++m) {
      if (per_sentinel[m] == 0) continue;
      std::string_view text = m < static_cast<size_t>(kBuiltinCount)
                                  ? kBuiltinSentinels[m]
                                  : std::string_view(additional[m - kBuiltinCount]);
      seen[text] += per_sentinel[m];
    }
    out.findings.push_back(make_e9008(name, rows.size(), n_rows, seen));
    // A later column of the same name replaces the earlier mask, as the map keeps one per name.
    out.masks[name] = NullMask{std::move(rows)};
  }
  return out;
}

NullMaskMap merge_null_mask_maps(const NullMaskMap& caller, NullMaskMap sentinel) {
  NullMaskMap result = caller;
  for (auto& [column, mask] : sentinel) {
    NullMask& target = result[column];
    if (target.indices.empty()) {
      target = std::move(mask);
    } else {
      target.merge(mask);
    }
  }
  return result;
}

}  // namespace tarvel_osgrim
