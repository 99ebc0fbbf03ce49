// Packed text columns and the per-call text dictionary.
#include "tarvel/text_dictionary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "tarvel/dataframe.h"

namespace tarvel_osgrim {
namespace {

using namespace std::string_literals;

// Reads every row back through at into its own std::string, so a whole column can be compared with
// the input vector in one assertion.
std::vector<std::string> rows_of(const StrColumn& c) {
  std::vector<std::string> out;
  for (size_t i = 0; i < c.size(); ++i) out.emplace_back(c.at(i));
  return out;
}

// Cases cover no rows, empty texts, a repeated text, embedded NULs, non-ASCII and ill-formed
// bytes, and a 300-byte text; each must round-trip and give the same row count when wrapped in
// Column.
TEST(StrColumn, KeepsEveryRowByteForByte) {
  const std::vector<std::string> cases[] = {
      {},
      {""},
      {"", "", ""},
      {"a", "", "bc", "a"},
      {"nul\0inside"s, "\0"s, "Zürich", "\xff\xfe", std::string(300, 'x')},
  };
  for (const auto& texts : cases) {
    const StrColumn c(texts);
    EXPECT_EQ(c.size(), texts.size());
    EXPECT_EQ(rows_of(c), texts);
    EXPECT_EQ(Column{c}.n_rows(), texts.size());
  }
}

TEST(StrColumn, PushAndAppendRows) {
  StrColumn a;
  a.push_back("x");
  a.push_back("");
  const StrColumn b(std::vector<std::string>{"yy", "", "zzz", "w"});
  // append_rows takes the first 3 rows of b ("yy", "", "zzz"); a count of 0 appends nothing.
  a.append_rows(b, 3);
  a.append_rows(b, 0);
  EXPECT_EQ(rows_of(a), (std::vector<std::string>{"x", "", "yy", "", "zzz"}));
  a.shrink_to_fit();
  a.push_back("yy");  // after the lookup was dropped, an old text keeps its code
  // push_code appends the row whose text has code 0, here "x".
  a.push_code(0);
  EXPECT_EQ(a, StrColumn(std::vector<std::string>{"x", "", "yy", "", "zzz", "yy", "x"}));
  EXPECT_EQ(a.n_texts(), 4u);
  // Codes follow first appearance: x=0, ""=1, yy=2, zzz=3; later rows reuse them, so seven rows
  // hold only four texts.
  EXPECT_EQ(a.codes(), (std::vector<uint32_t>{0, 1, 2, 1, 3, 2, 0}));
}

TEST(StrColumn, EqualityLooksAtRowBoundaries) {
  // Same bytes, cut differently.
  EXPECT_FALSE(StrColumn(std::vector<std::string>{"ab", "c"}) ==
               StrColumn(std::vector<std::string>{"a", "bc"}));
  // Same bytes, but the second column has an extra empty row, so equality must also compare row
  // counts.
  EXPECT_FALSE(StrColumn(std::vector<std::string>{"a"}) ==
               StrColumn(std::vector<std::string>{"a", ""}));
  EXPECT_TRUE(StrColumn(std::vector<std::string>{"a", ""}) ==
              StrColumn(std::vector<std::string>{"a", ""}));
}

// What a dictionary must say of a column: codes by first appearance, counts.
void expect_consistent(const std::vector<std::string>& texts) {
  const StrColumn column(texts);
  const TextDictionary d = build_text_dictionary(column);
  ASSERT_EQ(d.codes.size(), texts.size());
  std::vector<std::string> firsts;  // distinct texts in order of first appearance
  for (const std::string& t : texts) {
    if (std::find(firsts.begin(), firsts.end(), t) == firsts.end()) firsts.push_back(t);
  }
  // Codes must match first appearance: code k names the k-th distinct text, its count must equal
  // an independent std::count over the input, and top is the largest count.
  ASSERT_EQ(d.distinct(), firsts.size());
  uint64_t top = 0;
  for (uint32_t code = 0; code < d.distinct(); ++code) {
    EXPECT_EQ(d.text(code), firsts[code]);
    const auto n = static_cast<uint64_t>(std::count(texts.begin(), texts.end(), firsts[code]));
    EXPECT_EQ(d.counts[code], n);
    top = std::max(top, n);
  }
  EXPECT_EQ(d.top, top);
  // Every row's code must map back to that row's own text.
  for (size_t r = 0; r < texts.size(); ++r) EXPECT_EQ(d.text(d.codes[r]), texts[r]);
}

TEST(TextDictionary, CodesCountsAndFirstRows) {
  const std::vector<std::string> cases[] = {
      {},
      {""},
      {"a", "a", "a"},
      {"b", "a", "", "b", "B", "a ", "", "a"},
      // Prefixes of each other and texts that differ only after a NUL byte.
      {"ab", "ab\0"s, "a", "ab\0c"s, "ab\0"s, "ab"},
  };
  // Each case is checked against the brute-force expectations of expect_consistent.
  for (const auto& texts : cases) expect_consistent(texts);
}

TEST(TextDictionary, TextsDifferingInOneByteAtAnyPlace) {
  // Short texts are hashed and compared word-wise: every length and place of the differing
  // byte, each text twice.
  std::vector<std::string> texts;
  // When at equals len no byte is changed, so each length adds len+1 distinct texts: 861 texts in
  // all for lengths 0 to 40, each pushed twice, 1722 rows.
  for (size_t len = 0; len <= 40; ++len) {
    for (size_t at = 0; at <= len; ++at) {
      std::string t(len, 'a');
      if (at < len) t[at] = 'b';
      texts.push_back(t);
      texts.push_back(t);
    }
  }
  expect_consistent(texts);
}

TEST(TextDictionary, ManyDistinctTextsSurviveTableGrowth) {
  std::vector<std::string> texts;
  // 5000 rows over 1700 texts: v0 to v1599 appear three times and v1600 to v1699 twice, so the
  // table must grow past its start without losing counts.
  for (int i = 0; i < 5000; ++i) texts.push_back("v" + std::to_string(i % 1700));
  expect_consistent(texts);
}

TEST(TextDictionary, ByteOrder) {
  // Ties in the first sixteen bytes, zero padding against real NUL bytes, high bytes.
  const std::vector<std::string> texts = {"user0000000000000b",
                                          "user0000000000000a",
                                          "ab\0"s,
                                          "ab",
                                          "\xc3\xa9",
                                          "",
                                          "ab",
                                          "user0000000000000",
                                          "Z",
                                          "\x7f"};
  const StrColumn column(texts);
  const TextDictionary d = build_text_dictionary(column);
  std::vector<std::string> got;
  // std::string compares bytes as unsigned char, so the sorted, deduplicated copy puts a text
  // before any longer text it prefixes ("ab" before "ab\0") and high bytes after \x7f.
  for (uint32_t code : d.codes_in_byte_order()) got.emplace_back(d.text(code));
  std::vector<std::string> want = texts;
  std::sort(want.begin(), want.end());
  want.erase(std::unique(want.begin(), want.end()), want.end());
  EXPECT_EQ(got, want);
}

TEST(TextDictionaries, OnlyStrColumnsByPosition) {
  std::vector<NamedColumn> columns;
  columns.emplace_back("i", Column{IntColumn{{1, 2}}});
  columns.emplace_back("s", Column{StrColumn(std::vector<std::string>{"x", "x"})});
  const TextDictionaries dicts(columns);
  // Lookup is by column position: the Int column at 0 has no dictionary, and position 2 lies past
  // the last column.
  EXPECT_EQ(dicts.at(0), nullptr);
  ASSERT_NE(dicts.at(1), nullptr);
  EXPECT_EQ(dicts.at(1)->distinct(), 1u);
  EXPECT_EQ(dicts.at(2), nullptr);

  std::optional<TextDictionary> local;
  // With shared dictionaries the lookup returns the shared one and leaves local empty; with
  // nullptr it builds into local and returns a pointer into it.
  EXPECT_EQ(find_text_dictionary(&dicts, columns, 1, local), dicts.at(1));
  EXPECT_FALSE(local.has_value());
  const TextDictionary* built = find_text_dictionary(nullptr, columns, 1, local);
  ASSERT_TRUE(local.has_value());
  EXPECT_EQ(built, &*local);
  EXPECT_EQ(built->counts, std::vector<uint64_t>{2});
  // A non-Str column yields nullptr even when building locally.
  EXPECT_EQ(find_text_dictionary(nullptr, columns, 0, local), nullptr);
}

}  // namespace
}  // namespace tarvel_osgrim
