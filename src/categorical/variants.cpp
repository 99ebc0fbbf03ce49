// Variant groups: values equal up to case (E9080), surrounding white space and trailing
// punctuation (E9081), or accents and normalisation form (E9086).
#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "passes.h"
#include "tarvel/text.h"
#include "tarvel/text_folds.h"
#include "tarvel/unicode.h"

namespace tarvel_osgrim::categorical_detail {
namespace {

struct Member {
  std::string_view value;
  uint64_t count;
  bool has_mark;  // read by E9086 only
};
// Values sharing one fold key, in value order.
struct Group {
  std::string key;
  std::vector<Member> members;
};
using KeptGroup = const Group*;

// Groups of two or more values that share a fold key, in key byte order, members in value
// order; with skip_empty_key, values whose key is empty join no group. A group of distinct
// values holds at most one value equal to its key, so only the values the fold changes are
// collected and sorted; the one unchanged member, if any, is found by binary search in the
// sorted counts.
// `keeps(value)` is a cheap test that is true only where the fold surely returns the value
// unchanged; such a value joins a group only as another value's key, so the fold is skipped.
template <class Fold, class Keeps>
std::vector<Group> fold_groups(const CountView& counts, bool skip_empty_key, Fold fold,
                               Keeps keeps) {
  struct Changed {
    std::string key;
    size_t index;
  };
  std::vector<Changed> changed;
  for (size_t i = 0; i < counts.size(); ++i) {
    if (keeps(counts[i].first)) continue;
    std::string key = fold(counts[i].first);
    if (skip_empty_key && key.empty()) continue;
    if (key != counts[i].first) changed.push_back(Changed{std::move(key), i});
  }
  std::sort(changed.begin(), changed.end(), [](const Changed& a, const Changed& b) {
    const int c = a.key.compare(b.key);
    return c != 0 ? c < 0 : a.index < b.index;
  });
  std::vector<Group> groups;
  for (size_t b = 0; b < changed.size();) {
    size_t e = b + 1;
    while (e < changed.size() && changed[e].key == changed[b].key) ++e;
    const std::string& key = changed[b].key;
    auto self = std::lower_bound(counts.begin(), counts.end(), key,
                                 [](const auto& kv, std::string_view k) { return kv.first < k; });
    // The value equal to the key belongs only if the fold keeps it as it is.
    const bool has_self = self != counts.end() && self->first == key && fold(self->first) == key;
    if (e - b + (has_self ? 1 : 0) >= 2) {
      Group g{key, {}};
      const size_t self_index = has_self ? static_cast<size_t>(self - counts.begin()) : SIZE_MAX;
      bool self_placed = !has_self;
      for (size_t k = b; k < e; ++k) {
        if (!self_placed && self_index < changed[k].index) {
          g.members.push_back(Member{self->first, self->second, false});
          self_placed = true;
        }
        const auto& [value, count] = counts[changed[k].index];
        g.members.push_back(Member{value, count, false});
      }
      if (!self_placed) g.members.push_back(Member{self->first, self->second, false});
      groups.push_back(std::move(g));
    }
    b = e;
  }
  return groups;
}

// Totals and the example text of the kept groups of one column.
struct GroupSummary {
  uint64_t groups = 0;
  uint64_t rows = 0;
  std::string sample;
};

template <class AppendMember>
GroupSummary summarise(const std::vector<KeptGroup>& kept, AppendMember append_member) {
  GroupSummary s;
  s.groups = kept.size();
  for (KeptGroup g : kept) {
    for (const Member& m : g->members) s.rows += m.count;
  }
  for (size_t i = 0; i < kept.size() && i < 3; ++i) {
    if (i > 0) s.sample += "; ";
    append_quoted(s.sample, kept[i]->key);
    s.sample += "=>";
    bool first = true;
    for (const Member& m : kept[i]->members) {
      if (!first) s.sample += '|';
      first = false;
      append_member(s.sample, m);
    }
  }
  return s;
}

void append_plain_member(std::string& out, const Member& m) {
  append_quoted(out, m.value);
  out += ':';
  out += std::to_string(m.count);
}

std::string message_head(const std::string& column, uint64_t groups, const char* what,
                         uint64_t rows) {
  return "column `" + column + "` has " + std::to_string(groups) + " " + what + " covering " +
         std::to_string(rows) + " rows";
}

// True for ASCII text without capital letters, which lower-casing leaves as it is.
bool lower_keeps(std::string_view v) {
  for (char c : v) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x80 || (b >= 'A' && b <= 'Z')) return false;
  }
  return true;
}

}  // namespace

