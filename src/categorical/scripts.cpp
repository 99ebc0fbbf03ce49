// Character-level passes: mixed scripts (E9083) and mojibake residue (E9084).
#include <algorithm>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "passes.h"
#include "tarvel/text.h"
#include "tarvel/text_folds.h"

namespace tarvel_osgrim::categorical_detail {
namespace {

// Script buckets by code-point block; ASCII as a whole counts as "latin".
struct ScriptRange {
  char32_t first;
  char32_t last;
  std::string_view name;
};
constexpr ScriptRange kScriptRanges[] = {
    {0x0000, 0x007F, "latin"},         {0x0080, 0x024F, "latin_extended"},
    {0x0370, 0x03FF, "greek"},         {0x0400, 0x04FF, "cyrillic"},
    {0x0500, 0x052F, "cyrillic_supp"}, {0x0530, 0x058F, "armenian"},
    {0x0590, 0x05FF, "hebrew"},        {0x0600, 0x06FF, "arabic"},
    {0x0900, 0x097F, "devanagari"},    {0x3040, 0x309F, "hiragana"},
    {0x30A0, 0x30FF, "katakana"},      {0x4E00, 0x9FFF, "cjk"},
    {0xAC00, 0xD7AF, "hangul"},
};

std::string_view script_bucket(char32_t c) {
  for (const ScriptRange& r : kScriptRanges) {
    if (c >= r.first && c <= r.last) return r.name;
  }
  return "other";
}

// Characters that follow â when a Windows-1252 punctuation mark was decoded twice.
constexpr char32_t kCp1252UpperHalf[] = {
    0x0152, 0x0153, 0x0160, 0x0161, 0x02C6, 0x02DC, 0x2013, 0x2014, 0x2018, 0x2019, 0x201A,
    0x201C, 0x201D, 0x201E, 0x2020, 0x2021, 0x2022, 0x2026, 0x2030, 0x20AC, 0x2122,
};

bool is_cp1252_upper_half(char32_t c) {
  return std::find(std::begin(kCp1252UpperHalf), std::end(kCp1252UpperHalf), c) !=
         std::end(kCp1252UpperHalf);
}

bool is_ascii_letter(char32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool is_signature_pair(char32_t prev, char32_t cur) {
  if (prev == 0x00C2 || prev == 0x00C3) {  // Â or Ã
    return (cur >= 0x0080 && cur <= 0x00FF) || is_ascii_letter(cur);
  }
  if (prev == 0x00E2) return is_cp1252_upper_half(cur);  // â
  return false;
}

// Non-overlapping signature pairs in a value.
uint64_t mojibake_hits(std::string_view value) {
  const std::u32string chars = decode_chars(value);
  uint64_t hits = 0;
  size_t i = 1;
  while (i < chars.size()) {
    if (is_signature_pair(chars[i - 1], chars[i])) {
      ++hits;
      i += 2;  // the character after a hit only opens the next pair
    } else {
      ++i;
    }
  }
  return hits;
}

// The values a character pass flags in one column: how many, their rows, and the first three
// (values come in byte order) as examples, each written as the quoted value, its tag and count.
struct Flagged {
  uint64_t values = 0;
  uint64_t rows = 0;
  std::string sample;

  template <class AppendTag>
  void add(std::string_view value, uint64_t count, AppendTag append_tag) {
    if (values < 3) {
      if (values > 0) sample += "; ";
      append_quoted(sample, value);
      append_tag(sample);
      sample += ':';
      sample += std::to_string(count);
    }
    ++values;
    rows += count;
  }
};

}  // namespace

void pass_mixed_scripts(const PassInput& in, std::vector<ValidationFinding>& out) {
  const CategoricalQualityConfig& cfg = in.config;
  for (const CountedColumn& col : in.columns) {
    Flagged mixed;
    for (const auto& [value, count] : col.counts) {
      // ASCII is one bucket, so it can mix nothing unless no mixing at all is allowed.
      if (cfg.mixed_script_max_distinct >= 1 && is_ascii(value)) continue;
      // One bucket per character, so before merging they count the characters.
      std::vector<std::string_view> buckets;
      size_t pos = 0;
      while (pos < value.size()) buckets.push_back(script_bucket(utf8_next_lossy(value, pos)));
      if (buckets.size() < cfg.min_script_chars) continue;
      std::sort(buckets.begin(), buckets.end());
      buckets.erase(std::unique(buckets.begin(), buckets.end()), buckets.end());
      if (buckets.size() <= cfg.mixed_script_max_distinct) continue;
      mixed.add(value, count, [&](std::string& o) {
        o += '(';
        o += std::to_string(buckets.size());
        o += "sc:[";
        for (size_t i = 0; i < buckets.size(); ++i) {
          if (i > 0) o += ',';
          o += buckets[i];
        }
        o += "])";
      });
    }
    if (mixed.values == 0) continue;
    std::string message = "column `" + *col.name + "` has " + std::to_string(mixed.values) +
                          " category string(s) mixing > " +
                          std::to_string(cfg.mixed_script_max_distinct) +
                          " Unicode script(s); confusable-character risk";
    out.push_back(make_finding(
        "E9083", Severity::Warning, std::move(message), *col.name,
        tally_evidence({"n_mixed_strings", "rows_in_mixed", "mixed_row_share"}, mixed.values,
                       mixed.rows, in.n_rows, std::move(mixed.sample)),
        in.n_rows,
        {"script buckets group ASCII as `latin`; Latin Extended / Greek / Cyrillic / CJK / etc. "
         "are separate buckets",
         "mixed script can be legitimate (multilingual data) or an attack vector (homoglyph "
         "spoofing)"},
        {"if multilingual is expected, raise mixed_script_max_distinct",
         "otherwise normalize to a canonical script at ingest"}));
  }
}

void pass_mojibake(const PassInput& in, std::vector<ValidationFinding>& out) {
  const CategoricalQualityConfig& cfg = in.config;
  for (const CountedColumn& col : in.columns) {
    Flagged moji;
    for (const auto& [value, count] : col.counts) {
      // Every signature starts with a non-ASCII character.
      if (cfg.min_mojibake_hits >= 1 && is_ascii(value)) continue;
      const uint64_t hits = mojibake_hits(value);
      if (hits < cfg.min_mojibake_hits) continue;
      moji.add(value, count, [hits](std::string& o) {
        o += "(sig=";
        o += std::to_string(hits);
        o += ')';
      });
    }
    if (moji.values == 0) continue;
    std::string message = "column `" + *col.name + "` has " + std::to_string(moji.values) +
                          " category string(s) showing mojibake signatures (UTF-8 decoded as "
                          "Latin-1)";
    out.push_back(make_finding(
        "E9084", Severity::Notice, std::move(message), *col.name,
        tally_evidence({"n_mojibake_strings", "rows_in_mojibake", "mojibake_row_share"},
                       moji.values, moji.rows, in.n_rows, std::move(moji.sample)),
        in.n_rows,
        {"signatures: \"Ã\"/\"Â\"+ASCII (Latin-1 residue of UTF-8) and \"â€\"+ASCII (UTF-8 "
         "smart-quote residue)",
         "false-positives are possible on legitimate multilingual text containing these "
         "characters in context"},
        {"re-ingest from source with correct encoding (UTF-8 in, UTF-8 out)",
         "or run a one-pass decode-twice fix (`text.encode('latin-1').decode('utf-8')`)"}));
  }
}

}  // namespace tarvel_osgrim::categorical_detail
