// Not built yet: this check produces no findings.
#include "tarvel/validation.h"

namespace tarvel {

void check_schema(const CheckContext&, const ExpectedSchema&, std::vector<ValidationFinding>&) {}

}  // namespace tarvel
