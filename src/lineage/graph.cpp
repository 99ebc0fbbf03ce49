// Queries of a finished lineage graph: ancestors, acyclicity and the audit chain's order.
#include <set>
#include <unordered_map>

#include "tarvel/lineage.h"

namespace tarvel::lineage {

std::vector<FingerprintId> ancestors(const LineageGraph& graph, FingerprintId node_id) {
  std::unordered_map<FingerprintId, std::vector<FingerprintId>> parents_of;
  for (const LineageEdge& edge : graph.edges) parents_of[edge.child].push_back(edge.parent);

  std::set<FingerprintId> found;
  std::vector<FingerprintId> stack = {node_id};
  while (!stack.empty()) {
    const FingerprintId id = stack.back();
    stack.pop_back();
    auto it = parents_of.find(id);
    if (it == parents_of.end()) continue;
    for (FingerprintId parent : it->second) {
      if (found.insert(parent).second) stack.push_back(parent);
    }
  }
  return {found.begin(), found.end()};
}

bool is_acyclic(const LineageGraph& graph) {
  std::unordered_map<FingerprintId, std::vector<FingerprintId>> children_of;
  std::unordered_map<FingerprintId, size_t> in_degree;
  for (const auto& entry : graph.nodes) in_degree.emplace(entry.first, 0);
  for (const LineageEdge& edge : graph.edges) {
    children_of[edge.parent].push_back(edge.child);
    ++in_degree[edge.child];
  }

  std::vector<FingerprintId> ready;
  for (const auto& entry : graph.nodes) {
    if (in_degree[entry.first] == 0) ready.push_back(entry.first);
  }
  size_t removed = 0;
  while (!ready.empty()) {
    const FingerprintId id = ready.back();
    ready.pop_back();
    ++removed;
    auto it = children_of.find(id);
    if (it == children_of.end()) continue;
    for (FingerprintId child : it->second) {
      if (--in_degree[child] == 0) ready.push_back(child);
    }
  }
  return removed == graph.nodes.size();
}

std::optional<AuditMonotonicError> validate_audit_monotonic(const LineageGraph& graph) {
  struct Last {
    uint64_t seq;
    uint64_t index;
  };
  std::map<std::string_view, Last> last_of;
  for (size_t i = 0; i < graph.audit_events.size(); ++i) {
    const AuditEvent& event = graph.audit_events[i];
    auto [it, inserted] = last_of.try_emplace(event.run_label, Last{event.seq, i});
    if (inserted) continue;
    if (event.seq <= it->second.seq) {
      return AuditMonotonicError{event.run_label, i, event.seq, it->second.index,
                                 it->second.seq};
    }
    it->second = Last{event.seq, i};
  }
  return std::nullopt;
}

}  // namespace tarvel::lineage
