/*
 * Binds the lineage core to Python as three classes and one function. LineageBuilder wraps an
 * optional core builder: add_impression, add_idea and audit_note convert all their arguments
 * first, then refuse with ValueError once the state is gone. finish takes the state out and wraps
 * the graph it yields as a LineageGraph. LineageGraph exposes counts, text emitters, two checks
 * and an ancestors query whose parent index is built on first use and kept in the object.
 * AuditEvent wraps one event made by make_audit_event, with one getter per field. Builder methods
 * hold an ExclusiveBorrow of self, while graph and event reads hold a SharedBorrow.
 */
#include "lineage_object.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "binding.h"

namespace tarvel_osgrim::python {

namespace {

using lineage::LineageBuilder;

// Marked noreturn so callers can use the state right after the check; it is raised when the
// builder holds no state, as after finish.
[[noreturn]] void raise_finished() { raise(PyExc_ValueError, "LineageBuilder already finished"); }

// params: None or a dict whose keys and values are all str.
std::map<std::string, std::string> arg_params(PyObject* arg) {
  std::map<std::string, std::string> params;
  // NULL here means no params dict was given, so the map stays empty.
  PyObject* dict = arg_optional_dict(arg, "params");
  if (dict == nullptr) return params;
  for_each_entry(dict, [&](PyObject* key, PyObject* value) {
    // Key and value are both checked as str before either is extracted, so a non-str on either
    // side raises an argument error naming params rather than an extraction error.
    for (PyObject* text : {key, value}) {
      if (!PyUnicode_Check(text)) raise_argument_error("params", cannot_convert(text, "str"));
    }
    // std::map keeps the parameters ordered by key, so {"b": "2", "a": "1"} reaches the
    // transformation record as a then b, whatever the dict's order.
    params[extract_str(key)] = extract_str(value);
  });
  return params;
}

// ---- LineageBuilder ----

// Constructor: LineageBuilder(run_label), run as tp_init.
int builder_init(PyObject* self, PyObject* args, PyObject* kwargs) {
  // guarded_init yields the int status that tp_init must return, where guarded yields an object.
  return guarded_init([&] {
    static constexpr Signature<1> sig{"LineageBuilder", {"run_label"}, 1};
    // One parameter, and it is required; bind_init reads it from the tuple-and-dict calling form
    // that tp_init receives.
    auto [run_label_arg] = bind_init(sig, args, kwargs);
    std::string run_label = arg_str(run_label_arg, "run_label", "");
    // A second __init__ on a live object starts over, unless a call holds it.
    init_state<PyLineageBuilder>(self, LineageBuilder(std::move(run_label)));
  });
}

PyObject* add_impression(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                         PyObject* kwnames) {
  return guarded([&] {
    // Only source is required; kind falls back to "dataset" below, and an omitted n_rows to 0.
    static constexpr Signature<4> sig{
        "LineageBuilder.add_impression", {"source", "kind", "n_rows", "columns"}, 1};
    auto [source_arg, kind_arg, n_rows_arg, columns_arg] = bind(sig, args, nargs, kwnames);
    // The exclusive borrow is taken after binding and before any argument is converted, and it
    // lasts to the end of the lambda body.
    ExclusiveBorrow<PyLineageBuilder> b(self_instance<PyLineageBuilder>(self));
    std::string source = arg_str(source_arg, "source", "");
    std::string kind = arg_str(kind_arg, "kind", "dataset");
    // An omitted n_rows counts as 0; a given one must convert to an unsigned 64-bit integer.
    uint64_t n_rows = n_rows_arg == nullptr ? 0 : arg_u64(n_rows_arg, "n_rows");
    std::vector<std::string> columns = arg_str_list(columns_arg, "columns");

    // An unknown kind is reported even on a finished builder; the other refusals of
    // make_impression come after the finished check.
    if (!b->state && lineage::parse_impression_kind(kind)) raise_finished();
    // make_impression returns either an impression or an error whose text becomes the ValueError
    // message.
    auto impression = lineage::make_impression(std::move(source), kind, n_rows,
                                               std::move(columns));
    if (!impression.ok()) raise(PyExc_ValueError, impression.error());
    // The builder's result, the new impression's fingerprint id, goes back as a Python int for use
    // as a parent in add_idea.
    return new_u64(b->state->add_impression(std::move(impression).value()));
  });
}

PyObject* add_idea(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&] {
    // name, op_id and parents are required; params and seed may be left out.
    static constexpr Signature<5> sig{
        "LineageBuilder.add_idea", {"name", "op_id", "parents", "params", "seed"}, 3};
    auto [name_arg, op_arg, parents_arg, params_arg, seed_arg] = bind(sig, args, nargs, kwnames);
    ExclusiveBorrow<PyLineageBuilder> b(self_instance<PyLineageBuilder>(self));
    std::string name = arg_str(name_arg, "name", "");
    std::string op_id = arg_str(op_arg, "op_id", "");
    std::vector<FingerprintId> parents = arg_u64_list(parents_arg, "parents");
    // The empty braces leave the seed unset; it is filled in only when a seed argument is given.
    lineage::TransformationRecord transformation{std::move(op_id), arg_params(params_arg), {}};
    if (!absent(seed_arg)) transformation.seed = arg_u64(seed_arg, "seed");

    // The finished check comes after every conversion, so a bad argument raises its own error even
    // on a finished builder.
    if (!b->state) raise_finished();
    // There are two separate refusals: make_idea can reject the idea as built, and then the
    // builder's add_idea can reject it, with its error turned into text by lineage::describe.
    auto idea = lineage::make_idea(std::move(name), std::move(transformation), std::move(parents));
    if (!idea.ok()) raise(PyExc_ValueError, idea.error());
    auto added = b->state->add_idea(std::move(idea).value());
    if (!added.ok()) raise(PyExc_ValueError, lineage::describe(added.error()));
    // The new idea's id as an int, usable as a parent of later ideas.
    return new_u64(added.value());
  });
}

