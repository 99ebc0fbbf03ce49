// Lineage of derived datasets: impressions (sources) and ideas (derived results) with content
// fingerprints, the audit trail of how a graph was built, graph queries and rendering.
#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tarvel/id.h"
#include "tarvel/result.h"

namespace tarvel_osgrim::lineage {

// What an impression stands for.
enum class ImpressionKind : uint8_t { Dataset = 0, Column = 1, Row = 2, Schema = 3 };

// The kind named by exactly "dataset", "column", "row" or "schema"; nothing otherwise.
std::optional<ImpressionKind> parse_impression_kind(std::string_view word);
// The word of a kind ("dataset", ...).
std::string_view impression_kind_word(ImpressionKind kind);

// A source that was read.
struct OsgrimImpression {
  std::string source;
  ImpressionKind kind = ImpressionKind::Dataset;
  uint64_t n_rows = 0;
  std::vector<std::string> columns;  // ascending by bytes, duplicates kept
  uint64_t schema_fingerprint = 0;   // hash of the joined column names
  FingerprintId id = 0;
};

// The operation that made an idea from its parents.
struct TransformationRecord {
  std::string op_id;
  std::map<std::string, std::string> params;
  std::optional<uint64_t> seed;

  friend bool operator==(const TransformationRecord&, const TransformationRecord&) = default;
};

// A derived result.
struct OsgrimIdea {
  std::string name;
  TransformationRecord transformation;
  std::vector<FingerprintId> parents;  // ascending, duplicates kept
  FingerprintId id = 0;

  friend bool operator==(const OsgrimIdea&, const OsgrimIdea&) = default;
};

using LineageNode = std::variant<OsgrimImpression, OsgrimIdea>;

// Id of a node of either kind.
FingerprintId node_id(const LineageNode& node);

// A parent-to-child link, labelled with the child's op_id. Ordered by parent, child, op bytes.
struct LineageEdge {
  FingerprintId parent = 0;
  FingerprintId child = 0;
  std::string op;

  friend auto operator<=>(const LineageEdge&, const LineageEdge&) = default;
  friend bool operator==(const LineageEdge&, const LineageEdge&) = default;
};

// Id of an edge: its op text as the label, parent and child as the parts.
FingerprintId edge_id(const LineageEdge& edge);

// One entry of the audit trail.
struct AuditEvent {
  FingerprintId id = 0;
  std::string run_label;
  uint64_t seq = 0;
  std::string kind;
  uint64_t subject_id = 0;
  std::string note;
};

// An audit event with its content id.
AuditEvent make_audit_event(std::string run_label, uint64_t seq, std::string kind,
                            uint64_t subject_id, std::string note);

// Why a node could not be added to a graph.
struct LineageError {
  enum class Kind { UnknownParent, CycleIntroduced, DuplicateNode };
  Kind kind = Kind::UnknownParent;
  FingerprintId id = 0;  // the parent (UnknownParent), the node (DuplicateNode) or `from`
  FingerprintId to = 0;  // CycleIntroduced only: the new idea
};

// Debug form: "UnknownParent(FingerprintId(N))", "CycleIntroduced { from: ..., to: ... }", ...
std::string describe(const LineageError& error);

// The first audit event whose seq does not rise above the previous one of its run label.
struct AuditMonotonicError {
  std::string run_label;
  uint64_t event_index = 0;
  uint64_t seq = 0;
  uint64_t prior_index = 0;
  uint64_t prior_seq = 0;
};

// "non-monotonic audit chain in run `...`: event #i has seq=s but prior event #j has seq=t".
std::string describe(const AuditMonotonicError& error);

// A source as an impression with its id. Fails with a message for a kind outside the four
// (checked first) and for a column name holding 0x1F, which joins the names for hashing.
Result<OsgrimImpression, std::string> make_impression(std::string source, std::string_view kind,
                                                      uint64_t n_rows,
                                                      std::vector<std::string> columns);

// A derived idea with its id; the parents are sorted. Fails with a message for texts that would
// make the transformation bytes ambiguous: a NUL in op_id, "=" or 0x1E in a param key, 0x1E in
// a param value.
Result<OsgrimIdea, std::string> make_idea(std::string name, TransformationRecord transformation,
                                          std::vector<FingerprintId> parents);

// A finished lineage graph: immutable once built.
struct LineageGraph {
  std::string run_label;
  std::map<FingerprintId, LineageNode> nodes;
  std::vector<LineageEdge> edges;  // ascending, each (parent, child, op) once
  std::vector<AuditEvent> audit_events;
  FingerprintId root = 0;
};

// Root of a graph: every node id ascending, then every edge id in edge order, under "graph".
FingerprintId graph_root(const std::map<FingerprintId, LineageNode>& nodes,
                         const std::vector<LineageEdge>& edges);

// Builds a graph node by node, writing an audit event for each node it stores.
class LineageBuilder {
 public:
  explicit LineageBuilder(std::string run_label);

