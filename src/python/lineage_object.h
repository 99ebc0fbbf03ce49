// The Python classes "LineageBuilder", "LineageGraph" and "AuditEvent", and make_audit_event.
#pragma once

#include <nanobind/nanobind.h>

#include <optional>

#include "borrow_flag.h"
#include "tarvel/lineage.h"

namespace tarvel_osgrim::python {

// The builder lives in an optional: finish takes it out, leaving the object finished.
struct PyLineageBuilder {
  std::optional<lineage::LineageBuilder> state;
  BorrowFlag borrow;
};

// The graph never changes after finish, so its parent index, built by the first ancestors
// call (a reader, hence mutable), stays true for the object's life.
struct PyLineageGraph {
  lineage::LineageGraph graph;
  mutable std::optional<lineage::ParentIndex> parents;
  BorrowFlag borrow;
};

struct PyAuditEvent {
  lineage::AuditEvent event;
  BorrowFlag borrow;
};

// Create the class type objects under `scope`; the caller adds them to the module.
nanobind::object register_lineage_builder_class(nanobind::handle scope);
nanobind::object register_lineage_graph_class(nanobind::handle scope);
nanobind::object register_audit_event_class(nanobind::handle scope);

// make_audit_event(run_label, seq, kind, subject_id, note): a new "AuditEvent" object.
PyObject* make_audit_event(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);

}  // namespace tarvel_osgrim::python
