// dict_to_drift_config and dict_to_belief_model: numeric settings read key by key.
#include "convert_config.h"

#include <cstdint>

#include "binding.h"

namespace tarvel_osgrim::python {
// With a NULL config every read_setting returns at once, so the result is the default
// configuration.
drift::DriftConfig dict_to_drift_config(PyObject* config) {
  drift::DriftConfig c;
  // Table order: the first failing key is the one raised.
  read_setting(config, "mean_shift_warn", c.mean_shift_warn);
  read_setting(config, "mean_shift_error", c.mean_shift_error);
  read_setting(config, "std_shift_warn", c.std_shift_warn);
  read_setting(config, "psi_warn", c.psi_warn);
  read_setting(config, "psi_error", c.psi_error);
  read_setting(config, "ks_d_warn", c.ks_d_warn);
  read_setting(config, "ks_d_error", c.ks_d_error);
  read_setting(config, "category_tvd_warn", c.category_tvd_warn);
  read_setting(config, "category_tvd_error", c.category_tvd_error);
  read_setting(config, "missingness_shift_warn", c.missingness_shift_warn);
  read_setting(config, "small_sample_threshold", c.small_sample_threshold);
  read_setting(config, "n_bins", c.n_bins);
  read_setting(config, "cardinality_explosion_ratio", c.cardinality_explosion_ratio);
  read_setting(config, "entropy_shift_warn", c.entropy_shift_warn);
  read_setting(config, "entropy_min_distinct", c.entropy_min_distinct);
  read_setting(config, "mean_shift_near_zero_threshold", c.mean_shift_near_zero_threshold);
  return c;
}

// Index s of weights is read from keys[s]; for example, weights[2] comes from "warning". An absent
// key keeps that weight's default.
belief::BeliefModel dict_to_belief_model(PyObject* model) {
  belief::BeliefModel m;
  const char* const keys[] = {"info", "notice", "warning", "error"};
  // Each read picks its conversion from the weight's own type, and its error is raised unchanged.
  for (size_t s = 0; s < m.weights.size(); ++s) read_setting(model, keys[s], m.weights[s]);
  return m;
}

}  // namespace tarvel_osgrim::python
