// Lineage node, edge, root and audit fingerprints, the builder and the lineage error texts.
#include <algorithm>
#include <array>
#include <utility>

#include "tarvel/lineage.h"
#include "tarvel/text.h"

namespace tarvel_osgrim::lineage {

namespace {

// A word's position is its ImpressionKind value. parse_impression_kind casts the index to the enum
// and impression_kind_word indexes back with the cast enum, so reordering these words changes
// which kind each word parses to and the word hashed into every impression id.
constexpr std::array<std::string_view, 4> kKindWords = {"dataset", "column", "row", "schema"};

// Hash of an unsigned value as 8 little-endian bytes, under a domain's seed.
uint64_t hash_u64(uint64_t seed, uint64_t value) {
  // Writing the value as fixed 8 bytes lets numbers go through the same hash_bytes as texts under
  // one seed, so a row count or sequence number takes part in a fingerprint the way a string does.
  std::string bytes;
  append_u64_le(bytes, value);
  return hash_bytes(seed, bytes);
}

}  // namespace

// Exact, case-sensitive match against the four words; any other text, an empty one included, gives
// nullopt.
std::optional<ImpressionKind> parse_impression_kind(std::string_view word) {
  for (size_t i = 0; i < kKindWords.size(); ++i) {
    if (word == kKindWords[i]) return static_cast<ImpressionKind>(i);
  }
  return std::nullopt;
}

// Precondition: kind holds one of the four declared values, because its numeric value indexes
// kKindWords directly.
std::string_view impression_kind_word(ImpressionKind kind) {
  return kKindWords[static_cast<size_t>(kind)];
}

// Returns the id already stored in whichever alternative the node holds; no hashing happens here.
FingerprintId node_id(const LineageNode& node) {
  return std::visit([](const auto& n) { return n.id; }, node);
}

// The id depends on parent, child and op together, so two edges between the same pair of nodes
// with different ops get different ids; graph_root hashes these ids rather than the edge fields.
FingerprintId edge_id(const LineageEdge& edge) {
  const std::array<uint64_t, 2> parts = {edge.parent, edge.child};
  return fingerprint_compose(FingerprintDomain::Edge, edge.op, parts);
}

// The texts are hashed under the Audit seed, seq as its 8 bytes, and subject_id is used as it is;
// all five feed the id, so the same note at another seq or in another run gives another id.
AuditEvent make_audit_event(std::string run_label, uint64_t seq, std::string kind,
                            uint64_t subject_id, std::string note) {
  const uint64_t seed = domain_seed(FingerprintDomain::Audit);
  const std::array<uint64_t, 5> parts = {hash_bytes(seed, run_label), hash_u64(seed, seq),
                                         hash_bytes(seed, kind), subject_id,
                                         hash_bytes(seed, note)};
  FingerprintId id = fingerprint_compose(FingerprintDomain::Audit, "audit", parts);
  return AuditEvent{id, std::move(run_label), seq, std::move(kind), subject_id, std::move(note)};
}

std::string describe(const LineageError& error) {
  switch (error.kind) {
    case LineageError::Kind::UnknownParent:
      return "UnknownParent(" + fingerprint_debug(error.id) + ")";
    case LineageError::Kind::CycleIntroduced:
      return "CycleIntroduced { from: " + fingerprint_debug(error.id) +
             ", to: " + fingerprint_debug(error.to) + " }";
    case LineageError::Kind::DuplicateNode:
      return "DuplicateNode(" + fingerprint_debug(error.id) + ")";
  }
  // Reached only when kind holds a value outside the three cases; the description is then empty.
  return "";
}

std::string describe(const AuditMonotonicError& error) {
  // With event_index 4 at seq 2 after prior_index 1 at seq 3, this reads "... event #4 has seq=2
  // but prior event #1 has seq=3"; both indexes are positions in the graph's audit_events.
  return "non-monotonic audit chain in run `" + error.run_label + "`: event #" +
         std::to_string(error.event_index) + " has seq=" + std::to_string(error.seq) +
         " but prior event #" + std::to_string(error.prior_index) +
         " has seq=" + std::to_string(error.prior_seq);
}

Result<OsgrimImpression, std::string> make_impression(std::string source, std::string_view kind,
                                                      uint64_t n_rows,
                                                      std::vector<std::string> columns) {
  // The kind is validated before anything is hashed, so an unknown word returns an error and
  // builds nothing.
  std::optional<ImpressionKind> parsed = parse_impression_kind(kind);
  if (!parsed) {
    return make_err("unknown impression kind `" + std::string(kind) +
                    "`; expected dataset/column/row/schema");
  }
  // The names are joined with 0x1F: one holding it would hash like two names.
  for (const std::string& column : columns) {
    if (column.find('\x1f') != std::string::npos) {
      return make_err("column name " + quote_debug(column) +
                      " must not contain the unit separator U+001F");
    }
  }
  // Sorting before joining makes the schema hash ignore the caller's column order: {"b","a"} and
  // {"a","b"} both join to "a", 0x1F, "b". The stored column list is the sorted one as well.
  std::stable_sort(columns.begin(), columns.end());
  std::string joined;
  for (size_t i = 0; i < columns.size(); ++i) {
    if (i > 0) joined.push_back('\x1f');
    joined += columns[i];
  }

  const uint64_t seed = domain_seed(FingerprintDomain::Impression);
  // The schema hash is kept in the impression as well as being one of the id's parts, and the text
  // listing prints it.
  const uint64_t schema = hash_bytes(seed, joined);
  const std::array<uint64_t, 4> parts = {hash_bytes(seed, source),
                                         hash_bytes(seed, impression_kind_word(*parsed)),
                                         hash_u64(seed, n_rows), schema};
  FingerprintId id = fingerprint_compose(FingerprintDomain::Impression, "impression", parts);
  return OsgrimImpression{std::move(source), *parsed, n_rows, std::move(columns), schema, id};
}

// The id covers the name, the serialized transformation and the sorted parent ids, so the same
// parents in any order yield one id. All texts are checked first, and any failure returns before
// bytes are built.
Result<OsgrimIdea, std::string> make_idea(std::string name, TransformationRecord transformation,
                                          std::vector<FingerprintId> parents) {
  // The op_id ends at a NUL, each param key at "=" and each pair at 0x1E: texts holding their
  // own terminator would let two different transformations share one id.
  if (transformation.op_id.find('\0') != std::string::npos) {
    return make_err("op_id " + quote_debug(transformation.op_id) +
                    " must not contain the NUL character");
  }
  for (const auto& [key, value] : transformation.params) {
    if (key.find_first_of("=\x1e") != std::string::npos) {
      return make_err("params key " + quote_debug(key) +
                      " must not contain \"=\" or the record separator U+001E");
    }
    if (value.find('\x1e') != std::string::npos) {
      return make_err("params value " + quote_debug(value) + " of key " + quote_debug(key) +
                      " must not contain the record separator U+001E");
    }
  }
  // The sorted order is used both in the hashed parts and in the stored idea, so equal ideas
  // compare equal in add_idea whatever order their parents were given in.
  std::stable_sort(parents.begin(), parents.end());

  // Layout: op_id, NUL, then key "=" value 0x1E for each param in the container's iteration order,
  // then the seed's 8 bytes when present. For op "scale" with params {k: "2"} and no seed the
  // bytes are "scale", NUL, "k=2", 0x1E.
  std::string bytes = transformation.op_id;
  bytes.push_back('\0');
  for (const auto& [key, value] : transformation.params) {
    bytes += key;
    bytes.push_back('=');
    bytes += value;
    bytes.push_back('\x1e');
  }
  if (transformation.seed) append_u64_le(bytes, *transformation.seed);

  const uint64_t seed = domain_seed(FingerprintDomain::Idea);
  std::vector<uint64_t> parts;
  parts.reserve(2 + parents.size());
  parts.push_back(hash_bytes(seed, name));
  parts.push_back(hash_bytes(seed, bytes));
  parts.insert(parts.end(), parents.begin(), parents.end());
  FingerprintId id = fingerprint_compose(FingerprintDomain::Idea, "idea", parts);
  return OsgrimIdea{std::move(name), std::move(transformation), std::move(parents), id};
}

// Node ids enter in the map's key order, then edge ids in the order given, so the root changes
// when any node or edge is added, removed or reordered.
FingerprintId graph_root(const std::map<FingerprintId, LineageNode>& nodes,
                         const std::vector<LineageEdge>& edges) {
  std::vector<uint64_t> parts;
  parts.reserve(nodes.size() + edges.size());
  for (const auto& entry : nodes) parts.push_back(entry.first);
  for (const LineageEdge& edge : edges) parts.push_back(edge_id(edge));
  return fingerprint_compose(FingerprintDomain::Graph, "graph", parts);
}

LineageBuilder::LineageBuilder(std::string run_label) : run_label_(std::move(run_label)) {}

// Sequence numbers rise by one per event and are shared by impressions, ideas and notes, which
// keeps one builder's chain strictly increasing for validate_audit_monotonic.
void LineageBuilder::append_event(std::string kind, uint64_t subject_id, std::string note) {
  audit_events_.push_back(
      make_audit_event(run_label_, next_seq_, std::move(kind), subject_id, std::move(note)));
  ++next_seq_;
}

// An impression whose id is already present leaves the stored node in place, returns the same id
// and records no event, so adding it again changes nothing.
FingerprintId LineageBuilder::add_impression(OsgrimImpression impression) {
  const FingerprintId id = impression.id;
  auto [it, inserted] = nodes_.try_emplace(id, std::move(impression));
  if (inserted) append_event("impression", id, "added impression");
  return id;
}

Result<FingerprintId, LineageError> LineageBuilder::add_idea(OsgrimIdea idea) {
  // Every parent must already be a node; the first missing one in sorted order is reported as
  // UnknownParent, with 0 in the second field.
  for (FingerprintId parent : idea.parents) {
    if (!nodes_.contains(parent)) {
      return make_err(LineageError{LineageError::Kind::UnknownParent, parent, 0});
    }
  }
  const FingerprintId id = idea.id;
  if (auto it = nodes_.find(id); it != nodes_.end()) {
    // A seed's 8 bytes can spell a params pair, so two different ideas can share an id;
    // handing back the stored one would silently drop the caller's transformation.
    const auto* stored = std::get_if<OsgrimIdea>(&it->second);
    // A null stored means the id belongs to an impression; an equal idea falls through and returns
    // its id with no new edges or event.
    if (stored == nullptr || *stored != idea) {
      return make_err(LineageError{LineageError::Kind::DuplicateNode, id, 0});
    }
    return id;
  }
  // Edges are added only after every check has passed, so a failed add leaves the builder
  // unchanged; each runs from a parent to the new idea, labelled with the op_id.
  for (FingerprintId parent : idea.parents) {
    edges_.insert(LineageEdge{parent, id, idea.transformation.op_id});
  }
  nodes_.emplace(id, std::move(idea));
  append_event("idea", id, "added idea");
  return id;
}

void LineageBuilder::audit_note(std::string kind, uint64_t subject_id, std::string note) {
  append_event(std::move(kind), subject_id, std::move(note));
}

// Rvalue-qualified: label, nodes and events are moved out, so this is called once on a builder
// that is not used afterwards. The root is computed from the same edge vector stored in the graph.
LineageGraph LineageBuilder::finish() && {
  std::vector<LineageEdge> edges(edges_.begin(), edges_.end());
  const FingerprintId root = graph_root(nodes_, edges);
  return LineageGraph{std::move(run_label_), std::move(nodes_), std::move(edges),
                      std::move(audit_events_), root};
}

}  // namespace tarvel_osgrim::lineage
