// libFuzzer target for the whole validation: a frame of columns of every kind and options with
// null masks, rules, a key column and a schema, all drawn from the input. The report must come
// out the same twice and survive emit, parse, emit.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_check.h"
#include "tarvel/api.h"
#include "tarvel/json.h"
#include "tarvel/text.h"

namespace tarvel_osgrim::fuzz {
namespace {

// These are the upper bounds for the row and column counts drawn per input, and both ranges
// include zero.
constexpr size_t kMaxRows = 64;
constexpr size_t kMaxColumns = 8;

// Texts the checks treat specially: sentinels, personal-data shapes, variants of one value,
// scripts, mojibake, escapes.
const char* const kTexts[] = {
    "",
    " ",
    "NA",
    "n/a",
    "NULL",
    "null",
    "None",
    "-",
    "?",
    "-999",
    "999",
    "unknown",
    "  x  ",
    "USA",
    "usa",
    "Usa",
    "U.S.A.",
    "u s a",
    "café",
    "cafe\u0301",
    "Café",
    "ＣＡＦＥ",
    "Москва",
    "Mосква",
    "ΑΒΓ",
    "東京",
    "😀",
    "Ã©tÃ©",
    "a@b.co",
    "john.doe@example.com",
    "+1 (555) 123-4567",
    "555-123-4567",
    "4111 1111 1111 1111",
    "123-45-6789",
    "192.168.0.1",
    "DE89370400440532013000",
    "\t",
    "a\nb",
    "quote\"",
    "back\\slash",
    "\001ctl",
    "0",
    "1",
    "true",
    "1.5",
    "1e10",
    "x",
    "y",
};

// Code points from the ranges the text passes care about (never a surrogate).
char32_t pick_code_point(FuzzedDataProvider& in) {
  // The ranges cover controls, Latin, combining marks, Greek, Cyrillic, punctuation, kana, CJK,
  // fullwidth forms, emoji and the top of plane 16; none reaches D800–DFFF.
  static constexpr std::pair<char32_t, char32_t> kRanges[] = {
      {0x20, 0x7E},     {0x00, 0x1F},     {0xA0, 0x17F},      {0x300, 0x36F},
      {0x370, 0x3FF},   {0x400, 0x4FF},   {0x2000, 0x206F},   {0x3000, 0x30FF},
      {0x4E00, 0x4E7F}, {0xFF00, 0xFFEF}, {0x1F600, 0x1F64F}, {0x10FFF0, 0x10FFFF},
  };
  // The range is chosen before the point in it, so a narrow range is drawn as readily as a wide
  // one.
  const auto& [lo, hi] = kRanges[in.ConsumeIntegralInRange<size_t>(0, std::size(kRanges) - 1)];
  return in.ConsumeIntegralInRange<char32_t>(lo, hi);
}

std::string pick_text(FuzzedDataProvider& in) {
  // Cases 0 and 1 both take a listed text, which makes the known texts the most frequent choice.
  switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
    case 1:
      return kTexts[in.ConsumeIntegralInRange<size_t>(0, std::size(kTexts) - 1)];
    case 2: {
      std::string out;
      // Up to 12 code points, and zero gives the empty string.
      const size_t n = in.ConsumeIntegralInRange<size_t>(0, 12);
      for (size_t i = 0; i < n; ++i) append_utf8(out, pick_code_point(in));
      return out;
    }
    default:  // a known text with a suffix: near duplicates
      // The suffix is one of 'a' to 'd', so "USA" can become "USAb", close to but not equal to the
      // listed value.
      return std::string(kTexts[in.ConsumeIntegralInRange<size_t>(0, std::size(kTexts) - 1)]) +
             static_cast<char>('a' + in.ConsumeIntegralInRange<int>(0, 3));
  }
}

int64_t pick_int(FuzzedDataProvider& in) {
  // The list holds the int32 and int64 extremes and values such as 999 and -999 that match
  // sentinel texts.
  static constexpr int64_t kInts[] = {0,
                                      1,
                                      -1,
                                      2,
                                      7,
                                      42,
                                      999,
                                      -999,
                                      1000000000,
                                      10,
                                      1000,
                                      -2147483648,
                                      std::numeric_limits<int64_t>::min(),
                                      std::numeric_limits<int64_t>::max()};
  switch (in.ConsumeIntegralInRange<int>(0, 2)) {
    case 0:
      return kInts[in.ConsumeIntegralInRange<size_t>(0, std::size(kInts) - 1)];
    case 1:
      // A narrow band around zero makes repeated values and small ranges likely.
      return in.ConsumeIntegralInRange<int64_t>(-5, 20);
    default:
      return in.ConsumeIntegral<int64_t>();
  }
}

double pick_float(FuzzedDataProvider& in) {
  static constexpr double kFloats[] = {0.0,
                                       -0.0,
                                       1.0,
                                       0.5,
                                       -999.0,
                                       999.0,
                                       1e308,
                                       -1e308,
                                       5e-324,
                                       std::numeric_limits<double>::infinity(),
                                       -std::numeric_limits<double>::infinity(),
                                       std::numeric_limits<double>::quiet_NaN()};
  switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
      return kFloats[in.ConsumeIntegralInRange<size_t>(0, std::size(kFloats) - 1)];
    case 1:
      // Quarter steps from -1.25 to 5.0, so for example -5 / 4.0 gives -1.25 and 20 / 4.0 gives
      // 5.0.
      return static_cast<double>(in.ConsumeIntegralInRange<int>(-5, 20)) / 4.0;
    case 2:
      return in.ConsumeFloatingPointInRange<double>(-1e6, 1e6);
    default:  // any bit pattern: NaNs with payloads and signs, subnormals
      // Casting eight bytes straight to a double reaches NaN payloads, -0.0 and subnormals that
      // the other branches cannot produce.
      return std::bit_cast<double>(in.ConsumeIntegral<uint64_t>());
  }
}