  // Stores the impression unless a node of its id exists; returns the id either way.
  FingerprintId add_impression(OsgrimImpression impression);
  // Stores the idea and one edge per distinct parent unless a node of its id exists; returns
  // the id. Fails, storing nothing, when a parent is not a node (the smallest one is named),
  // or when the node under its id is not this very idea (DuplicateNode).
  Result<FingerprintId, LineageError> add_idea(OsgrimIdea idea);
  // Appends a caller-written audit event.
  void audit_note(std::string kind, uint64_t subject_id, std::string note);
  // The graph with its root fingerprint; the builder is spent.
  LineageGraph finish() &&;

 private:
  void append_event(std::string kind, uint64_t subject_id, std::string note);

  std::string run_label_;
  std::vector<AuditEvent> audit_events_;
  std::map<FingerprintId, LineageNode> nodes_;
  std::set<LineageEdge> edges_;
  uint64_t next_seq_ = 0;
};

// Every id reachable from node_id through parent links, ascending; node_id itself only when
// a cycle leads back to it. Empty for an id without parents (one that is not a node, say).
// Reads the whole graph on every call; ParentIndex answers repeated queries.
std::vector<FingerprintId> ancestors(const LineageGraph& graph, FingerprintId node_id);

// Every id of a graph (nodes and edge ends) at a dense position, with the edges as adjacency
// lists in one flat array (compressed rows), so that walks index vectors instead of hashing.
struct Adjacency {
  std::vector<FingerprintId> ids;  // ascending, unique
  std::vector<size_t> start;       // neighbours of position i: next[start[i] .. start[i + 1])
  std::vector<size_t> next;

  // The position of id, or ids.size() when it is not among the ids.
  size_t find(FingerprintId id) const;
};

// The child-to-parents links of a graph, read once, so that each query costs about what its
// answer costs. A snapshot: later changes to the graph do not show in it.
class ParentIndex {
 public:
  explicit ParentIndex(const LineageGraph& graph);
  // The answer of ancestors(graph, node_id) for the graph the index was built from.
  std::vector<FingerprintId> ancestors(FingerprintId node_id) const;

 private:
  Adjacency parents_;
};

// True when the edges form no cycle (Kahn's algorithm over all nodes).
bool is_acyclic(const LineageGraph& graph);

// The first audit event whose seq is not above the last seq of the same run label, if any.
std::optional<AuditMonotonicError> validate_audit_monotonic(const LineageGraph& graph);

// Plain listing of run label, root, nodes, edges and audit trail; texts unescaped.
std::string emit_lineage_text(const LineageGraph& graph);

// Mermaid flowchart in a fenced block; caller texts pass through `safe`.
std::string emit_lineage_mermaid(const LineageGraph& graph);

// Mermaid label escaping: `"` becomes "&quot;", line feeds and carriage returns a blank, so a
// label stays inside its quotes and on one line.
std::string safe(std::string_view text);

}  // namespace tarvel_osgrim::lineage
