/*
 * Tests lineage fingerprints, input checks, LineageBuilder, the graph queries and the two
 * renderers. Expected ids are rebuilt from hash_bytes, splitmix64 and fingerprint_compose, which
 * pins the exact bytes and the part order hashed for impressions, ideas and audit events. The
 * helpers impression and idea wrap the factories and record any error text. Builder tests check
 * deduplication, edges, the audit sequence and the root hash. Hand-made graphs reach shapes the
 * builder refuses, such as cycles and dangling edge ends.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tarvel/id.h"
#include "tarvel/lineage.h"

namespace tarvel_osgrim::lineage {
namespace {

// These seeds feed hash_bytes per domain. Recomputed ids match the library's only if they equal
// the seeds it uses.
constexpr uint64_t kImpressionSeed = 0x1a1ac0de00020002ULL;
constexpr uint64_t kIdeaSeed = 0xdeadbeef00030003ULL;
constexpr uint64_t kAuditSeed = 0xa0a0a0a000060006ULL;

// Any error text is recorded as a test failure, and the built value is moved out of the Result.
OsgrimImpression impression(std::string source, std::string_view kind = "dataset",
                            uint64_t n_rows = 0, std::vector<std::string> columns = {}) {
  auto made = make_impression(std::move(source), kind, n_rows, std::move(columns));
  EXPECT_TRUE(made.ok()) << (made.ok() ? "" : made.error());
  return std::move(made).value();
}

// op, params and seed form the transformation. An omitted seed is nullopt, which IdeaIdentity
// shows differs from a seed of 0.
OsgrimIdea idea(std::string name, std::string op, std::vector<FingerprintId> parents,
                std::map<std::string, std::string> params = {},
                std::optional<uint64_t> seed = std::nullopt) {
  auto made = make_idea(std::move(name), {std::move(op), std::move(params), seed},
                        std::move(parents));
  EXPECT_TRUE(made.ok()) << (made.ok() ? "" : made.error());
  return std::move(made).value();
}

// Numbers are hashed as these 8 little-endian bytes, as EightByteHashShortcuts relies on.
std::string le8(uint64_t v) {
  std::string s;
  append_u64_le(s, v);
  return s;
}

TEST(LineageFingerprint, EightByteHashShortcuts) {
  // A hash of 8 bytes is splitmix64(splitmix64(seed ^ 8) ^ word): the first step is a constant.
  for (uint64_t v : {0ULL, 1ULL, 255ULL, ~0ULL}) {
    // 0, 1, 255 and all ones touch the low byte, the high bytes and every bit, so a byte-order
    // slip would show.
    EXPECT_EQ(hash_bytes(kImpressionSeed, le8(v)), splitmix64(0x10f02408cf0a3cf9ULL ^ v)) << v;
    EXPECT_EQ(hash_bytes(kAuditSeed, le8(v)), splitmix64(0xcb99b667d0adc14aULL ^ v)) << v;
  }
}

// Columns are stored sorted with duplicates kept. The schema hash covers the names joined by 0x1F
// with no trailing separator: {"b","a","b"} hashes "a\x1fb\x1fb". The id composes four parts:
// source hash, kind hash, row-count hash and schema hash.
TEST(LineageFingerprint, ImpressionIdIsComposedOfFourHashes) {
  OsgrimImpression imp = impression("s3://bucket/t", "column", 42, {"b", "a", "b"});
  EXPECT_EQ(imp.columns, (std::vector<std::string>{"a", "b", "b"}));
  // The literal is split because "\x1fb" would read as a single hex escape.
  const uint64_t schema = hash_bytes(kImpressionSeed, "a\x1f" "b\x1f" "b");
  EXPECT_EQ(imp.schema_fingerprint, schema);
  const std::vector<uint64_t> parts = {hash_bytes(kImpressionSeed, "s3://bucket/t"),
                                       hash_bytes(kImpressionSeed, "column"),
                                       splitmix64(0x10f02408cf0a3cf9ULL ^ 42), schema};
  EXPECT_EQ(imp.id, fingerprint_compose(FingerprintDomain::Impression, "impression", parts));
}

// Column order does not matter. Kind, row count, an extra duplicate column, or names merged across
// the separator all change the id.
TEST(LineageFingerprint, ImpressionIdentity) {
  const FingerprintId base = impression("src", "dataset", 5, {"x", "y"}).id;
  EXPECT_EQ(impression("src", "dataset", 5, {"y", "x"}).id, base);
  EXPECT_NE(impression("src", "row", 5, {"x", "y"}).id, base);
  EXPECT_NE(impression("src", "dataset", 6, {"x", "y"}).id, base);
  EXPECT_NE(impression("src", "dataset", 5, {"x", "y", "y"}).id, base);
  EXPECT_NE(impression("src", "dataset", 5, {"xy"}).id, base);
}

// Parents are sorted with duplicates kept and enter the parts raw, unhashed. The transformation
// bytes are the op, a NUL, then key=value plus 0x1E per param in key order, then the seed's 8
// bytes: 4 + 1 + 9 + 5 = 19 bytes before the seed.
TEST(LineageFingerprint, IdeaIdIsComposedOfNameTransformationAndParents) {
  OsgrimIdea made = idea("joined", "join", {9, 3, 9}, {{"on", "k"}, {"how", "left"}}, 7);
  EXPECT_EQ(made.parents, (std::vector<FingerprintId>{3, 9, 9}));
  // The explicit length keeps the embedded NUL.
  const std::string bytes = std::string("join\0how=left\x1eon=k\x1e", 19) + le8(7);
  const std::vector<uint64_t> parts = {hash_bytes(kIdeaSeed, "joined"),
                                       hash_bytes(kIdeaSeed, bytes), 3, 9, 9};
  EXPECT_EQ(made.id, fingerprint_compose(FingerprintDomain::Idea, "idea", parts));
}

// Parent and param order are ignored, and empty params equal the default. An absent seed appends
// no bytes, so seed 0 gives a different id.
TEST(LineageFingerprint, IdeaIdentity) {
  const FingerprintId base = idea("n", "filter", {1, 2}, {{"a", "1"}, {"b", "2"}}).id;
  EXPECT_EQ(idea("n", "filter", {2, 1}, {{"b", "2"}, {"a", "1"}}).id, base);
  EXPECT_EQ(idea("n", "op", {}, {}).id, idea("n", "op", {}).id);
  EXPECT_NE(idea("n", "op", {}, {}, 0).id, idea("n", "op", {}).id);
  EXPECT_NE(idea("n", "filter", {1, 2, 2}, {{"a", "1"}, {"b", "2"}}).id, base);
  EXPECT_NE(idea("m", "filter", {1, 2}, {{"a", "1"}, {"b", "2"}}).id, base);
}

TEST(LineageFingerprint, AmbiguousTextsAreRefused) {
  struct Case {
    const char* what;
    Result<OsgrimIdea, std::string> made;
    std::string message;
  };
  Case cases[] = {
      {"key with =", make_idea("n", {"op", {{"a=b", "c"}}, {}}, {}),
       "params key \"a=b\" must not contain \"=\" or the record separator U+001E"},
      {"key with 0x1e", make_idea("n", {"op", {{"a\x1e", "c"}}, {}}, {}),
       "params key \"a\\u{1e}\" must not contain \"=\" or the record separator U+001E"},
      {"value with 0x1e", make_idea("n", {"op", {{"a", "b\x1e" "c"}}, {}}, {}),
       "params value \"b\\u{1e}c\" of key \"a\" must not contain the record separator U+001E"},
      {"op with NUL", make_idea("n", {std::string("f\0x", 3), {}, {}}, {}),
       "op_id \"f\\0x\" must not contain the NUL character"},
  };
  for (const Case& c : cases) {
    ASSERT_FALSE(c.made.ok()) << c.what;
    EXPECT_EQ(c.made.error(), c.message) << c.what;
  }
  // A value may hold "=": the key ends at the first one.
  EXPECT_TRUE(make_idea("n", {"op", {{"a", "b=c"}}, {}}, {}).ok());

  // Only the second column is bad, and the message names exactly that one.
  auto column = make_impression("s", "dataset", 0, {"ok", "a\x1f" "b"});
  ASSERT_FALSE(column.ok());
  EXPECT_EQ(column.error(), "column name \"a\\u{1f}b\" must not contain the unit separator U+001F");
  // The kind is checked before anything else.
  auto kind = make_impression("s", "Dataset", 0, {"a\x1f"});
  ASSERT_FALSE(kind.ok());
  EXPECT_EQ(kind.error(), "unknown impression kind `Dataset`; expected dataset/column/row/schema");
}

// The parts are the run label hash, the seq as an 8-byte hash, the kind hash, the raw subject id
// and the note hash. Changing seq or subject alone changes the id.
TEST(LineageFingerprint, AuditEventId) {
  AuditEvent e = make_audit_event("run", 3, "note", 0xabc, "hello");
  const std::vector<uint64_t> parts = {hash_bytes(kAuditSeed, "run"),
                                       splitmix64(0xcb99b667d0adc14aULL ^ 3),
                                       hash_bytes(kAuditSeed, "note"), 0xabc,
                                       hash_bytes(kAuditSeed, "hello")};
  EXPECT_EQ(e.id, fingerprint_compose(FingerprintDomain::Audit, "audit", parts));
  EXPECT_EQ(e.seq, 3u);
  EXPECT_EQ(e.subject_id, 0xabcu);
  EXPECT_NE(make_audit_event("run", 4, "note", 0xabc, "hello").id, e.id);
  EXPECT_NE(make_audit_event("run", 3, "note", 0xabd, "hello").id, e.id);
}

// Ids print in decimal. The AuditMonotonicError fields are run, event index, its seq, prior index
// and prior seq, as the expected text shows.
TEST(LineageErrors, Texts) {
  EXPECT_EQ(describe(LineageError{LineageError::Kind::UnknownParent, 17, 0}),
            "UnknownParent(FingerprintId(17))");
  EXPECT_EQ(describe(LineageError{LineageError::Kind::CycleIntroduced, 1, ~0ULL}),
            "CycleIntroduced { from: FingerprintId(1), to: FingerprintId(18446744073709551615) }");
  EXPECT_EQ(describe(LineageError{LineageError::Kind::DuplicateNode, 0, 0}),
            "DuplicateNode(FingerprintId(0))");
  EXPECT_EQ(describe(AuditMonotonicError{"r", 2, 5, 1, 5}),
            "non-monotonic audit chain in run `r`: event #2 has seq=5 but prior event #1 has seq=5");
}

// Re-adding an equal impression (columns reordered) or an equal idea (parents reordered) returns
// the stored id. Neither logs an event: four events are two impressions, one idea and the note.
TEST(LineageBuilder, RepeatedAdditionsStoreNothingNew) {
  LineageBuilder b("run");
  const FingerprintId a = b.add_impression(impression("a", "dataset", 1, {"x", "y"}));
  EXPECT_EQ(b.add_impression(impression("a", "dataset", 1, {"y", "x"})), a);
  const FingerprintId c = b.add_impression(impression("c"));
  auto d = b.add_idea(idea("d", "join", {c, a, c}));
  ASSERT_TRUE(d.ok());
  auto again = b.add_idea(idea("d", "join", {a, c, c}));
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again.value(), d.value());
  b.audit_note("review", d.value(), "checked");

  LineageGraph g = std::move(b).finish();
  EXPECT_EQ(g.nodes.size(), 3u);
  // The parent listed twice gives one edge.
  const auto [lo, hi] = std::minmax(a, c);
  EXPECT_EQ(g.edges, (std::vector<LineageEdge>{{lo, d.value(), "join"}, {hi, d.value(), "join"}}));
  // seq starts at 0 and rises by one per event.
  ASSERT_EQ(g.audit_events.size(), 4u);
  const std::vector<std::string> kinds = {"impression", "impression", "idea", "review"};
  for (size_t i = 0; i < g.audit_events.size(); ++i) {
    EXPECT_EQ(g.audit_events[i].seq, i);
    EXPECT_EQ(g.audit_events[i].kind, kinds[i]);
    EXPECT_EQ(g.audit_events[i].run_label, "run");
  }
  EXPECT_EQ(g.audit_events[0].note, "added impression");
  EXPECT_EQ(g.audit_events[2].note, "added idea");
  EXPECT_EQ(g.audit_events[2].subject_id, d.value());

  // The root composes node ids in map order, then one Edge-domain hash per edge tagged with its
  // op, all under the Graph domain.
  std::vector<uint64_t> parts;
  for (const auto& entry : g.nodes) parts.push_back(entry.first);
  for (const LineageEdge& e : g.edges) {
    const std::vector<uint64_t> ends = {e.parent, e.child};
    parts.push_back(fingerprint_compose(FingerprintDomain::Edge, e.op, ends));
  }
  EXPECT_EQ(g.root, fingerprint_compose(FingerprintDomain::Graph, "graph", parts));
  EXPECT_TRUE(is_acyclic(g));
  EXPECT_FALSE(validate_audit_monotonic(g).has_value());
}

// 900 and 7 are both unknown, and the error names 7. The failed add leaves only a's node and its
// one audit event.
TEST(LineageBuilder, UnknownParentNamesTheSmallestMissingAndStoresNothing) {
  LineageBuilder b("run");
  const FingerprintId a = b.add_impression(impression("a"));
  auto bad = b.add_idea(idea("x", "op", {a, 900, 7}));
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(describe(bad.error()), "UnknownParent(FingerprintId(7))");
  LineageGraph g = std::move(b).finish();
  EXPECT_EQ(g.nodes.size(), 1u);
  EXPECT_TRUE(g.edges.empty());
  EXPECT_EQ(g.audit_events.size(), 1u);
}

TEST(LineageBuilder, DifferentIdeaUnderAnExistingIdIsRefused) {
  // The seed's 8 bytes can spell a params pair: {"a": "bcdef"} without seed gives the same
  // transformation bytes as no params with this seed, so both ideas share one id.
  uint64_t seed = 0;
  const std::string pair = "a=bcdef\x1e";
  // Packs the pair's 8 bytes little-endian so that le8(seed) spells them. The unsigned char cast
  // keeps each byte within 0..255 before shifting.
  for (size_t i = 0; i < 8; ++i) seed |= uint64_t{static_cast<unsigned char>(pair[i])} << (8 * i);
  const OsgrimIdea seeded = idea("n", "op", {}, {}, seed);
  const OsgrimIdea with_params = idea("n", "op", {}, {{"a", "bcdef"}});
  ASSERT_EQ(seeded.id, with_params.id);

  // An equal id with different content is DuplicateNode. The stored node keeps the first content,
  // and re-adding it logs nothing new.
  LineageBuilder b("run");
  ASSERT_TRUE(b.add_idea(seeded).ok());
  auto clash = b.add_idea(with_params);
  ASSERT_FALSE(clash.ok());
  EXPECT_EQ(describe(clash.error()),
            "DuplicateNode(FingerprintId(" + std::to_string(seeded.id) + "))");
  // The very same idea again is still a plain re-add.
  auto again = b.add_idea(seeded);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again.value(), seeded.id);
  LineageGraph g = std::move(b).finish();
  EXPECT_EQ(g.audit_events.size(), 1u);
  EXPECT_EQ(std::get<OsgrimIdea>(g.nodes.at(seeded.id)).transformation.seed, seed);
}

// With no nodes, the root is the compose of an empty part list, and ancestors of an absent id are
// empty.
TEST(LineageBuilder, EmptyGraph) {
  LineageGraph g = LineageBuilder("r").finish();
  EXPECT_EQ(g.root, fingerprint_compose(FingerprintDomain::Graph, "graph", {}));
  EXPECT_TRUE(is_acyclic(g));
  EXPECT_TRUE(ancestors(g, 0).empty());
}

// A graph put together by hand, to reach shapes that a builder cannot make.
LineageGraph graph_of(std::vector<FingerprintId> ids, std::vector<LineageEdge> edges) {
  // Nodes are bare impressions with only the id set. Edges are stored unchecked, so cycles and
  // ends outside the node map are possible.
  LineageGraph g;
  for (FingerprintId id : ids) {
    OsgrimImpression imp;
    imp.id = id;
    g.nodes.emplace(id, imp);
  }
  g.edges = std::move(edges);
  return g;
}

// Ancestors come back sorted without duplicates. An id with no parents, or one not in the graph,
// gives an empty list.
TEST(LineageGraph, AncestorsAndCycles) {
  // 1 -> 3, 2 -> 3, 3 -> 4, 5 alone.
  LineageGraph dag = graph_of({1, 2, 3, 4, 5}, {{1, 3, "j"}, {2, 3, "j"}, {3, 4, "f"}});
  EXPECT_EQ(ancestors(dag, 4), (std::vector<FingerprintId>{1, 2, 3}));
  EXPECT_EQ(ancestors(dag, 3), (std::vector<FingerprintId>{1, 2}));
  EXPECT_TRUE(ancestors(dag, 1).empty());
  EXPECT_TRUE(ancestors(dag, 99).empty());
  EXPECT_TRUE(is_acyclic(dag));

  LineageGraph loop = graph_of({1, 2, 3}, {{1, 2, "a"}, {2, 3, "b"}, {3, 2, "c"}});
  EXPECT_FALSE(is_acyclic(loop));
  // The walk comes back to 3 around the 2-3 loop, so 3 lists itself.
  EXPECT_EQ(ancestors(loop, 3), (std::vector<FingerprintId>{1, 2, 3}));
  EXPECT_FALSE(is_acyclic(graph_of({1}, {{1, 1, "self"}})));

  // Edge ends outside the node map still link up.
  LineageGraph loose = graph_of({1, 2}, {{1, 2, "y"}, {42, 2, "x"}, {7, 42, "z"}});
  EXPECT_EQ(ancestors(loose, 2), (std::vector<FingerprintId>{1, 7, 42}));
  // 42 is not a node, yet its parent 7 is still found.
  EXPECT_EQ(ancestors(loose, 42), (std::vector<FingerprintId>{7}));
  EXPECT_TRUE(is_acyclic(loose));
}

TEST(LineageGraph, ParentIndexAnswersRepeatedQueries) {
  // A chain over several bitmap words, its ids out of chain order so that a walk finds them
  // out of id order, plus a second path from the first node to the third.
  std::vector<FingerprintId> chain;
  // 7919 and 1009 are prime and i < 1009, so all 200 ids are distinct and lie in 1..1009. The +1
  // keeps 0 out.
  for (uint64_t i = 0; i < 200; ++i) chain.push_back(i * 7919 % 1009 + 1);
  // The skip edge lets chain[2] be reached twice, yet it must be listed once.
  std::vector<LineageEdge> edges = {{chain[0], chain[2], "skip"}};
  for (size_t i = 0; i + 1 < chain.size(); ++i) edges.push_back({chain[i], chain[i + 1], "next"});
  const LineageGraph g = graph_of(chain, edges);
  const ParentIndex index(g);

  auto before = [&](size_t end) {
    std::vector<FingerprintId> ids(chain.begin(), chain.begin() + static_cast<ptrdiff_t>(end));
    std::sort(ids.begin(), ids.end());
    return ids;
  };
  // Two rounds on one index would expose any marks a query leaves behind.
  for (int round = 0; round < 2; ++round) {
    for (size_t end : {size_t{0}, size_t{1}, size_t{3}, size_t{4}, size_t{5}, size_t{199}}) {
      // chain[end]'s ancestors are exactly chain[0..end), sorted.
      EXPECT_EQ(index.ancestors(chain[end]), before(end)) << "chain[" << end << "]";
      EXPECT_EQ(ancestors(g, chain[end]), before(end)) << "chain[" << end << "]";
    }
    EXPECT_TRUE(index.ancestors(5000).empty());
  }
}

// The free ancestors function reads g.edges at each call, while ParentIndex keeps what it saw when
// built.
TEST(LineageGraph, AncestorsFollowEdgesChangedBetweenCalls) {
  LineageGraph g = graph_of({1, 2, 3}, {{1, 2, "a"}});
  const ParentIndex index(g);
  EXPECT_TRUE(ancestors(g, 3).empty());
  g.edges.push_back({2, 3, "b"});
  EXPECT_EQ(ancestors(g, 3), (std::vector<FingerprintId>{1, 2}));
  // The index keeps the links it was built from.
  EXPECT_TRUE(index.ancestors(3).empty());
  EXPECT_EQ(index.ancestors(2), (std::vector<FingerprintId>{1}));
}

// seq must strictly rise within each run label. Labels are checked apart and gaps are allowed.
// Only the first offender is reported, by its index in audit_events, and equal seqs count as
// offenders.
TEST(LineageGraph, AuditMonotonicity) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, uint64_t>> events;  // (run label, seq)
    std::optional<std::string> error;
  };
  const Case cases[] = {
      {"empty", {}, std::nullopt},
      {"rising with gaps", {{"a", 0}, {"a", 5}, {"a", 6}}, std::nullopt},
      {"labels apart", {{"a", 5}, {"b", 1}, {"a", 6}, {"b", 2}}, std::nullopt},
      {"equal seq", {{"a", 1}, {"b", 0}, {"a", 1}},
       "non-monotonic audit chain in run `a`: event #2 has seq=1 but prior event #0 has seq=1"},
      {"first offender only", {{"a", 3}, {"a", 4}, {"a", 2}, {"a", 0}},
       "non-monotonic audit chain in run `a`: event #2 has seq=2 but prior event #1 has seq=4"},
  };
  for (const Case& c : cases) {
    LineageGraph g;
    for (const auto& [label, seq] : c.events) {
      g.audit_events.push_back(make_audit_event(label, seq, "k", 0, "n"));
    }
    auto err = validate_audit_monotonic(g);
    ASSERT_EQ(err.has_value(), c.error.has_value()) << c.what;
    if (err) EXPECT_EQ(describe(*err), *c.error) << c.what;
  }
}

// An empty graph still prints every header, and the Mermaid block keeps its caption and class
// definitions.
TEST(LineageRender, EmptyGraph) {
  LineageGraph g = LineageBuilder("run").finish();
  const std::string root = fingerprint_hex(g.root);
  EXPECT_EQ(emit_lineage_text(g), "# Osgrim Lineage Graph\nrun_label: run\nroot: " + root +
                                      "\nnodes:\nedges:\naudit:\n");
  EXPECT_EQ(emit_lineage_mermaid(g),
            "```{mermaid}\n"
            "%%| fig-cap: \"Osgrim lineage graph for run.\"\n"
            "flowchart LR\n"
            "    classDef imp fill:#e8f4fd,stroke:#2196F3,stroke-width:2px\n"
            "    classDef idea fill:#fff3e0,stroke:#FF9800,stroke-width:1px\n"
            "```\n");
}

// Plain text is written raw: the quote, LF and CR in source pass through. Ids are 16 lowercase hex
// digits. In Mermaid, nodes are "n" plus the hex id. Labels, the caption and edge text replace
// quotes with &quot; and CR or LF with a space.
TEST(LineageRender, NodesEdgesAndAudit) {
  LineageGraph g;
  g.run_label = "r\"1";
  OsgrimImpression imp;
  imp.id = 255;
  imp.source = "a\"b\nc\rd";
  imp.n_rows = 12;
  imp.schema_fingerprint = 0xabc;
  OsgrimIdea id;
  id.id = 0x1000000000000000ULL;
  id.name = "filtered";
  id.transformation.op_id = "filter|x";
  g.nodes.emplace(imp.id, imp);
  g.nodes.emplace(id.id, id);
  g.edges = {{255, id.id, "filter|x"}};
  g.audit_events = {make_audit_event("r", 0, "impression", 255, "added impression")};
  // The root is set by hand, and both renderers print it as stored.
  g.root = 1;

  EXPECT_EQ(emit_lineage_text(g),
            "# Osgrim Lineage Graph\n"
            "run_label: r\"1\n"
            "root: 0000000000000001\n"
            "nodes:\n"
            "  - id=00000000000000ff kind=impression source=a\"b\nc\rd schema=0000000000000abc "
            "n_rows=12\n"
            "  - id=1000000000000000 kind=idea name=filtered op=filter|x\n"
            "edges:\n"
            "  - 00000000000000ff -> 1000000000000000 [filter|x]\n"
            "audit:\n"
            "  - seq=0 kind=impression subject=00000000000000ff note=added impression\n");
  EXPECT_EQ(emit_lineage_mermaid(g),
            "```{mermaid}\n"
            "%%| fig-cap: \"Osgrim lineage graph for r&quot;1.\"\n"
            "flowchart LR\n"
            "    n00000000000000ff[(\"a&quot;b c d<br/>id=00000000000000ff<br/>n_rows=12\")]:::imp\n"
            "    n1000000000000000([\"filtered<br/>op=filter|x<br/>id=1000000000000000\"]):::idea\n"
            "    n00000000000000ff -->|\"filter|x\"| n1000000000000000\n"
            "    classDef imp fill:#e8f4fd,stroke:#2196F3,stroke-width:2px\n"
            "    classDef idea fill:#fff3e0,stroke:#FF9800,stroke-width:1px\n"
            "```\n");
}

// Each CR or LF becomes one space, so CRLF gives two. Quotes become &quot;, and the other
// characters shown are kept.
TEST(LineageRender, Safe) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"plain <b>|[x]|é", "plain <b>|[x]|é"},
      {"\"q\"", "&quot;q&quot;"},
      {"a\nb\r\nc\rd", "a b  c d"},
      // A CR must not end the label line and let a statement follow.
      {"a\r    click n1 call x()", "a     click n1 call x()"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(safe(in), out) << in;
}

}  // namespace
}  // namespace tarvel_osgrim::lineage
