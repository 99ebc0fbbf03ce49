// Internal interface between the drift comparison and its per-column paths.
#pragma once

#include <string>
#include <vector>

#include "tarvel/dataframe.h"
#include "tarvel/drift.h"
#include "tarvel/report.h"

namespace tarvel_osgrim::drift_detail {

// E9030, E9031, E9032, E9035 and E9039 of two Int/Float columns, in that order.
void compare_numeric(const std::string& name, const Column& train, const Column& test,
                     const drift::DriftConfig& config, std::vector<ValidationFinding>& out);

// E9034, E9018 and E9019 of two text-like columns of one kind (Str, Bool or Categorical).
void compare_categorical(const std::string& name, const Column& train, const Column& test,
                         const drift::DriftConfig& config, std::vector<ValidationFinding>& out);

}  // namespace tarvel_osgrim::drift_detail
