// Policy rule vocabulary: column matchers, the `*` glob and the requirement operators.
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "tarvel/policy.h"

namespace tarvel_osgrim::policy {
namespace {

constexpr size_t npos = std::string_view::npos;

// First occurrence of `needle` (not empty) in `hay`, or npos. Knuth-Morris-Pratt, so the cost
// stays linear for any bytes; `border` is scratch space reused across calls.
size_t find_linear(std::string_view hay, std::string_view needle, std::vector<size_t>& border) {
  const size_t m = needle.size();
  if (m > hay.size()) return npos;
  border.assign(m, 0);
  for (size_t i = 1, k = 0; i < m; ++i) {
    while (k > 0 && needle[i] != needle[k]) k = border[k - 1];
    if (needle[i] == needle[k]) ++k;
    border[i] = k;
  }
  for (size_t i = 0, k = 0; i < hay.size(); ++i) {
    while (k > 0 && hay[i] != needle[k]) k = border[k - 1];
    if (hay[i] == needle[k]) ++k;
    // k reaching m means the match ends at index i, so it starts at i + 1 - m.
    if (k == m) return i + 1 - m;
  }
  return npos;
}

struct OperatorSpelling {
  std::string_view text;
  RequirementOperator op;
};

// Several spellings map to one operator; lookup is exact and case-sensitive, and operator_symbol
// turns every operator back into one symbol.
constexpr std::array<OperatorSpelling, 14> kOperatorSpellings = {{
    {"eq_zero", RequirementOperator::EqZero},
    {"==0", RequirementOperator::EqZero},
    {"le", RequirementOperator::Le},
    {"<=", RequirementOperator::Le},
    {"lte", RequirementOperator::Le},
    {"ge", RequirementOperator::Ge},
    {">=", RequirementOperator::Ge},
    {"gte", RequirementOperator::Ge},
    {"lt", RequirementOperator::Lt},
    {"<", RequirementOperator::Lt},
    {"gt", RequirementOperator::Gt},
    {">", RequirementOperator::Gt},
    {"eq", RequirementOperator::Eq},
    {"==", RequirementOperator::Eq},
}};

}  // namespace

ColumnMatcher ColumnMatcher::from_pattern(std::string pattern) {
  // Any '*' makes the pattern a glob, and all other text matches exactly; this factory never
  // produces the Any kind.
  const Kind kind = pattern.find('*') == npos ? Kind::Exact : Kind::Glob;
  return ColumnMatcher{kind, std::move(pattern)};
}

// An Any matcher also matches a finding without a column, while Exact and Glob require one.
bool ColumnMatcher::matches(const std::optional<std::string>& column) const {
  if (kind == Kind::Any) return true;
  if (!column) return false;
  return kind == Kind::Exact ? *column == text : glob_match(text, *column);
}

std::optional<std::string_view> ColumnMatcher::pattern() const {
  if (kind == Kind::Any) return std::nullopt;
  // The view points into this matcher's text and lives only as long as the matcher.
  return std::string_view(text);
}

// Only '*' is special, matching any run, including an empty one. For "a*b*c" against "axbyc": the
// prefix "a" sets pos to 1, the suffix "c" sets end to 4, the piece "b" is found at offset 1 of
// "xby", so pos becomes 3, and 3 <= 4 gives a match.
bool glob_match(std::string_view pattern, std::string_view text) {
  if (pattern == "*") return true;
  const size_t first_star = pattern.find('*');
  if (first_star == npos) return text == pattern;
  const size_t last_star = pattern.rfind('*');
  const std::string_view prefix = pattern.substr(0, first_star);
  const std::string_view suffix = pattern.substr(last_star + 1);
  if (!text.starts_with(prefix) || !text.ends_with(suffix)) return false;

  // Prefix, middle pieces and suffix must use disjoint parts of the text: each middle piece
  // takes its first occurrence in [pos, end), the part the prefix and suffix leave over.
  // Taking the first occurrence is never worse than a later one, so no backtracking is needed.
  size_t pos = prefix.size();
  const size_t end = text.size() >= suffix.size() ? text.size() - suffix.size() : 0;
  std::vector<size_t> border;
  size_t piece_start = first_star + 1;
  while (piece_start <= last_star) {
    // Because the last star is at last_star, every piece read here ends before another star.
    const size_t piece_end = pattern.find('*', piece_start);
    const std::string_view piece = pattern.substr(piece_start, piece_end - piece_start);
    piece_start = piece_end + 1;
    // Consecutive stars, as in "a**b", yield empty pieces, which match anywhere and are skipped.
    if (piece.empty()) continue;
    // pos passes end when earlier parts overlap the suffix; the early return also keeps end - pos
    // from wrapping.
    if (end < pos) return false;
    const size_t at = find_linear(text.substr(pos, end - pos), piece, border);
    if (at == npos) return false;
    pos += at + piece.size();
  }
  // This also rejects a prefix and suffix that overlap: "ab*ba" on "aba" passes both the start and
  // end tests, but pos 2 > end 1.
  return pos <= end;
}

Result<RequirementOperator, std::string> parse_requirement_operator(std::string_view text) {
  for (const OperatorSpelling& s : kOperatorSpellings) {
    // The first exact match in the table wins.
    if (s.text == text) return s.op;
  }
  return make_err("unknown requirement operator `" + std::string(text) +
                  "` (expected one of eq_zero/lt/le/gt/ge/eq)");
}

std::string_view operator_symbol(RequirementOperator op) {
  switch (op) {
    case RequirementOperator::EqZero:
      return "==0";
    case RequirementOperator::Le:
      return "<=";
    case RequirementOperator::Ge:
      return ">=";
    case RequirementOperator::Lt:
      return "<";
    case RequirementOperator::Gt:
      return ">";
    case RequirementOperator::Eq:
      return "==";
  }
  // Reached only for a value outside the listed enumerators.
  return "";
}

bool requirement_satisfied(RequirementOperator op, uint64_t actual, uint64_t threshold) {
  switch (op) {
    case RequirementOperator::EqZero:
      // EqZero ignores the threshold.
      return actual == 0;
    case RequirementOperator::Le:
      return actual <= threshold;
    case RequirementOperator::Ge:
      return actual >= threshold;
    case RequirementOperator::Lt:
      return actual < threshold;
    case RequirementOperator::Gt:
      return actual > threshold;
    case RequirementOperator::Eq:
      return actual == threshold;
  }
  // Reached only for a value outside the listed enumerators.
  return false;
}

}  // namespace tarvel_osgrim::policy
