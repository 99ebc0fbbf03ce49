// Lineage graph as a plain text listing and as a Mermaid flowchart.
#include <string>

#include "tarvel/lineage.h"

namespace tarvel_osgrim::lineage {

namespace {

// Mermaid name of a node: "n" and its id in hex.
std::string mermaid_name(FingerprintId id) { return "n" + fingerprint_hex(id); }

}  // namespace

// Quotes become &quot; and CR or LF become a space, so a text stays inside one quoted Mermaid
// label on one line; every other character, < and > included, is copied unchanged.
std::string safe(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '"') {
      out += "&quot;";
    } else if (c == '\n' || c == '\r') {
      // A lone CR also ends a line for many line-based readers.
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Nodes are listed in map key order, edges in the graph's order and audit events in stored order;
// texts are written as stored, without passing through safe.
std::string emit_lineage_text(const LineageGraph& graph) {
  std::string out = "# Osgrim Lineage Graph\n";
  out += "run_label: " + graph.run_label + "\n";
  out += "root: " + fingerprint_hex(graph.root) + "\n";
  out += "nodes:\n";
  for (const auto& [id, node] : graph.nodes) {
    if (const auto* imp = std::get_if<OsgrimImpression>(&node)) {
      out += "  - id=" + fingerprint_hex(id) + " kind=impression source=" + imp->source +
             " schema=" + fingerprint_hex(imp->schema_fingerprint) +
             " n_rows=" + std::to_string(imp->n_rows) + "\n";
    } else {
      // Any node that does not hold an impression is read as an idea; std::get throws
      // bad_variant_access if it holds neither.
      const auto& idea = std::get<OsgrimIdea>(node);
      out += "  - id=" + fingerprint_hex(id) + " kind=idea name=" + idea.name +
             " op=" + idea.transformation.op_id + "\n";
    }
  }
  out += "edges:\n";
  for (const LineageEdge& edge : graph.edges) {
    out += "  - " + fingerprint_hex(edge.parent) + " -> " + fingerprint_hex(edge.child) + " [" +
           edge.op + "]\n";
  }
  out += "audit:\n";
  for (const AuditEvent& event : graph.audit_events) {
    out += "  - seq=" + std::to_string(event.seq) + " kind=" + event.kind +
           " subject=" + fingerprint_hex(event.subject_id) + " note=" + event.note + "\n";
  }
  return out;
}

std::string emit_lineage_mermaid(const LineageGraph& graph) {
  // A Quarto-style mermaid block: the "%%|" line sets the figure caption, and only the run label
  // is escaped there.
  std::string out = "```{mermaid}\n";
  out += "%%| fig-cap: \"Osgrim lineage graph for " + safe(graph.run_label) + ".\"\n";
  out += "flowchart LR\n";
  for (const auto& [id, node] : graph.nodes) {
    const std::string hex = fingerprint_hex(id);
    if (const auto* imp = std::get_if<OsgrimImpression>(&node)) {
      // Impressions draw as cylinders and ideas as stadium shapes, each tagged with its class for
      // the classDef lines below; <br/> breaks a label into lines. Node names come from the hex
      // id, so edges link to them through the same mermaid_name.
      out += "    " + mermaid_name(id) + "[(\"" + safe(imp->source) + "<br/>id=" + hex +
             "<br/>n_rows=" + std::to_string(imp->n_rows) + "\")]:::imp\n";
    } else {
      const auto& idea = std::get<OsgrimIdea>(node);
      out += "    " + mermaid_name(id) + "([\"" + safe(idea.name) +
             "<br/>op=" + safe(idea.transformation.op_id) + "<br/>id=" + hex + "\"]):::idea\n";
    }
  }
  for (const LineageEdge& edge : graph.edges) {
    out += "    " + mermaid_name(edge.parent) + " -->|\"" + safe(edge.op) + "\"| " +
           mermaid_name(edge.child) + "\n";
  }
  // These define the imp and idea classes attached to nodes with ::: above; the colours are plain
  // fill and stroke settings.
  out += "    classDef imp fill:#e8f4fd,stroke:#2196F3,stroke-width:2px\n";
  out += "    classDef idea fill:#fff3e0,stroke:#FF9800,stroke-width:1px\n";
  out += "```\n";
  return out;
}

}  // namespace tarvel_osgrim::lineage
