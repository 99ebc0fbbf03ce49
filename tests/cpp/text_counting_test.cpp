// Distinct, top and per-value counts of columns with more distinct values than the counting
// hash table holds, where counting switches to sorting.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "tarvel/text_folds.h"
#include "tarvel/validation.h"

namespace tarvel_osgrim {
namespace {

struct ManyCase {
  const char* name;
  Column column;
  size_t distinct;
  uint64_t top;
};

Column texts(size_t distinct, size_t rows, size_t repeated_extra) {
  std::vector<std::string> values;
  for (size_t i = 0; i < rows; ++i) values.push_back("value " + std::to_string(i % distinct));
  // Texts that share a long prefix and differ in length or in their last byte.
  values.insert(values.end(), repeated_extra, "value 17");
  values.push_back("value 17 ");
  values.push_back("value 1");
  return Column{StrColumn{std::move(values)}};
}

TEST(ManyDistinctValues, SortedCountsMatchEveryRow) {
  std::vector<double> floats;
  for (int i = 0; i < 50000; ++i) floats.push_back(i % 2 == 0 ? i * 0.5 : -i * 0.5);
  floats.insert(floats.end(), {0.0, -0.0, -0.0, std::nan(""), -std::nan("")});
  const ManyCase cases[] = {
      // Enough texts that some share the 32 hash bits the sort groups by.
      {"every text once, then repeats", texts(300000, 300000, 6), 300001, 7},
      {"texts seen twice each", texts(30000, 60000, 0), 30001, 3},
      {"one text dominant", texts(5000, 5000, 40000), 5001, 40001},
      // 0.0 was already present at i = 0; -0.0 is its own value; both NaNs are one value.
      {"floats with signed zeros and NaNs", Column{FloatColumn{floats}}, 50002, 2},
  };
  for (const ManyCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(distinct_count(c.column), c.distinct);
    EXPECT_EQ(top_value_freq(c.column), c.top);
    // The value-count list sees the same texts: strictly ascending, every row counted once.
    if (auto counts = category_counts(c.column)) {
      EXPECT_EQ(counts->size(), c.distinct);
      uint64_t rows = 0;
      for (size_t i = 0; i < counts->size(); ++i) {
        rows += (*counts)[i].second;
        if (i > 0) ASSERT_LT((*counts)[i - 1].first, (*counts)[i].first);
      }
      EXPECT_EQ(rows, c.column.n_rows());
    }
  }
}

TEST(ManyDistinctValues, CountsOrderTextsByBytesPastTheirFirstWords) {
  using namespace std::string_literals;
  const std::vector<std::string> texts = {
      "abcdefgh",
      "abcdefgh\0"s,
      "abcdefgh\x01",
      "abcdefghijklmnopq",
      "abcdefghijklmnop",
      "abcdefghijklmnop\0"s,
      "abc",
      "abc\0"s,
      "abc\0\0\0\0\0\0\0\0\x01"s,
      "\xff",
      "",
      "abcdefgh",
  };
  std::map<std::string, uint64_t> want;
  for (const std::string& t : texts) ++want[t];
  const auto counts = category_counts(Column{StrColumn{texts}});
  ASSERT_TRUE(counts.has_value());
  EXPECT_EQ(*counts, CategoryCounts(want.begin(), want.end()));
}

}  // namespace
}  // namespace tarvel_osgrim