template <class T, class Pick>
std::vector<T> pick_values(FuzzedDataProvider& in, size_t rows, Pick pick) {
  std::vector<T> out;
  out.reserve(rows);
  // pick is called once per row, in order, and each call consumes bytes from the same provider.
  for (size_t i = 0; i < rows; ++i) out.push_back(pick(in));
  return out;
}

std::vector<std::string> pick_texts(FuzzedDataProvider& in, size_t n) {
  return pick_values<std::string>(in, n, pick_text);
}

// Codes of a dictionary with `n` entries: mostly valid, sometimes one past the end or huge.
uint64_t pick_code(FuzzedDataProvider& in, size_t n) {
  // One draw in sixteen is any uint32. Otherwise the range 0..n includes n, one past the last
  // entry, and with n = 0 every small code is past the end.
  if (in.ConsumeIntegralInRange<int>(0, 15) == 0) return in.ConsumeIntegral<uint32_t>();
  return in.ConsumeIntegralInRange<uint64_t>(0, n);
}

ByteDictColumn pick_byte_dict(FuzzedDataProvider& in, size_t rows) {
  ByteDictColumn dict;
  // Entries are laid out as in adaptive_col, each at the current end of entry_bytes.
  const std::vector<std::string> texts = pick_texts(in, in.ConsumeIntegralInRange<size_t>(0, 6));
  for (const std::string& t : texts) {
    dict.entries.emplace_back(static_cast<uint32_t>(dict.entry_bytes.size()),
                              static_cast<uint32_t>(t.size()));
    dict.entry_bytes += t;
  }
  // The extra entry's offset and length are arbitrary, so they can point outside entry_bytes.
  if (in.ConsumeBool()) {  // an entry past the bytes, which reads as empty text
    dict.entries.emplace_back(in.ConsumeIntegral<uint32_t>(), in.ConsumeIntegral<uint32_t>());
  }
  // n is counted after the optional extra entry, so codes can refer to it.
  const size_t n = dict.entries.size();
  // The lambda is templated on the code width, and the static_cast narrows each code, so a large
  // uint32 code wraps at 8 or 16 bits.
  auto codes = [&]<class T>() {
    return pick_values<T>(in, rows,
                          [&](FuzzedDataProvider& p) { return static_cast<T>(pick_code(p, n)); });
  };
  // The choice of width selects which code vector type the dictionary holds.
  switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
      dict.codes.codes = codes.template operator()<uint8_t>();
      break;
    case 1:
      dict.codes.codes = codes.template operator()<uint16_t>();
      break;
    case 2:
      dict.codes.codes = codes.template operator()<uint32_t>();
      break;
    default:
      dict.codes.codes = codes.template operator()<uint64_t>();
  }
  return dict;
}

