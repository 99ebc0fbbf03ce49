/*
 * Tests the policy module. glob_match anchors '*' patterns at both ends of a column name, and
 * ColumnMatcher wraps it as Exact, Glob or Any. Requirement operators are parsed from a fixed set
 * of spellings. apply_policy first removes findings hit by a suppression (the first matching rule
 * is recorded), then gives each remaining finding to the first matching owner rule, then checks
 * each requirement against the count of remaining findings with its code. Decision ids and
 * policy_id are recomputed here from hash_bytes over 0x1f-joined rule fields, composed in the
 * Audit fingerprint domain.
 */
#include "tarvel/policy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarvel/id.h"
#include "tarvel/report.h"

namespace tarvel_osgrim::policy {
namespace {

// Seed passed to hash_bytes when these tests recompute rule and decision hashes; the id
// comparisons only hold if it matches the seed the policy code uses.
constexpr uint64_t kAuditSeed = 0xa0a0a0a000060006ULL;

// ---- glob_match ----

struct GlobCase {
  std::string_view pattern;
  std::string_view text;
  bool match;
};

// Only '*' is special. Matching is anchored at both ends and case-sensitive, and an empty pattern
// matches only empty text.
TEST(GlobMatch, Table) {
  const GlobCase cases[] = {
      {"price_*", "price_usd", true},
      {"price_*", "price_", true},
      {"price_*", "cost_price_usd", false},
      {"*_id", "user_id", true},
      {"*_id", "_id", true},
      {"*_id", "user_idx", false},
      {"a*b*c", "abc", true},
      {"a*b*c", "a-b-c", true},
      {"a*b*c", "acb", false},
      {"**", "", true},
      {"**", "anything", true},
      {"*", "", true},
      {"*", "x*y", true},
      {"Phone", "phone", false},
      {"phone", "phone", true},
      {"", "", true},
      {"", "a", false},
      // Prefix, middle and suffix use disjoint parts of the text.
      {"ab*ab", "ab", false},
      {"ab*ab", "aba", false},
      {"ab*ab", "abab", true},
      {"ab*ab", "ab-ab", true},
      {"a*b*b", "ab", false},
      {"*a*a*", "a", false},
      {"*a*a*", "aa", true},
      {"a**b", "ab", true},
      {"x*", "", false},
      {"*x", "", false},
      // A middle piece whose first occurrence overlaps the suffix must not count.
      {"*ab*b", "abb", true},
      {"*ab*b", "ab", false},
      // Repeated prefixes inside a middle piece: the search must not skip a real occurrence.
      {"*aab*", "aaab", true},
      {"*abab*c", "abaababc", true},
      {"*abcabd*", "abcabcabd", true},
  };
  for (const GlobCase& c : cases) {
    EXPECT_EQ(glob_match(c.pattern, c.text), c.match) << c.pattern << " vs " << c.text;
  }
}

// Reference: anchored `*` matching by dynamic programming over (pattern, text) prefixes.
bool glob_reference(std::string_view p, std::string_view t) {
  std::vector<std::vector<char>> m(p.size() + 1, std::vector<char>(t.size() + 1, 0));
  m[0][0] = 1;
  for (size_t i = 1; i <= p.size(); ++i) {
    for (size_t j = 0; j <= t.size(); ++j) {
      if (p[i - 1] == '*') {
        m[i][j] = m[i - 1][j] || (j > 0 && m[i][j - 1]);
      } else {
        m[i][j] = j > 0 && m[i - 1][j - 1] && p[i - 1] == t[j - 1];
      }
    }
  }
  return m[p.size()][t.size()];
}

TEST(GlobMatch, AgreesWithReferenceOnSmallAlphabet) {
  // Two letters and short strings make overlapping and repeated pieces common.
  uint64_t state = 1;
  auto next = [&](uint64_t bound) {
    state = splitmix64(state);
    return state % bound;
  };
  for (int round = 0; round < 20000; ++round) {
    std::string pattern, text;
    // Patterns have up to 7 bytes drawn from 'a', 'b' and '*'; texts have up to 9 bytes drawn from
    // 'a' and 'b'.
    for (uint64_t i = 0, n = next(8); i < n; ++i) pattern.push_back("ab*"[next(3)]);
    for (uint64_t i = 0, n = next(10); i < n; ++i) text.push_back("ab"[next(2)]);
    ASSERT_EQ(glob_match(pattern, text), glob_reference(pattern, text))
        << "pattern " << pattern << " text " << text;
  }
}

TEST(GlobMatch, ManyStarsAgainstLongTextStayLinear) {
  // 400 stars over 200000 bytes: a backtracking matcher would never finish.
  std::string many_stars;
  // The pattern has 400 literal 'a's, each followed by a star, 800 bytes in all. The text has no
  // 'b', so the first and third calls fail, while 401 'a's fit easily in 200000.
  for (int i = 0; i < 400; ++i) many_stars += "a*";
  const std::string long_a(200000, 'a');
  EXPECT_FALSE(glob_match(many_stars + "b", long_a));
  EXPECT_TRUE(glob_match(many_stars + "a", long_a));
  EXPECT_FALSE(glob_match("*" + many_stars + "b*", long_a));

  // A long middle piece that almost matches everywhere: a naive substring search costs
  // text length times piece length (3 * 10^12 byte comparisons here).
  const std::string almost = std::string(1000000, 'a') + "b";
  const std::string text(4000000, 'a');
  EXPECT_FALSE(glob_match("*" + almost + "*", text));
  // With a 'b' appended, the text ends with at least a million 'a's followed by 'b', so the piece
  // occurs once, at the very end.
  EXPECT_TRUE(glob_match("*" + almost + "*", text + "b"));
}

// ---- ColumnMatcher and operators ----

TEST(ColumnMatcher, FromPatternAndMatching) {
  // An empty optional stands for a finding that has no column.
  const std::optional<std::string> none;
  const std::optional<std::string> phone = "phone";

  const ColumnMatcher exact = ColumnMatcher::from_pattern("phone");
  EXPECT_EQ(exact.kind, ColumnMatcher::Kind::Exact);
  EXPECT_TRUE(exact.matches(phone));
  EXPECT_FALSE(exact.matches(none));
  EXPECT_EQ(exact.pattern(), std::optional<std::string_view>("phone"));

  // The empty pattern is Exact: it matches a column named "" but not a missing column.
  const ColumnMatcher empty = ColumnMatcher::from_pattern("");
  EXPECT_EQ(empty.kind, ColumnMatcher::Kind::Exact);
  EXPECT_TRUE(empty.matches(std::string()));
  EXPECT_FALSE(empty.matches(phone));
  EXPECT_FALSE(empty.matches(none));

  // `*` matches every column, but a finding without a column only matches Any.
  const ColumnMatcher star = ColumnMatcher::from_pattern("*");
  EXPECT_EQ(star.kind, ColumnMatcher::Kind::Glob);
  EXPECT_TRUE(star.matches(phone));
  EXPECT_FALSE(star.matches(none));

  // A default-built matcher is Any; it matches with or without a column and has no pattern.
  const ColumnMatcher any;
  EXPECT_EQ(any.kind, ColumnMatcher::Kind::Any);
  EXPECT_TRUE(any.matches(none));
  EXPECT_TRUE(any.matches(phone));
  EXPECT_EQ(any.pattern(), std::nullopt);
}

TEST(RequirementOperators, Spellings) {
  const std::pair<std::string_view, RequirementOperator> accepted[] = {
      {"eq_zero", RequirementOperator::EqZero}, {"==0", RequirementOperator::EqZero},
      {"le", RequirementOperator::Le},          {"<=", RequirementOperator::Le},
      {"lte", RequirementOperator::Le},         {"ge", RequirementOperator::Ge},
      {">=", RequirementOperator::Ge},          {"gte", RequirementOperator::Ge},
      {"lt", RequirementOperator::Lt},          {"<", RequirementOperator::Lt},
      {"gt", RequirementOperator::Gt},          {">", RequirementOperator::Gt},
      {"eq", RequirementOperator::Eq},          {"==", RequirementOperator::Eq},
  };
  for (const auto& [text, op] : accepted) {
    auto parsed = parse_requirement_operator(text);
    ASSERT_TRUE(parsed.ok()) << text;
    EXPECT_EQ(parsed.value(), op) << text;
  }
  // Rejections are case- and blank-sensitive, and the error message quotes the input and lists the
  // canonical names.
  for (std::string_view text : {"=>", "EQ", " eq", "eq ", "", "=", "lessthan"}) {
    auto parsed = parse_requirement_operator(text);
    ASSERT_FALSE(parsed.ok()) << text;
    EXPECT_EQ(parsed.error(), "unknown requirement operator `" + std::string(text) +
                                  "` (expected one of eq_zero/lt/le/gt/ge/eq)");
  }
}

// ---- apply_policy ----

ValidationFinding finding(std::string_view code, std::optional<std::string> column,
                          Severity severity = Severity::Warning) {
  // Builds a finding from only code, severity and column; the message is derived from the code and
  // every other field is empty or zero.
  return ValidationFinding::create(code, severity, "message " + std::string(code),
                                   std::move(column), std::nullopt, {}, 0, {}, {});
}

SuppressionRule suppress(std::string code, std::optional<std::string> column,
                         std::string reason = "") {
  // A missing column gives an Any matcher; a present one goes through from_pattern, so "" becomes
  // Exact on the empty name.
  return {column ? ColumnMatcher::from_pattern(*column) : ColumnMatcher{}, std::move(code),
          std::move(reason)};
}

OwnerRule owner(std::string team, std::optional<std::string> code,
                std::optional<std::string> column) {
  return {column ? ColumnMatcher::from_pattern(*column) : ColumnMatcher{}, std::move(team),
          std::move(code)};
}

RequiredFindingRule require(std::string code, RequirementOperator op, uint64_t threshold,
                            std::optional<std::string> owner = std::nullopt) {
  // Brace order follows the rule's fields: code, owner, threshold, operator.
  return {std::move(code), std::move(owner), threshold, op};
}

std::vector<std::string> codes(const std::vector<ValidationFinding>& fs) {
  std::vector<std::string> out;
  for (const ValidationFinding& f : fs) out.emplace_back(f.code);
  return out;
}

// With no rules, every finding remains in input order with its id unchanged, and policy_id is the
// composition of zero parts.
TEST(ApplyPolicy, EmptyPolicyKeepsEveryFinding) {
  const std::vector<ValidationFinding> fs = {finding("E9001", "a"), finding("E9003", std::nullopt)};
  const PolicyResult r = apply_policy(fs, Policy{});
  EXPECT_TRUE(r.suppressed.empty());
  EXPECT_TRUE(r.attributions.empty());
  EXPECT_TRUE(r.requirement_results.empty());
  EXPECT_EQ(codes(r.remaining), codes(fs));
  EXPECT_EQ(r.remaining[0].id, fs[0].id);
  EXPECT_FALSE(r.gate_fails());
  EXPECT_TRUE(r.all_requirements_satisfied());
  EXPECT_EQ(r.policy_id, fingerprint_compose(FingerprintDomain::Audit, "policy", {}));
}

// rule_index is the rule's position in the suppression list. The decision id composes the finding
// id with the hash of "code␟pattern␟reason", where ␟ is the 0x1f byte. An Any rule contributes an
// empty pattern.
TEST(ApplyPolicy, FirstMatchingSuppressionIsRecordedWithItsDecisionId) {
  const std::vector<ValidationFinding> fs = {
      finding("E9001", "phone", Severity::Error),  // both rules 1 and 2 match: rule 1 wins
      finding("E9001", std::nullopt),              // only rule 2 (any column) matches
      finding("E9002", "phone"),                   // no rule has this code
  };
  Policy p;
  p.suppressions = {suppress("E9002", "email"), suppress("E9001", "ph*", "ack"),
                    suppress("E9001", std::nullopt, "all")};
  const PolicyResult r = apply_policy(fs, p);

  ASSERT_EQ(r.suppressed.size(), 2u);
  const SuppressionDecision& d = r.suppressed[0];
  EXPECT_EQ(d.code, "E9001");
  EXPECT_EQ(d.pattern, std::optional<std::string>("ph*"));
  EXPECT_EQ(d.reason, "ack");
  EXPECT_EQ(d.finding_id, fs[0].id);
  EXPECT_EQ(d.rule_index, 1u);
  EXPECT_EQ(d.severity, Severity::Error);
  // The literal is split so that the hex escape ends at 0x1f; written as one piece, the following
  // 'a' and 'c' would be read as extra hex digits. The same split is used wherever text after \x1f
  // begins with a hex letter.
  const uint64_t parts[] = {fs[0].id, hash_bytes(kAuditSeed, "E9001\x1fph*\x1f"
                                                             "ack")};
  EXPECT_EQ(d.decision_id, fingerprint_compose(FingerprintDomain::Audit, "policy_suppress", parts));

  const SuppressionDecision& any = r.suppressed[1];
  EXPECT_EQ(any.rule_index, 2u);
  EXPECT_EQ(any.pattern, std::nullopt);
  const uint64_t any_parts[] = {fs[1].id, hash_bytes(kAuditSeed, "E9001\x1f\x1f"
                                                                 "all")};
  EXPECT_EQ(any.decision_id,
            fingerprint_compose(FingerprintDomain::Audit, "policy_suppress", any_parts));

  EXPECT_EQ(codes(r.remaining), std::vector<std::string>{"E9002"});
}

// A column rule never matches a finding that has no column, and `*` does not either.
TEST(ApplyPolicy, ColumnRuleSparesFindingsWithoutColumn) {
  const std::vector<ValidationFinding> fs = {finding("E9001", std::nullopt),
                                             finding("E9001", "phone")};
  Policy p;
  p.suppressions = {suppress("E9001", "phone")};
  PolicyResult r = apply_policy(fs, p);
  ASSERT_EQ(r.suppressed.size(), 1u);
  EXPECT_EQ(r.suppressed[0].finding_id, fs[1].id);
  ASSERT_EQ(r.remaining.size(), 1u);
  EXPECT_EQ(r.remaining[0].id, fs[0].id);

  p.suppressions = {suppress("E9001", "*")};
  r = apply_policy(fs, p);
  EXPECT_EQ(r.remaining.size(), 1u);  // `*` still needs a column
}

// Owner rules run only on findings left after suppression. The first match wins, so "late" is
// never used and the columnless finding goes to "catch-all". rule_index is the position in the
// owner list.
TEST(ApplyPolicy, OwnersTakeRemainingFindingsByFirstMatchingRule) {
  const std::vector<ValidationFinding> fs = {
      finding("E9001", "price_usd"), finding("E9072", "email"), finding("E9003", std::nullopt),
      finding("E9040", "price_eur")};
  Policy p;
  p.suppressions = {suppress("E9040", std::nullopt)};
  p.owners = {owner("pricing", "E9001", "price_*"), owner("privacy", std::nullopt, "email"),
              owner("catch-all", std::nullopt, std::nullopt), owner("late", "E9072", "email")};
  const PolicyResult r = apply_policy(fs, p);
  ASSERT_EQ(r.attributions.size(), 3u);  // the suppressed E9040 gets none
  const std::pair<std::string, size_t> expected[] = {{"pricing", 0}, {"privacy", 1},
                                                     {"catch-all", 2}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(r.attributions[i].team, expected[i].first);
    EXPECT_EQ(r.attributions[i].rule_index, expected[i].second);
    EXPECT_EQ(r.attributions[i].finding_id, fs[i].id);
  }
}

// The suppression removes both E9001 findings, so their count is 0. The E9002 requirement fails
// with count 1, which makes gate_fails true.
TEST(ApplyPolicy, RequirementsCountRemainingFindingsOnly) {
  const std::vector<ValidationFinding> fs = {finding("E9001", "a"), finding("E9001", "b"),
                                             finding("E9002", "a")};
  Policy p;
  p.suppressions = {suppress("E9001", std::nullopt)};
  p.requirements = {require("E9001", RequirementOperator::EqZero, 7),
                    require("E9002", RequirementOperator::EqZero, 0, "team-a")};
  const PolicyResult r = apply_policy(fs, p);
  ASSERT_EQ(r.requirement_results.size(), 2u);
  EXPECT_EQ(r.requirement_results[0].actual, 0u);
  EXPECT_TRUE(r.requirement_results[0].satisfied);  // eq_zero ignores the threshold
  EXPECT_EQ(r.requirement_results[0].threshold, 7u);
  // The owner is copied, and does not restrict the count.
  EXPECT_EQ(r.requirement_results[1].actual, 1u);
  EXPECT_EQ(r.requirement_results[1].owner, std::optional<std::string>("team-a"));
  EXPECT_FALSE(r.requirement_results[1].satisfied);
  EXPECT_TRUE(r.gate_fails());
  EXPECT_FALSE(r.all_requirements_satisfied());
}

// A requirement is satisfied when the remaining count compared to the threshold by the operator
// holds. The extra E9002 finding checks that other codes are not counted.
TEST(ApplyPolicy, OperatorsAgainstRemainingCount) {
  using Op = RequirementOperator;
  struct Case {
    Op op;
    uint64_t threshold;
    size_t remaining;
    bool satisfied;
  };
  const Case cases[] = {
      {Op::Le, 2, 0, true},      {Op::Le, 2, 1, true},      {Op::Le, 2, 2, true},
      {Op::Le, 2, 3, false},     {Op::Lt, 2, 1, true},      {Op::Lt, 2, 2, false},
      {Op::Ge, 2, 1, false},     {Op::Ge, 2, 2, true},      {Op::Gt, 2, 2, false},
      {Op::Gt, 2, 3, true},      {Op::Eq, 2, 2, true},      {Op::Eq, 2, 3, false},
      {Op::EqZero, 5, 0, true},  {Op::EqZero, 0, 1, false},
      // A code that never occurs has actual 0.
      {Op::EqZero, 0, 0, true},  {Op::Le, 0, 0, true},      {Op::Ge, 0, 0, true},
      {Op::Eq, 0, 0, true},      {Op::Gt, 0, 0, false},     {Op::Lt, 0, 0, false},
  };
  for (const Case& c : cases) {
    std::vector<ValidationFinding> fs = {finding("E9002", "other")};
    for (size_t i = 0; i < c.remaining; ++i) {
      fs.push_back(finding("E9001", "c" + std::to_string(i)));
    }
    Policy p;
    p.requirements = {require("E9001", c.op, c.threshold)};
    const PolicyResult r = apply_policy(fs, p);
    ASSERT_EQ(r.requirement_results.size(), 1u);
    EXPECT_EQ(r.requirement_results[0].actual, c.remaining);
    EXPECT_EQ(r.requirement_results[0].satisfied, c.satisfied)
        << operator_symbol(c.op) << " " << c.threshold << " with " << c.remaining;
  }
}

// The parts are one hash per rule, taken in the order suppressions, owners, requirements.
// Suppression text is code␟pattern␟reason, owner text is team␟pattern␟code, and requirement text
// is code␟symbol␟threshold␟owner, where ␟ is the 0x1f byte.
TEST(PolicyId, ComposedFromEveryRuleInOrder) {
  Policy p;
  p.suppressions = {suppress("E9001", "phone", "ack")};
  p.owners = {owner("data", "E9072", std::nullopt)};
  p.requirements = {require("E9001", RequirementOperator::Le, 12, "ops")};
  const uint64_t parts[] = {
      hash_bytes(kAuditSeed, "E9001\x1fphone\x1f"
                             "ack"),
      hash_bytes(kAuditSeed, "data\x1f\x1f"
                             "E9072"),
      hash_bytes(kAuditSeed, "E9001\x1f<=\x1f"
                             "12\x1fops"),
  };
  EXPECT_EQ(policy_id(p), fingerprint_compose(FingerprintDomain::Audit, "policy", parts));

  // Independent of the report.
  const std::vector<ValidationFinding> one = {finding("E9001", "phone")};
  const std::vector<ValidationFinding> other = {finding("E9003", std::nullopt)};
  // The id depends only on the rules, so it is the same whatever findings are passed.
  EXPECT_EQ(apply_policy(one, p).policy_id, policy_id(p));
  EXPECT_EQ(apply_policy(other, p).policy_id, policy_id(p));

  // Reordering rules changes the id.
  Policy reordered = p;
  reordered.suppressions.push_back(suppress("E9002", std::nullopt));
  Policy swapped = reordered;
  std::swap(swapped.suppressions[0], swapped.suppressions[1]);
  EXPECT_NE(policy_id(reordered), policy_id(swapped));

  // Each operator enters the id by its symbol.
  const std::pair<RequirementOperator, std::string_view> symbols[] = {
      {RequirementOperator::EqZero, "==0"}, {RequirementOperator::Le, "<="},
      {RequirementOperator::Ge, ">="},      {RequirementOperator::Lt, "<"},
      {RequirementOperator::Gt, ">"},       {RequirementOperator::Eq, "=="},
  };
  for (const auto& [op, symbol] : symbols) {
    Policy q;
    q.requirements = {require("E9001", op, 0)};
    // A requirement without an owner still ends with the separator, followed by nothing.
    const std::string text = "E9001\x1f" + std::string(symbol) + "\x1f" + "0\x1f";
    const uint64_t part[] = {hash_bytes(kAuditSeed, text)};
    EXPECT_EQ(policy_id(q), fingerprint_compose(FingerprintDomain::Audit, "policy", part))
        << symbol;
  }

  // An omitted column and the empty pattern contribute the same text.
  Policy omitted, empty;
  omitted.suppressions = {suppress("E9001", std::nullopt)};
  empty.suppressions = {suppress("E9001", "")};
  EXPECT_EQ(policy_id(omitted), policy_id(empty));
}

}  // namespace
}  // namespace tarvel_osgrim::policy
