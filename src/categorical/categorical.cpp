// Not built yet: this check produces no findings.
#include "tarvel/validation.h"

namespace tarvel {

std::vector<ValidationFinding> run_categorical_quality(const std::vector<NamedColumn>&) { return {}; }

}  // namespace tarvel
