/*
 * Names severities, gives each finding a content id and each report a run id, and orders findings
 * canonically. finding_id hashes a finding's code, severity, message, optional column and row
 * range, plus each evidence item serialised into a scratch buffer, and composes those words into
 * one id. OsgrimReport::create sorts the findings, counts them by severity and composes the run id
 * from the input summary and the sorted finding ids, so the same inputs give the same report
 * whatever order the findings arrive in.
 */
#include "tarvel/report.h"

#include <algorithm>
#include <bit>

namespace tarvel_osgrim {

std::string_view severity_name(Severity s) {
  switch (s) {
    case Severity::Info:
      return "info";
    case Severity::Notice:
      return "notice";
    case Severity::Warning:
      return "warning";
    case Severity::Error:
      return "error";
  }
  // Reached only for a value outside the four named ones, which is then named as info.
  return "info";
}

std::optional<Severity> severity_from_name(std::string_view name) {
  if (name == "info") return Severity::Info;
  if (name == "notice") return Severity::Notice;
  if (name == "warning") return Severity::Warning;
  if (name == "error") return Severity::Error;
  return std::nullopt;
}

const std::string& FindingEvidence::label() const {
  return std::visit([](const auto& e) -> const std::string& { return e.label; }, v);
}

std::string_view FindingEvidence::kind_name() const {
  static constexpr std::string_view kNames[] = {"count", "ratio", "range", "metric", "sample"};
  // Indexes by the variant's alternative, so this table and kLetters in serialise_evidence must
  // both follow the alternatives' order.
  return kNames[v.index()];
}

namespace {

uint64_t hash_text(std::string_view s) {
  return hash_bytes(domain_seed(FingerprintDomain::Finding), s);
}

uint64_t bits(double d) { return std::bit_cast<uint64_t>(d); }

// Id letter, label, zero byte, payload.
void serialise_evidence(const FindingEvidence& e, std::string& buf) {
  static constexpr char kLetters[] = {'C', 'R', 'G', 'M', 'S'};
  buf.clear();
  buf.push_back(kLetters[e.v.index()]);
  buf.append(e.label());
  // The zero byte marks where the label ends and the payload starts.
  buf.push_back('\0');
  struct Payload {
    std::string& buf;
    void operator()(const FindingEvidence::Count& c) const { append_u64_le(buf, c.value); }
    // Doubles are hashed by bit pattern, so 0.0 and -0.0 give different ids.
    void operator()(const FindingEvidence::Ratio& r) const { append_u64_le(buf, bits(r.value)); }
    void operator()(const FindingEvidence::Range& r) const {
      append_u64_le(buf, bits(r.min));
      append_u64_le(buf, bits(r.max));
    }
    void operator()(const FindingEvidence::Metric& m) const { append_u64_le(buf, bits(m.value)); }
    void operator()(const FindingEvidence::Sample& s) const { buf.append(s.value); }
  };
  std::visit(Payload{buf}, e.v);
}

}  // namespace

// sample_size, assumptions and suggested next checks are not hashed, so findings that differ only
// in those get the same id.
FingerprintId finding_id(const ValidationFinding& f) {
  std::vector<uint64_t> words;
  words.reserve(3 + f.evidence.size());
  words.push_back(hash_text(f.code));
  words.push_back(splitmix64(static_cast<uint64_t>(f.severity) ^ 0xe1c30f28b5facda3ULL));
  words.push_back(hash_text(f.message));
  if (f.column) words.push_back(hash_text(*f.column));
  if (f.row_range) {
    words.push_back(
        splitmix64(splitmix64(f.row_range->first ^ 0x29603e9503392cf3ULL) ^ f.row_range->second));
  }
  std::string scratch;
  // Evidence is hashed in sequence, so the same items in another order change the id.
  for (const auto& e : f.evidence) {
    serialise_evidence(e, scratch);
    words.push_back(hash_text(scratch));
  }
  return fingerprint_compose(FingerprintDomain::Finding, "finding", words);
}

ValidationFinding ValidationFinding::create(std::string_view code, Severity severity,
                                            std::string message, std::optional<std::string> column,
                                            std::optional<RowRange> row_range,
                                            std::vector<FindingEvidence> evidence,
                                            uint64_t sample_size,
                                            std::vector<std::string> assumptions,
                                            std::vector<std::string> suggested_next_checks) {
  ValidationFinding f;
  f.code = code;
  f.severity = severity;
  f.message = std::move(message);
  f.column = std::move(column);
  f.row_range = row_range;
  f.sample_size = sample_size;
  f.evidence = std::move(evidence);
  f.assumptions = std::move(assumptions);
  f.suggested_next_checks = std::move(suggested_next_checks);
  f.id = finding_id(f);
  return f;
}

bool canonical_less(const ValidationFinding& a, const ValidationFinding& b) {
  if (a.severity != b.severity) return a.severity < b.severity;
  if (a.code != b.code) return a.code < b.code;
  // A finding without a column sorts before one with a column.
  if (a.column.has_value() != b.column.has_value()) return !a.column.has_value();
  if (a.column && *a.column != *b.column) return *a.column < *b.column;
  return a.id < b.id;
}

void sort_canonical(std::vector<ValidationFinding>& findings) {
  // stable_sort keeps findings that compare equal, such as ones with the same id, in their input
  // order.
  std::stable_sort(findings.begin(), findings.end(), canonical_less);
}

OsgrimReport OsgrimReport::create(OsgrimInputSummary input, std::vector<ValidationFinding> findings,
                                  std::map<std::string, ColumnBeliefReport> column_beliefs,
                                  std::vector<std::string> assumptions) {
  OsgrimReport r;
  // Sorting first makes the run id independent of the order in which findings were passed in.
  sort_canonical(findings);
  for (const auto& f : findings) {
    switch (f.severity) {
      case Severity::Info:
        ++r.counts.info;
        break;
      case Severity::Notice:
        ++r.counts.notice;
        break;
      case Severity::Warning:
        ++r.counts.warning;
        break;
      case Severity::Error:
        ++r.counts.error;
        break;
    }
  }
  std::vector<uint64_t> words;
  words.reserve(3 + 2 * input.column_types.size() + findings.size());
  words.push_back(hash_text(input.dataset_label));
  words.push_back(splitmix64(input.n_rows ^ 0x3ecdb59e19ce4cffULL));
  words.push_back(splitmix64(input.n_cols ^ 0x3ecdb59e19ce4cffULL));
  // column_types is a map, so its pairs are hashed in key order.
  for (const auto& [name, kind] : input.column_types) {
    words.push_back(hash_text(name));
    words.push_back(hash_text(kind));
  }
  // column_beliefs and assumptions play no part in the run id.
  for (const auto& f : findings) words.push_back(f.id);
  r.run_id = fingerprint_compose(FingerprintDomain::Finding, "osgrim-run", words);
  r.schema_version = 1;
  r.input = std::move(input);
  r.findings = std::move(findings);
  r.column_beliefs = std::move(column_beliefs);
  r.assumptions = std::move(assumptions);
  return r;
}

}  // namespace tarvel_osgrim