PyObject* audit_note(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&] {
    static constexpr Signature<3> sig{
        "LineageBuilder.audit_note", {"kind", "subject_id", "note"}, 3};
    auto [kind_arg, subject_arg, note_arg] = bind(sig, args, nargs, kwnames);
    ExclusiveBorrow<PyLineageBuilder> b(self_instance<PyLineageBuilder>(self));
    std::string kind = arg_str(kind_arg, "kind", "");
    uint64_t subject_id = arg_u64(subject_arg, "subject_id");
    std::string note = arg_str(note_arg, "note", "");
    if (!b->state) raise_finished();
    // The note goes into the builder's state, and the call itself returns None.
    b->state->audit_note(std::move(kind), subject_id, std::move(note));
    return Py_NewRef(Py_None);
  });
}

PyObject* wrap_graph(lineage::LineageGraph graph) {
  // The parents index starts as nullopt and is built by the first ancestors call; the braces give
  // a fresh borrow flag.
  return wrap(PyLineageGraph{std::move(graph), std::nullopt, {}});
}

PyObject* finish(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&] {
    static constexpr Signature<0> sig{"LineageBuilder.finish", {}, 0};
    bind(sig, args, nargs, kwnames);
    ExclusiveBorrow<PyLineageBuilder> b(self_instance<PyLineageBuilder>(self));
    // Finished from here on, whether the rest succeeds or raises.
    std::optional<LineageBuilder> state = std::exchange(b->state, std::nullopt);
    // A second finish finds the optional already empty and raises, rather than building another
    // graph.
    if (!state) raise_finished();
    // The builder is consumed by its rvalue finish, and the resulting graph is moved into a new
    // LineageGraph object.
    return wrap_graph(std::move(*state).finish());
  });
}

