// Not built yet: this check produces no findings.
#include "tarvel/validation.h"

namespace tarvel {

void check_impossible_values(const CheckContext&, const std::vector<ImpossibleValueRule>&, std::vector<ValidationFinding>&) {}

}  // namespace tarvel
