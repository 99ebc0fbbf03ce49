// dict_to_drift_config and dict_to_belief_model: numeric settings read key by key.
#include "convert_config.h"

#include <cstdint>

#include "binding.h"

namespace tarvel::python {
namespace {

// Overwrites `field` with the dict's value under `key` when present; a float field takes any
// real number (float, int, __float__), an unsigned one an unsigned 64-bit integer.
void read_field(PyObject* dict, const char* key, double& field) {
  if (nb::object value = dict_lookup(dict, key); value.is_valid()) field = extract_f64(value.ptr());
}
void read_field(PyObject* dict, const char* key, uint64_t& field) {
  if (nb::object value = dict_lookup(dict, key); value.is_valid()) field = extract_u64(value.ptr());
}

}  // namespace

drift::DriftConfig dict_to_drift_config(PyObject* config) {
  drift::DriftConfig c;
  if (config == nullptr) return c;
  // Table order: the first failing key is the one raised.
  read_field(config, "mean_shift_warn", c.mean_shift_warn);
  read_field(config, "mean_shift_error", c.mean_shift_error);
  read_field(config, "std_shift_warn", c.std_shift_warn);
  read_field(config, "psi_warn", c.psi_warn);
  read_field(config, "psi_error", c.psi_error);
  read_field(config, "ks_d_warn", c.ks_d_warn);
  read_field(config, "ks_d_error", c.ks_d_error);
  read_field(config, "category_tvd_warn", c.category_tvd_warn);
  read_field(config, "category_tvd_error", c.category_tvd_error);
  read_field(config, "missingness_shift_warn", c.missingness_shift_warn);
  read_field(config, "small_sample_threshold", c.small_sample_threshold);
  read_field(config, "n_bins", c.n_bins);
  read_field(config, "cardinality_explosion_ratio", c.cardinality_explosion_ratio);
  read_field(config, "entropy_shift_warn", c.entropy_shift_warn);
  read_field(config, "entropy_min_distinct", c.entropy_min_distinct);
  read_field(config, "mean_shift_near_zero_threshold", c.mean_shift_near_zero_threshold);
  return c;
}

belief::BeliefModel dict_to_belief_model(PyObject* model) {
  belief::BeliefModel m;
  if (model == nullptr) return m;
  const char* const keys[] = {"info", "notice", "warning", "error"};
  for (size_t s = 0; s < m.weights.size(); ++s) read_field(model, keys[s], m.weights[s]);
  return m;
}

}  // namespace tarvel::python