// The docstrings open with CPython's text-signature form, so inspect shows each method's Python
// parameters and defaults.
PyMethodDef kBuilderMethods[] = {
    {"add_impression", as_method(add_impression), kFast,
     "add_impression($self, source, kind=\"dataset\", n_rows=0, columns=...)\n--\n\n"
     "Add a leaf impression (a source dataset/table/event).\n"
     "\n"
     "Returns the fingerprint id as `int` (use it as the `parent` for ideas\n"
     "built on top of this impression)."},
    {"add_idea", as_method(add_idea), kFast,
     "add_idea($self, name, op_id, parents, params=None, seed=None)\n--\n\n"
     "Add a derived idea node with a transformation record.\n"
     "\n"
     "`parents` is a list of parent fingerprint ids (returned by previous\n"
     "`add_impression` / `add_idea` calls). `op_id` is the operation\n"
     "identifier (e.g. \"filter\", \"join\", \"select\"); `params` is an optional\n"
     "dict of stable-string parameters used in fingerprinting."},
    {"audit_note", as_method(audit_note), kFast,
     "audit_note($self, kind, subject_id, note)\n--\n\n"},
    {"finish", as_method(finish), kFast, "finish($self)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

// Installs builder_init as tp_init so that LineageBuilder(run_label) runs it; the zero entry ends
// the slot list.
PyType_Slot kBuilderSlots[] = {
    {Py_tp_init, reinterpret_cast<void*>(builder_init)},
    {0, nullptr},
};

// ---- LineageGraph ----

// Runs `read` on the graph behind `self` under a shared borrow.
template <class F>
PyObject* with_graph(PyObject* self, F&& read) {
  // Getters call this directly; graph_method wraps it with argument binding.
  return guarded([&] {
    SharedBorrow<PyLineageGraph> g(self_instance<PyLineageGraph>(self));
    return read(g->graph);
  });
}

// A method of LineageGraph that takes no argument.
template <class F>
PyObject* graph_method(const char* name, PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                       PyObject* kwnames, F&& read) {
  return guarded([&] {
    // This is not static, because the name is a runtime argument, so the signature is built on
    // each call.
    const Signature<0> sig{name, {}, 0};
    bind(sig, args, nargs, kwnames);
    // with_graph runs its own guarded inside this one, and the borrow is taken only after bind has
    // accepted the call.
    return with_graph(self, read);
  });
}

PyObject* ancestors(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&] {
    static constexpr Signature<1> sig{"LineageGraph.ancestors", {"node_id"}, 1};
    auto [node_arg] = bind(sig, args, nargs, kwnames);
    SharedBorrow<PyLineageGraph> g(self_instance<PyLineageGraph>(self));
    const FingerprintId node_id = arg_u64(node_arg, "node_id");
    // The parents index is built from the graph on the first ancestors call and kept in the object
    // for later calls.
    if (!g->parents) g->parents.emplace(g->graph);
    const std::vector<FingerprintId> ids = g->parents->ancestors(node_id);
    // The list is owned by an nb::object until release, so a raise while it is being filled drops
    // it; PyList_SET_ITEM takes over each new int's reference.
    nb::object list = nb::steal(check(PyList_New(static_cast<Py_ssize_t>(ids.size()))));
    for (size_t i = 0; i < ids.size(); ++i) {
      PyList_SET_ITEM(list.ptr(), static_cast<Py_ssize_t>(i), new_u64(ids[i]));
    }
    return list.release().ptr();
  });
}

PyObject* is_acyclic(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return graph_method("LineageGraph.is_acyclic", self, args, nargs, kwnames,
                      [](const lineage::LineageGraph& g) {
                        // Py_NewRef is needed because the callee must return a new reference, and
                        // Py_True and Py_False are shared singletons.
                        return Py_NewRef(lineage::is_acyclic(g) ? Py_True : Py_False);
                      });
}

PyObject* validate_audit_monotonic(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                   PyObject* kwnames) {
  return graph_method("LineageGraph.validate_audit_monotonic", self, args, nargs, kwnames,
                      [](const lineage::LineageGraph& g) {
                        // A returned error means the check failed, and its described text becomes
                        // a ValueError; otherwise the call returns None.
                        if (auto error = lineage::validate_audit_monotonic(g)) {
                          raise(PyExc_ValueError, lineage::describe(*error));
                        }
                        return Py_NewRef(Py_None);
                      });
}

PyObject* emit_text(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return graph_method("LineageGraph.emit_text", self, args, nargs, kwnames,
                      [](const lineage::LineageGraph& g) {
                        return new_str(lineage::emit_lineage_text(g));
                      });
}

PyObject* emit_mermaid(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                       PyObject* kwnames) {
  return graph_method("LineageGraph.emit_mermaid", self, args, nargs, kwnames,
                      [](const lineage::LineageGraph& g) {
                        return new_str(lineage::emit_lineage_mermaid(g));
                      });
}

PyObject* get_root_fingerprint(PyObject* self, void*) {
  return with_graph(self, [](const lineage::LineageGraph& g) { return new_u64(g.root); });
}

PyObject* get_n_nodes(PyObject* self, void*) {
  return with_graph(self, [](const lineage::LineageGraph& g) { return new_u64(g.nodes.size()); });
}

PyObject* get_n_edges(PyObject* self, void*) {
  return with_graph(self, [](const lineage::LineageGraph& g) { return new_u64(g.edges.size()); });
}

PyObject* get_n_audit_events(PyObject* self, void*) {
  return with_graph(self,
                    [](const lineage::LineageGraph& g) { return new_u64(g.audit_events.size()); });
}

