// Not built yet: this check produces no findings.
#include "tarvel/validation.h"

namespace tarvel {

void check_outliers(const CheckContext&, std::vector<ValidationFinding>&) {}
void check_sentinel_candidates(const CheckContext&, std::vector<ValidationFinding>&) {}

}  // namespace tarvel
