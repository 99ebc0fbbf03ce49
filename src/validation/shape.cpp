// Not built yet: this check produces no findings.
#include "tarvel/validation.h"

namespace tarvel {

void check_label_encoding_risk(const CheckContext&, std::vector<ValidationFinding>&) {}
void check_distribution_shape(const CheckContext&, std::vector<ValidationFinding>&) {}

}  // namespace tarvel