PyMethodDef kGraphMethods[] = {
    {"ancestors", as_method(ancestors), kFast,
     "ancestors($self, node_id)\n--\n\n"
     "Reachable ancestor set of `node_id`. Returns a sorted list of u64 ids."},
    {"is_acyclic", as_method(is_acyclic), kFast, "is_acyclic($self)\n--\n\n"},
    {"validate_audit_monotonic", as_method(validate_audit_monotonic), kFast,
     "validate_audit_monotonic($self)\n--\n\n"},
    {"emit_text", as_method(emit_text), kFast, "emit_text($self)\n--\n\n"},
    {"emit_mermaid", as_method(emit_mermaid), kFast, "emit_mermaid($self)\n--\n\n"},
    {nullptr, nullptr, 0, nullptr},
};

PyGetSetDef kGraphGetters[] = {
    {"root_fingerprint", get_root_fingerprint, nullptr, nullptr, nullptr},
    {"n_nodes", get_n_nodes, nullptr, nullptr, nullptr},
    {"n_edges", get_n_edges, nullptr, nullptr, nullptr},
    {"n_audit_events", get_n_audit_events, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// ---- AuditEvent ----

PyObject* to_python(uint64_t v) { return new_u64(v); }
// Together the two overloads let event_field pick the conversion from the field's type: an
// unsigned 64-bit value becomes an int and a string becomes a str.
PyObject* to_python(const std::string& text) { return new_str(text); }

// Getter of one field of the event behind `self`, read under a shared borrow.
template <auto Field>
PyObject* event_field(PyObject* self, void*) {
  return guarded([&] {
    SharedBorrow<PyAuditEvent> e(self_instance<PyAuditEvent>(self));
    // e->event.*Field reads the member named by the template argument, for example
    // &AuditEvent::note for the "note" getter.
    return to_python(e->event.*Field);
  });
}

using lineage::AuditEvent;

// Null setters mean no field can be assigned from Python; the all-null entry ends the table.
PyGetSetDef kEventGetters[] = {
    {"id", event_field<&AuditEvent::id>, nullptr, nullptr, nullptr},
    {"run_label", event_field<&AuditEvent::run_label>, nullptr, nullptr, nullptr},
    {"seq", event_field<&AuditEvent::seq>, nullptr, nullptr, nullptr},
    {"kind", event_field<&AuditEvent::kind>, nullptr, nullptr, nullptr},
    {"subject_id", event_field<&AuditEvent::subject_id>, nullptr, nullptr, nullptr},
    {"note", event_field<&AuditEvent::note>, nullptr, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

nb::object register_lineage_builder_class(nb::handle scope) {
  // A plain nb::class_ with the tp_init slot added, since LineageBuilder is constructed from
  // Python, unlike LineageGraph, whose objects come from finish.
  nb::class_<PyLineageBuilder> cls(scope, "LineageBuilder", "LineageBuilder(run_label)\n--\n\n",
                                   nb::type_slots(kBuilderSlots));
  add_methods(cls, kBuilderMethods);
  return cls;
}

nb::object register_lineage_graph_class(nb::handle scope) {
  return register_class_without_constructor<PyLineageGraph>(scope, "LineageGraph", kGraphMethods,
                                                            kGraphGetters);
}

nb::object register_audit_event_class(nb::handle scope) {
  nb::class_<PyAuditEvent> cls(scope, "AuditEvent");
  refuse_construction(cls, "AuditEvent");
  add_getters(cls, kEventGetters);
  return cls;
}

PyObject* make_audit_event(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  return guarded([&] {
    // All five arguments are required; the event is built by the core apart from any builder, and
    // wrapped with a fresh borrow flag.
    static constexpr Signature<5> sig{
        "make_audit_event", {"run_label", "seq", "kind", "subject_id", "note"}, 5};
    auto [run_label_arg, seq_arg, kind_arg, subject_arg, note_arg] =
        bind(sig, args, nargs, kwnames);
    std::string run_label = arg_str(run_label_arg, "run_label", "");
    uint64_t seq = arg_u64(seq_arg, "seq");
    std::string kind = arg_str(kind_arg, "kind", "");
    uint64_t subject_id = arg_u64(subject_arg, "subject_id");
    std::string note = arg_str(note_arg, "note", "");
    return wrap(PyAuditEvent{lineage::make_audit_event(std::move(run_label), seq, std::move(kind),
                                                       subject_id, std::move(note)),
                             {}});
  });
}

}  // namespace tarvel_osgrim::python
