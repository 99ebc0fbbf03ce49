// Duplicate-channel summary (E9085): one finding per column on which several of the
// case-fold, whitespace/punctuation and near-duplicate passes fired.
#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "passes.h"

namespace tarvel_osgrim::categorical_detail {

void pass_channel_summary(const PassInput& in, std::vector<ValidationFinding>& out) {
  // Column name -> channel codes, in finding order; the map fixes column-name order.
  std::map<std::string, std::vector<std::string_view>> channels_by_column;
  for (const ValidationFinding& f : out) {
    if (!f.column) continue;
    // Any severity counts: the skipped-scan E9082 is a near-duplicate channel too.
    if (f.code == "E9080" || f.code == "E9081" || f.code == "E9082") {
      channels_by_column[*f.column].push_back(f.code);
    }
  }

  std::vector<ValidationFinding> summaries;
  for (auto& [column, codes] : channels_by_column) {
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    if (codes.size() < in.config.min_channels) continue;
    std::string spaced, compact;
    for (size_t i = 0; i < codes.size(); ++i) {
      if (i > 0) {
        spaced += ", ";
        compact += ',';
      }
      spaced += codes[i];
      compact += codes[i];
    }
    std::string message = "column `" + column + "` has semantic-duplicate signals from " +
                          std::to_string(codes.size()) + " channels: " + spaced;
    summaries.push_back(make_finding(
        "E9085", Severity::Notice, std::move(message), column,
        {FindingEvidence::count("n_channels", codes.size()),
         FindingEvidence::sample("channels", std::move(compact))},
        in.n_rows,
        {"this finding is a *summary* of prior E9080/E9081/E9082 findings on this column",
         "the per-channel findings remain authoritative for exact counts and pairs"},
        {"multiple channels agreeing strongly suggests upstream normalization is required",
         "consider establishing a controlled vocabulary for this column"}));
  }
  for (ValidationFinding& f : summaries) out.push_back(std::move(f));
}

}  // namespace tarvel_osgrim::categorical_detail
