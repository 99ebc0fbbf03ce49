// Queries of a finished lineage graph: ancestors, acyclicity and the audit chain's order.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>
#include <vector>

#include "tarvel/lineage.h"

namespace tarvel_osgrim::lineage {

namespace {

// Adjacency from each edge's `from` end to its `to` end, neighbours in edge order.
Adjacency adjacency(const LineageGraph& graph, bool child_to_parent) {
  Adjacency a;
  a.ids.reserve(graph.nodes.size());
  for (const auto& entry : graph.nodes) a.ids.push_back(entry.first);
  // (from, to) positions of every edge; false when an end is not among the ids.
  std::vector<std::pair<size_t, size_t>> links;
  auto locate_all = [&] {
    links.clear();
    for (const LineageEdge& edge : graph.edges) {
      const size_t parent = a.find(edge.parent), child = a.find(edge.child);
      if (parent == a.ids.size() || child == a.ids.size()) return false;
      links.emplace_back(child_to_parent ? child : parent, child_to_parent ? parent : child);
    }
    return true;
  };
  links.reserve(graph.edges.size());
  if (!locate_all()) {
    // Edge ends are nodes in a graph from a builder; a hand-made one may name others.
    for (const LineageEdge& edge : graph.edges) {
      a.ids.push_back(edge.parent);
      a.ids.push_back(edge.child);
    }
    std::sort(a.ids.begin(), a.ids.end());
    a.ids.erase(std::unique(a.ids.begin(), a.ids.end()), a.ids.end());
    locate_all();
  }

  a.start.assign(a.ids.size() + 1, 0);
  for (const auto& link : links) ++a.start[link.first + 1];
  for (size_t i = 0; i < a.ids.size(); ++i) a.start[i + 1] += a.start[i];
  a.next.resize(links.size());
  std::vector<size_t> fill(a.start.begin(), a.start.end() - 1);
  for (const auto& link : links) a.next[fill[link.first]++] = link.second;
  return a;
}

}  // namespace

size_t Adjacency::find(FingerprintId id) const {
  const auto it = std::lower_bound(ids.begin(), ids.end(), id);
  return it != ids.end() && *it == id ? static_cast<size_t>(it - ids.begin()) : ids.size();
}

std::vector<FingerprintId> ancestors(const LineageGraph& graph, FingerprintId node_id) {
  return ParentIndex(graph).ancestors(node_id);
}

ParentIndex::ParentIndex(const LineageGraph& graph)
    : parents_(adjacency(graph, /*child_to_parent=*/true)) {}

std::vector<FingerprintId> ParentIndex::ancestors(FingerprintId node_id) const {
  const std::vector<FingerprintId>& ids = parents_.ids;
  const size_t at = parents_.find(node_id);
  if (at == ids.size() || parents_.start[at] == parents_.start[at + 1]) return {};

  // One bit per position: clearing these n / 8 bytes is the only step that grows with the
  // graph instead of the answer.
  std::vector<uint64_t> seen((ids.size() + 63) / 64, 0);
  // Every position found, once; it doubles as the list of positions still to expand.
  std::vector<size_t> found;
  auto expand = [&](size_t child) {
    for (size_t k = parents_.start[child]; k < parents_.start[child + 1]; ++k) {
      const size_t parent = parents_.next[k];
      uint64_t& word = seen[parent / 64];
      const uint64_t bit = uint64_t{1} << (parent % 64);
      if ((word & bit) == 0) {
        word |= bit;
        found.push_back(parent);
      }
    }
  };
  expand(at);
  for (size_t i = 0; i < found.size(); ++i) expand(found[i]);

  // Positions ascend with ids. A large answer reads off the bitmap faster than it sorts.
  std::vector<FingerprintId> out;
  out.reserve(found.size());
  if (found.size() > seen.size()) {
    for (size_t w = 0; w < seen.size(); ++w) {
      for (uint64_t bits = seen[w]; bits != 0; bits &= bits - 1) {
        out.push_back(ids[w * 64 + static_cast<size_t>(std::countr_zero(bits))]);
      }
    }
  } else {
    std::sort(found.begin(), found.end());
    for (size_t position : found) out.push_back(ids[position]);
  }
  return out;
}

bool is_acyclic(const LineageGraph& graph) {
  const Adjacency children = adjacency(graph, /*child_to_parent=*/false);
  std::vector<size_t> in_degree(children.ids.size(), 0);
  for (size_t child : children.next) ++in_degree[child];

  std::vector<size_t> ready;
  for (size_t i = 0; i < in_degree.size(); ++i) {
    if (in_degree[i] == 0) ready.push_back(i);
  }
  size_t removed = 0;
  while (!ready.empty()) {
    const size_t at = ready.back();
    ready.pop_back();
    ++removed;
    for (size_t k = children.start[at]; k < children.start[at + 1]; ++k) {
      if (--in_degree[children.next[k]] == 0) ready.push_back(children.next[k]);
    }
  }
  return removed == children.ids.size();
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

}  // namespace tarvel_osgrim::lineage
