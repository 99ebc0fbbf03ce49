// The validation driver: one frame in, one report out.
#pragma once

#include "tarvel/dataframe.h"
#include "tarvel/options.h"
#include "tarvel/report.h"

namespace tarvel_osgrim::api {

// Runs the check sequence, builds column beliefs, input summary and report assumptions.
OsgrimReport validate(const DataFrame& df, const ValidateOptions& options);

}  // namespace tarvel_osgrim::api
