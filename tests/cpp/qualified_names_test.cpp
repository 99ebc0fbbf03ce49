// The qualified names by which the documentation refers to the core's modules, types and
// entry points. Compiling this file is the test: a name that moves or goes breaks the build.
#include <tarvel/api.h>
#include <tarvel/belief.h>
#include <tarvel/categorical.h>
#include <tarvel/causal.h>
#include <tarvel/drift.h>
#include <tarvel/id.h>
#include <tarvel/json.h>
#include <tarvel/pii.h>
#include <tarvel/report.h>
#include <tarvel/stats.h>
#include <tarvel/streaming.h>
#include <tarvel/temporal.h>
#include <tarvel/validation.h>

namespace qualified_names {

namespace id_module = tarvel_osgrim::id;
namespace report_module = tarvel_osgrim::report;
namespace stats_module = tarvel_osgrim::stats;
namespace json_emit_module = tarvel_osgrim::json_emit;

using tarvel_osgrim::algebra::compose;
using tarvel_osgrim::api::belief_report_from_osgrim_with_model;
using tarvel_osgrim::api::validate;
using tarvel_osgrim::categorical::detect_all_categorical_quality;
using tarvel_osgrim::causal::causal_guardrail;
using tarvel_osgrim::causal::CausalConfig;
using tarvel_osgrim::causal::CausalDag;
using tarvel_osgrim::causal::CausalWarning;
using tarvel_osgrim::causal::ConfounderHint;
using tarvel_osgrim::causal::CorrelationFinding;
using tarvel_osgrim::drift::compare;
using tarvel_osgrim::json_emit::Parser;
using tarvel_osgrim::pii::detect_all_pii;
using tarvel_osgrim::report::ColumnBeliefReport;
using tarvel_osgrim::report::OsgrimInputSummary;
using tarvel_osgrim::report::OsgrimReport;
using tarvel_osgrim::report::ValidationFinding;
using tarvel_osgrim::stats::quantile_f64;
using tarvel_osgrim::stats::sort_filter_nan;
using tarvel_osgrim::streaming::ColumnState;
using tarvel_osgrim::streaming::StreamingValidator;
using tarvel_osgrim::temporal::detect_temporal_issues;
using tarvel_osgrim::validation::validate_dataframe;

// The module namespaces hold the names they are known by.
using id_module::fingerprint_compose;
using id_module::FingerprintId;
using json_emit_module::emit_osgrim_report_json;

}  // namespace qualified_names
