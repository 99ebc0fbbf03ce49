// Layout of the generated Unicode tables (src/core/unicode_tables.cpp); private to the core.
#pragma once

#include <cstdint>
#include <span>

namespace tarvel_osgrim::unicode::tables {

// Inclusive code point range; every table of ranges is sorted and non-overlapping.
struct Range {
  char32_t lo;
  char32_t hi;
};

// Code points lo, lo + stride, ... up to hi lower-case to themselves plus delta.
struct LowerRun {
  char32_t lo;
  char32_t hi;
  int32_t delta;
  uint8_t stride;
};

// A lower-case mapping to two or three code points; unused slots hold 0.
struct LowerMulti {
  char32_t from;
  char32_t to[3];
};

extern const char kUnicodeVersion[];
extern const std::span<const Range> kPrintable;
extern const std::span<const Range> kGraphemeExtend;
extern const std::span<const Range> kWhiteSpace;
extern const std::span<const Range> kCased;
extern const std::span<const Range> kCaseIgnorable;
extern const std::span<const LowerRun> kLowerRuns;
extern const std::span<const LowerMulti> kLowerMulti;

}  // namespace tarvel_osgrim::unicode::tables
