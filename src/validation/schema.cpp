// Expected-schema checks: missing columns (E9020), kind mismatches (E9021) and columns the
// schema does not list (E9022).
#include <map>
#include <string_view>

#include "tarvel/validation.h"

namespace tarvel_osgrim {

namespace {

ValidationFinding missing_column_finding(const std::string& name, const std::string& expected,
                                         size_t n_rows) {
  return ValidationFinding::create("E9020", Severity::Error,
                                   "expected column `" + name + "` is missing", name, std::nullopt,
                                   {FindingEvidence::sample("expected_type", expected)}, n_rows, {},
                                   {"check ingest path; ensure schema is enforced upstream"});
}

ValidationFinding kind_mismatch_finding(const std::string& name, std::string_view actual,
                                        const std::string& expected, size_t n_rows) {
  return ValidationFinding::create(
      "E9021", Severity::Error,
      "column `" + name + "` has type `" + std::string(actual) + "`, expected `" + expected + "`",
      name, std::nullopt,
      {FindingEvidence::sample("actual_type", std::string(actual)),
       FindingEvidence::sample("expected_type", expected)},
      n_rows, {"type mismatch likely from upstream serialisation drift"},
      {"align the upstream schema or update the expected schema"});
}

ValidationFinding extra_column_finding(const std::string& name, bool strict, size_t n_rows) {
  return ValidationFinding::create("E9022", strict ? Severity::Error : Severity::Notice,
                                   "column `" + name + "` is not in the expected schema", name,
                                   std::nullopt, {}, n_rows,
                                   {"strict_extra controls whether this is an error or a notice"},
                                   {"either widen the schema or drop the column"});
}

}  // namespace

void check_schema(const CheckContext& ctx, const ExpectedSchema& schema,
                  std::vector<ValidationFinding>& out) {
  // Later columns of a repeated name overwrite earlier ones.
  std::map<std::string_view, std::string_view> frame;
  // Keys and kinds are views into `ctx.columns`, which stays alive for the whole call.
  for (const auto& [name, column] : ctx.columns) frame[name] = column.kind_name();

  // Each expected column produces either E9020 when absent or E9021 when its kind name differs. An
  // exact match produces nothing.
  for (const auto& [name, expected] : schema.columns) {
    const auto it = frame.find(name);
    if (it == frame.end()) {
      out.push_back(missing_column_finding(name, expected, ctx.n_rows));
    } else if (it->second != expected) {
      out.push_back(kind_mismatch_finding(name, it->second, expected, ctx.n_rows));
    }
  }
  // `frame` is ordered by name, so E9022 findings come out sorted by name, and a repeated name is
  // reported once.
  for (const auto& [name, kind] : frame) {
    if (!schema.columns.contains(std::string(name))) {
      // `strict_extra` decides whether an unlisted column is an Error or only a Notice.
      out.push_back(extra_column_finding(std::string(name), schema.strict_extra, ctx.n_rows));
    }
  }
}

}  // namespace tarvel_osgrim