Column pick_column(FuzzedDataProvider& in, size_t rows) {
  // Seven column kinds, each filled with exactly rows values so that all columns have the same
  // length.
  switch (in.ConsumeIntegralInRange<int>(0, 6)) {
    case 0:
      return Column{IntColumn{pick_values<int64_t>(in, rows, pick_int)}};
    case 1:
      return Column{FloatColumn{pick_values<double>(in, rows, pick_float)}};
    case 2:
      return Column{StrColumn{std::vector<std::string>{pick_texts(in, rows)}}};
    case 3:
      // ConsumeBool gives only 0 or 1, so bool cells stay in that range.
      return Column{BoolColumn{pick_values<uint8_t>(
          in, rows, [](FuzzedDataProvider& p) { return static_cast<uint8_t>(p.ConsumeBool()); })}};
    case 4: {
      CategoricalColumn c;
      // Between zero and six categories. Codes are drawn with pick_code, so they can be n or a
      // large value past the end.
      c.categories = pick_texts(in, in.ConsumeIntegralInRange<size_t>(0, 6));
      const size_t n = c.categories.size();
      c.codes = pick_values<uint32_t>(
          in, rows, [&](FuzzedDataProvider& p) { return static_cast<uint32_t>(pick_code(p, n)); });
      return Column{std::move(c)};
    }
    case 5:
      return Column{CategoricalAdaptiveColumn{pick_byte_dict(in, rows)}};
    default:
      // DateTime cells reuse pick_int, including the int64 extremes.
      return Column{DateTimeColumn{pick_values<int64_t>(in, rows, pick_int)}};
  }
}

// A column name: often one of the frame's (repeats are allowed), else a fresh text.
std::string pick_name(FuzzedDataProvider& in, const std::vector<NamedColumn>& columns) {
  // Names are taken only from columns built before this call, and a repeated name can give the
  // frame duplicate column names.
  if (!columns.empty() && in.ConsumeBool()) {
    return columns[in.ConsumeIntegralInRange<size_t>(0, columns.size() - 1)].first;
  }
  return pick_text(in);
}

ImpossibleValueRule pick_rule(FuzzedDataProvider& in, const std::vector<NamedColumn>& columns) {
  // The name is drawn before the rule kind, so the order of consumed bytes is name first, then
  // kind.
  std::string column = pick_name(in, columns);
  switch (in.ConsumeIntegralInRange<int>(0, 5)) {
    case 0: {
      // lo and hi are drawn independently and nothing orders them, so the rule can get inverted,
      // infinite or NaN bounds.
      const double lo = pick_float(in);
      return {ImpossibleValueRule::InRange{lo, pick_float(in), std::move(column)}};
    }
    case 1:
      return {ImpossibleValueRule::AllowedFloats{
          std::move(column),
          pick_values<double>(in, in.ConsumeIntegralInRange<size_t>(0, 4), pick_float)}};
    case 2:
      return {ImpossibleValueRule::AllowedInts{
          std::move(column),
          pick_values<int64_t>(in, in.ConsumeIntegralInRange<size_t>(0, 4), pick_int)}};
    case 3: {
      const std::vector<std::string> texts =
          pick_texts(in, in.ConsumeIntegralInRange<size_t>(0, 4));
      // The container is built from the range of drawn texts, which may be empty or hold repeated
      // texts.
      return {ImpossibleValueRule::AllowedStrings{{texts.begin(), texts.end()}, std::move(column)}};
    }
    case 4:
      return {ImpossibleValueRule::NonNegative{std::move(column)}};
    default:
      return {ImpossibleValueRule::Positive{std::move(column)}};
  }
}

