// Not built yet: this check produces no findings.
#include "tarvel/validation.h"

namespace tarvel {

void check_duplicate_rows(const CheckContext&, std::vector<ValidationFinding>&) {}
void check_key_column(const CheckContext&, const std::string&, std::vector<ValidationFinding>&) {}

}  // namespace tarvel
