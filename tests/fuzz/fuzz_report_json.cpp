// libFuzzer target for the report JSON reader. Any input either fails with a message or reads
// into a report whose JSON reads back and writes again to the very same bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "tarvel/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto first = tarvel_osgrim::parse_osgrim_report_json(text);
  if (!first.ok()) {
    FUZZ_CHECK(!first.error().empty(), "an error without a message");
    return 0;
  }
  tarvel_osgrim::fuzz::check_round_trip(first.value());
  return 0;
}
