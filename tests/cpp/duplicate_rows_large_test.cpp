// Duplicate rows in frames large and distinct enough that rows are grouped by sorting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarvel/validation.h"

namespace tarvel_osgrim {
namespace {

std::string sample_of(const ValidationFinding& f) {
  for (const auto& e : f.evidence) {
    if (const auto* s = std::get_if<FindingEvidence::Sample>(&e.v)) return s->value;
  }
  return "";
}

TEST(LargeDuplicateRows, MostlyDistinctRowsWithRepeats) {
  struct Case {
    const char* name;
    size_t rows;
    size_t every;  // row r repeats row r - 1 when r % every == every - 1
    const char* message;
    const char* sample;
  } cases[] = {
      // Groups are shown in the byte order of their canonical cells (little-endian integers).
      {"pairs far apart", 100000, 1000, "99 duplicate rows across 99 groups",
       "84998,84999,20998,20999,52998"},
      {"pairs close together", 70000, 7, "9999 duplicate rows across 9999 groups",
       "768,769,67072,67073,2560"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int64_t> ints(c.rows);
    std::vector<std::string> texts(c.rows);
    for (size_t r = 0; r < c.rows; ++r) {
      const size_t source = r % c.every == c.every - 1 ? r - 1 : r;
      ints[r] = static_cast<int64_t>(source);
      texts[r] = "t" + std::to_string(source % 3);
    }
    // The last row would repeat its neighbour; differing in one column, it is no duplicate.
    ints[c.rows - 1] = ints[c.rows - 2];
    texts[c.rows - 1] = texts[c.rows - 2] + "x";
    std::vector<NamedColumn> columns;
    columns.emplace_back("i", Column{IntColumn{std::move(ints)}});
    columns.emplace_back("s", Column{StrColumn{std::move(texts)}});
    const ValidationConfig config;
    const NullMaskMap masks;
    const TextDictionaries dictionaries(columns);
    // Text cells read directly and through the run's dictionaries group alike.
    const TextDictionaries* const ways[] = {nullptr, &dictionaries};
    for (const TextDictionaries* dicts : ways) {
      const CheckContext ctx{columns, config, masks, c.rows, nullptr, dicts};
      std::vector<ValidationFinding> out;
      check_duplicate_rows(ctx, out);
      ASSERT_EQ(out.size(), 1u);
      EXPECT_EQ(out[0].message, c.message);
      EXPECT_EQ(sample_of(out[0]), c.sample);
    }
  }
}

}  // namespace
}  // namespace tarvel_osgrim