ValidateOptions pick_options(FuzzedDataProvider& in, const std::vector<NamedColumn>& columns,
                             size_t rows) {
  // The constructor argument is also a drawn text.
  ValidateOptions o(pick_text(in));
  o.config.additional_sentinels = pick_texts(in, in.ConsumeIntegralInRange<size_t>(0, 3));
  // Both ratios are drawn from -0.5 to 1.5, so they can fall outside 0..1.
  o.config.near_constant_threshold = in.ConsumeFloatingPointInRange<double>(-0.5, 1.5);
  o.config.high_cardinality_ratio = in.ConsumeFloatingPointInRange<double>(-0.5, 1.5);
  // A max_examples of zero is possible.
  o.config.max_examples = in.ConsumeIntegralInRange<size_t>(0, 10);
  o.config.auto_detect_sentinels = in.ConsumeBool();
  o.config.enable_per_value_lineage = in.ConsumeBool();
  const size_t n_rules = in.ConsumeIntegralInRange<size_t>(0, 3);
  for (size_t i = 0; i < n_rules; ++i) o.impossible_value_rules.push_back(pick_rule(in, columns));
  // The key column can name a column that is not in the frame.
  if (in.ConsumeBool()) o.key_column = pick_name(in, columns);
  if (in.ConsumeBool()) {
    static const char* const kKinds[] = {"Int",         "Float",    "Str",    "Bool",
                                         "Categorical", "DateTime", "Float64"};
    ExpectedSchema schema;
    const size_t n = in.ConsumeIntegralInRange<size_t>(0, 4);
    for (size_t i = 0; i < n; ++i) {
      // A name that is drawn twice keeps only the kind assigned last.
      schema.columns[pick_name(in, columns)] =
          kKinds[in.ConsumeIntegralInRange<size_t>(0, std::size(kKinds) - 1)];
    }
    schema.strict_extra = in.ConsumeBool();
    o.expected_schema = std::move(schema);
  }
  const size_t n_masks = in.ConsumeIntegralInRange<size_t>(0, 3);
  for (size_t i = 0; i < n_masks; ++i) {
    // Each mask lists between 0 and rows + 2 indices, and these may repeat.
    std::vector<size_t> indices = pick_values<size_t>(
        in, in.ConsumeIntegralInRange<size_t>(0, rows + 2), [&](FuzzedDataProvider& p) {
          // Mostly rows of the frame, sometimes past its end.
          return p.ConsumeIntegralInRange<int>(0, 7) == 0
                     ? p.ConsumeIntegral<size_t>()
                     : p.ConsumeIntegralInRange<size_t>(0, rows);
        });
    // Masks drawn for the same name are merged into one rather than replaced.
    o.null_masks[pick_name(in, columns)].merge(NullMask::from_indices(std::move(indices)));
  }
  return o;
}

}  // namespace
}  // namespace tarvel_osgrim::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tarvel_osgrim;
  FuzzedDataProvider in(data, size);
  // One row count is drawn for the whole frame and passed to every column.
  const size_t rows = in.ConsumeIntegralInRange<size_t>(0, fuzz::kMaxRows);
  const size_t n_columns = in.ConsumeIntegralInRange<size_t>(0, fuzz::kMaxColumns);
  std::vector<NamedColumn> columns;
  for (size_t i = 0; i < n_columns; ++i) {
    // The name is chosen before its column, so it can only repeat a name from the columns already
    // built.
    std::string name = fuzz::pick_name(in, columns);
    columns.emplace_back(std::move(name), fuzz::pick_column(in, rows));
  }
  // Options are drawn after the columns, so rules, the key column, the schema and the masks can
  // refer to real names.
  const ValidateOptions options = fuzz::pick_options(in, columns, rows);
  auto frame = DataFrame::from_columns(std::move(columns));
  // Every column holds exactly rows cells, so a refusal from from_columns aborts as a failed
  // check.
  FUZZ_CHECK(frame.ok(), "columns of equal length refused");

  const OsgrimReport report = api::validate(frame.value(), options);
  const std::string json = emit_osgrim_report_json(report);
  // A second validate call on the same frame and options must give byte-identical JSON, which
  // catches any output that changes from run to run.
  FUZZ_CHECK(emit_osgrim_report_json(api::validate(frame.value(), options)) == json,
             "the same frame gave another report");
  // The first report then has to survive the round trip of emit, parse and emit.
  fuzz::check_round_trip(report);
  return 0;
}
