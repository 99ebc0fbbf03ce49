// Not built yet: this check produces no findings.
#include "tarvel/validation.h"

namespace tarvel {

void check_constant_columns(const CheckContext&, std::vector<ValidationFinding>&) {}
void check_distinct_ratio(const CheckContext&, std::vector<ValidationFinding>&) {}

}  // namespace tarvel