void pass_case_fold(const PassInput& in, std::vector<ValidationFinding>& out) {
  for (const CountedColumn& col : in.columns) {
    if (col.counts.size() < 2) continue;
    const std::vector<Group> groups = fold_groups(
        col.counts, false, [](std::string_view v) { return unicode::to_lower(v); }, lower_keeps);
    std::vector<KeptGroup> kept;
    for (const Group& g : groups) kept.push_back(&g);
    if (kept.empty()) continue;
    GroupSummary s = summarise(kept, append_plain_member);
    out.push_back(make_finding(
        "E9080", Severity::Warning,
        message_head(*col.name, s.groups, "case-fold collision group(s)", s.rows) +
            "; e.g. \"Premium\"/\"premium\" treated as distinct",
        *col.name,
        tally_evidence({"n_collision_groups", "rows_in_collisions", "collision_row_share"},
                       s.groups, s.rows, in.n_rows, std::move(s.sample)),
        in.n_rows,
        {"case-fold comparison uses Rust `str::to_lowercase` (Unicode-aware)",
         "some columns intentionally distinguish case (e.g. product SKUs); Osgrim surfaces a "
         "hint, not a verdict"},
        {"normalize case at ingest if the column is meant to be canonical",
         "or accept the distinction explicitly and document it"}));
  }
}

void pass_whitespace_punct(const PassInput& in, std::vector<ValidationFinding>& out) {
  const std::string& terminal = in.config.terminal_chars;
  for (const CountedColumn& col : in.columns) {
    if (col.counts.size() < 2) continue;
    // A value of only white space and punctuation has an empty key: nothing to compare.
    // Bytes up to the blank include every ASCII white space character.
    const std::vector<Group> groups = fold_groups(
        col.counts, true,
        [&](std::string_view v) { return normalize_whitespace_punct(v, terminal); },
        [&](std::string_view v) {
          return v.empty() || (static_cast<unsigned char>(v.front()) > ' ' &&
                               static_cast<unsigned char>(v.back()) > ' ' &&
                               terminal.find(v.back()) == std::string::npos && lower_keeps(v));
        });
    std::vector<KeptGroup> kept;
    for (const Group& g : groups) {
      // Members that differ only by case are the case-fold pass's business.
      std::set<std::string> lowered;
      for (const Member& m : g.members) lowered.insert(unicode::to_lower(m.value));
      if (lowered.size() >= 2) kept.push_back(&g);
    }
    if (kept.empty()) continue;
    GroupSummary s = summarise(kept, append_plain_member);
    std::vector<FindingEvidence> evidence =
        tally_evidence({"n_variant_groups", "rows_in_variants", "variant_row_share"}, s.groups,
                       s.rows, in.n_rows, std::move(s.sample));
    evidence.push_back(FindingEvidence::sample("terminal_chars", terminal));
    out.push_back(make_finding(
        "E9081", Severity::Notice,
        message_head(*col.name, s.groups, "whitespace/punctuation variant group(s)", s.rows) +
            "; e.g. \"USA\"/\"USA.\"/\" USA \"",
        *col.name, std::move(evidence), in.n_rows,
        {"fold uses str::trim + strip-terminal-punct + lowercase",
         "this fires in addition to E9080 only when the lowercase forms also differ"},
        {"normalize whitespace + trailing punctuation at ingest",
         "or canonicalise via a controlled-vocabulary lookup"}));
  }
}

void pass_normalization(const PassInput& in, std::vector<ValidationFinding>& out) {
  for (const CountedColumn& col : in.columns) {
    if (col.counts.size() < 2) continue;
    // Values whose key is empty (only combining marks) still group under the empty key.
    // The fold changes nothing below 0x80.
    std::vector<Group> groups = fold_groups(
        col.counts, false, [](std::string_view v) { return strip_combining_marks(v); },
        [](std::string_view v) { return is_ascii(v); });
    std::vector<KeptGroup> kept;
    for (Group& g : groups) {
      // The fold maps every other character to exactly one character, so a shorter key
      // means the value carried a combining mark.
      const uint64_t key_chars = char_count(g.key);
      for (Member& m : g.members) m.has_mark = key_chars < char_count(m.value);
      if (std::any_of(g.members.begin(), g.members.end(),
                      [](const Member& m) { return m.has_mark; })) {
        kept.push_back(&g);
      }
    }
    if (kept.empty()) continue;
    GroupSummary s = summarise(kept, [](std::string& o, const Member& m) {
      append_quoted(o, m.value);
      o += m.has_mark ? "(NFD):" : "(NFC):";
      o += std::to_string(m.count);
    });
    out.push_back(make_finding(
        "E9086", Severity::Warning,
        message_head(*col.name, s.groups, "NFC/NFD collision group(s)", s.rows) +
            "; the same word is stored in multiple Unicode normalisation forms",
        *col.name,
        tally_evidence(
            {"n_normalization_groups", "rows_in_normalization", "normalization_row_share"},
            s.groups, s.rows, in.n_rows, std::move(s.sample)),
        in.n_rows,
        {"fold strips Unicode combining marks (U+0300-U+036F and related blocks)",
         "this is a crude approximation of NFD-then-discard, not a full Unicode normalisation",
         "false-positive rate is low because we require at least one member to carry a "
         "combining mark"},
        {"normalise to NFC at ingest (consider adding `unicode-normalization` dep at the source "
         "layer)",
         "or store the column as its `.chars().nfc()` form before downstream use"}));
  }
}

}  // namespace tarvel_osgrim::categorical_detail
