// Array elements copied out of buffers at every misalignment: under UBSan any typed-pointer read
// of a misaligned element fails this test.
#include "../../src/python/element_load.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace tarvel_osgrim::python {
namespace {

// Lays `values` out at byte offset `offset` of a fresh buffer, copies them back as Stored and
// compares with the plain conversion.
template <class Stored, class Source>
void expect_copies_at_every_offset(const std::vector<Source>& values) {
  for (size_t offset = 0; offset < 2 * sizeof(Source); ++offset) {
    std::vector<unsigned char> bytes(offset + values.size() * sizeof(Source) + 1);
    std::memcpy(bytes.data() + offset, values.data(), values.size() * sizeof(Source));
    std::vector<Stored> out(values.size());
    copy_elements_to<Stored, Source>(bytes.data() + offset, values.size(), out.data());
    for (size_t i = 0; i < values.size(); ++i) {
      EXPECT_EQ(out[i], static_cast<Stored>(values[i])) << "offset " << offset << " row " << i;
    }
  }
}

TEST(ElementLoad, EveryArrayDtypeAtEveryOffset) {
  expect_copies_at_every_offset<double, double>({1.5, -0.0, 1e308, -2.5e-300});
  expect_copies_at_every_offset<int64_t, int64_t>(
      {0, -1, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()});
  expect_copies_at_every_offset<uint8_t, uint8_t>({0, 1, 2, 255});
  expect_copies_at_every_offset<double, float>(
      {0.1f, -0.0f, std::numeric_limits<float>::max(), std::numeric_limits<float>::denorm_min()});
  expect_copies_at_every_offset<int64_t, int32_t>(
      {0, -1, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()});
}

TEST(ElementLoad, EmptyArrayReadsNothing) {
  copy_elements_to<double, float>(nullptr, 0, nullptr);
  copy_elements_to<int64_t, int64_t>(nullptr, 0, nullptr);
}

}  // namespace
}  // namespace tarvel_osgrim::python
