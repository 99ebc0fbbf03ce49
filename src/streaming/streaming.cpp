/*
 * Accumulates a stream of data-frame chunks into capped per-column samples and rebuilds one frame
 * from them. The first chunk with columns fixes the column order and each column's kind. Every
 * later chunk must list the same names in the same order with the same kinds, and is checked in
 * full before any state changes. Float, Int and Str columns keep their first sample_cap values
 * across all chunks. Bool columns keep only row and true counts, which rebuild turns back into a
 * column of the same capped length.
 */
#include "tarvel/streaming.h"

#include <algorithm>
#include <set>
#include <string_view>
#include <utility>

#include "tarvel/text.h"

namespace tarvel_osgrim::streaming {

namespace {

constexpr std::string_view kTypeChanged = "column type changed mid-stream";

// ["a", "b"]: a list of names in the quoted debug form.
std::string debug_names(const std::vector<std::string>& names) {
  std::string out = "[";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    append_quote_debug(out, names[i]);
  }
  out += ']';
  return out;
}

// Gives an empty state for the four kinds a stream can hold and nullopt for any other kind;
// fix_schema uses this both to refuse a column and to seed its state.
std::optional<ColumnState> fresh_state(ColumnKind kind) {
  switch (kind) {
    case ColumnKind::Float:
      return ColumnState{ColumnState::Float{}};
    case ColumnKind::Int:
      return ColumnState{ColumnState::Int{}};
    case ColumnKind::Str:
      return ColumnState{ColumnState::Str{}};
    case ColumnKind::Bool:
      return ColumnState{ColumnState::Bool{}};
    default:
      return std::nullopt;
  }
}

// Appends the values of `src` while `dst` holds fewer than `cap`. Capacity grows
// geometrically but never past `cap`, so a column never reserves more than it may keep.
template <class T>
void append_capped(std::vector<T>& dst, const std::vector<T>& src, uint64_t cap) {
  // Example: cap 100, dst holding 60 values with capacity 64, and src holding 50 give room 40 and
  // take 40, so needed is 100. Doubling gives 128, clipped to 100, so the column reserves exactly
  // its cap.
  if (dst.size() >= cap) return;
  const uint64_t room = cap - dst.size();
  const size_t take = static_cast<size_t>(std::min<uint64_t>(room, src.size()));
  if (take == 0) return;
  const size_t needed = dst.size() + take;
  if (needed > dst.capacity()) {
    uint64_t grown = std::max<uint64_t>(needed, uint64_t{dst.capacity()} * 2);
    dst.reserve(static_cast<size_t>(std::min<uint64_t>(grown, cap)));
  }
  dst.insert(dst.end(), src.begin(), src.begin() + static_cast<std::ptrdiff_t>(take));
}

// The same bound for texts: rows beyond `cap` are dropped and the row offsets never reserve
// past it.
void append_capped(StrColumn& dst, const StrColumn& src, uint64_t cap) {
  if (dst.size() >= cap) return;
  const size_t take = static_cast<size_t>(std::min<uint64_t>(cap - dst.size(), src.size()));
  if (take == 0) return;
  const size_t needed = dst.size() + take;
  if (needed > dst.row_capacity()) {
    uint64_t grown = std::max<uint64_t>(needed, uint64_t{dst.row_capacity()} * 2);
    // This reserve is passed the growth target less the rows already held, where the vector
    // version passes the total.
    dst.reserve(static_cast<size_t>(std::min<uint64_t>(grown, cap)) - dst.size());
  }
  dst.append_rows(src, take);
}

// Each get_if is dereferenced unchecked because ingest has already matched the column's kind to
// the state's. A Bool state keeps no values, only rows seen and how many were nonzero, with no
// cap.
void fold(ColumnState& state, const Column& column, uint64_t cap) {
  if (auto* s = std::get_if<ColumnState::Float>(&state.v)) {
    append_capped(s->samples, column.get_if<FloatColumn>()->values, cap);
  } else if (auto* s = std::get_if<ColumnState::Int>(&state.v)) {
    append_capped(s->samples, column.get_if<IntColumn>()->values, cap);
  } else if (auto* s = std::get_if<ColumnState::Str>(&state.v)) {
    append_capped(s->samples, *column.get_if<StrColumn>(), cap);
  } else if (auto* s = std::get_if<ColumnState::Bool>(&state.v)) {
    const auto& values = column.get_if<BoolColumn>()->values;
    s->rows += values.size();
    s->trues += static_cast<uint64_t>(
        std::count_if(values.begin(), values.end(), [](uint8_t b) { return b != 0; }));
  }
}

Result<Done, std::string> fix_schema(StreamingValidator& sv, const DataFrame& chunk) {
  // Check everything first so a refused first chunk leaves the schema open.
  std::set<std::string_view> seen;
  for (const auto& [name, column] : chunk.columns()) {
    // Duplicates are refused because states is keyed by name, so two such columns would share one
    // state.
    if (!seen.insert(name).second) {
      return make_err("column `" + name + "` appears more than once");
    }
    if (!fresh_state(column.kind())) {
      return make_err("column `" + name + "`: kind " + std::string(column.kind_name()) +
                      " cannot be streamed");
    }
  }
  for (const auto& [name, column] : chunk.columns()) {
    sv.schema.push_back(name);
    sv.states.insert_or_assign(name, *fresh_state(column.kind()));
  }
  return Done{};
}

}  // namespace

// Maps the variant's alternative index back to a kind, so it relies on the alternatives being
// declared in the order Float, Int, Str, Bool; any index past 2 reads as Bool.
ColumnKind ColumnState::kind() const {
  switch (v.index()) {
    case 0:
      return ColumnKind::Float;
    case 1:
      return ColumnKind::Int;
    case 2:
      return ColumnKind::Str;
    default:
      return ColumnKind::Bool;
  }
}

StreamingValidator::StreamingValidator(std::string label, uint64_t sample_cap,
                                       uint64_t distinct_cap)
    : label(std::move(label)), sample_cap(sample_cap), distinct_cap(distinct_cap) {}

Result<Done, std::string> StreamingValidator::ingest(const DataFrame& chunk) {
  const auto& columns = chunk.columns();
  if (schema.empty()) {
    // A chunk without columns fixes nothing and leaves the schema open.
    if (columns.empty()) return Done{};
    auto fixed = fix_schema(*this, chunk);
    if (!fixed.ok()) return fixed;
  } else {
    // Names are compared position by position, so the same columns in another order count as a
    // mismatch.
    bool same = columns.size() == schema.size();
    for (size_t i = 0; same && i < columns.size(); ++i) same = columns[i].first == schema[i];
    if (!same) {
      std::vector<std::string> got;
      got.reserve(columns.size());
      for (const auto& named : columns) got.push_back(named.first);
      return make_err("column schema mismatch. expected " + debug_names(schema) + ", got " +
                      debug_names(got));
    }
  }

  // Every column is checked before any is folded, so a refused chunk changes nothing.
  std::vector<ColumnState*> targets;
  targets.reserve(columns.size());
  for (const auto& [name, column] : columns) {
    auto it = states.find(name);
    if (it == states.end()) {
      return make_err("internal error: state for column `" + name + "` missing");
    }
    // A kind that differs from the one fixed by the first chunk refuses the whole chunk before any
    // state is touched.
    if (it->second.kind() != column.kind()) return make_err(std::string(kTypeChanged));
    targets.push_back(&it->second);
  }
  for (size_t i = 0; i < columns.size(); ++i) fold(*targets[i], columns[i].second, sample_cap);
  return Done{};
}

// Scales the true count to the kept rows, rounding half up, using a 128-bit product so trues times
// kept cannot overflow. Example: trues 5, rows 10, kept 3 give product 15, quotient 1, remainder
// 5; 2*5 >= 10, so the result is 2. With rows 0 it returns 0, and when nothing was cut it returns
// trues unchanged.
uint64_t scaled_trues(uint64_t trues, uint64_t rows, uint64_t kept) {
  if (rows == 0) return 0;
  if (kept >= rows) return trues;
  const unsigned __int128 product = static_cast<unsigned __int128>(trues) * kept;
  const uint64_t quotient = static_cast<uint64_t>(product / rows);
  const uint64_t remainder = static_cast<uint64_t>(product % rows);
  // remainder < rows, so doubling it cannot overflow 128 bits.
  return 2 * static_cast<unsigned __int128>(remainder) >= rows ? quotient + 1 : quotient;
}

// Callable only on an rvalue, because the sample vectors are moved out of the states. Columns come
// out in schema order, and a failure from DataFrame::from_columns is returned with its debug text.
Result<DataFrame, std::string> StreamingValidator::rebuild() && {
  std::vector<NamedColumn> columns;
  columns.reserve(schema.size());
  for (const auto& name : schema) {
    auto it = states.find(name);
    if (it == states.end()) return make_err("column `" + name + "` missing in final state");
    ColumnState& state = it->second;
    Column column;
    if (auto* s = std::get_if<ColumnState::Float>(&state.v)) {
      column.data = FloatColumn{std::move(s->samples)};
    } else if (auto* s = std::get_if<ColumnState::Int>(&state.v)) {
      column.data = IntColumn{std::move(s->samples)};
    } else if (auto* s = std::get_if<ColumnState::Str>(&state.v)) {
      column.data = StrColumn{std::move(s->samples)};
    } else {
      // A Bool column keeps as many rows as the sampled columns beside it, trues first, with
      // the stream's share of trues; up to the cap that is every ingested row exactly.
      const auto& b = std::get<ColumnState::Bool>(state.v);
      const uint64_t kept = std::min(b.rows, sample_cap);
      // trues is clamped to rows before scaling, so the fill below never writes past kept.
      const uint64_t trues = scaled_trues(std::min(b.trues, b.rows), b.rows, kept);
      std::vector<uint8_t> values(static_cast<size_t>(kept), 0);
      std::fill_n(values.begin(), static_cast<size_t>(trues), uint8_t{1});
      column.data = BoolColumn{std::move(values)};
    }
    columns.emplace_back(name, std::move(column));
  }
  auto frame = DataFrame::from_columns(std::move(columns));
  if (!frame.ok()) return make_err("rebuild df: " + frame.error().debug());
  return std::move(frame).value();
}

ValidateOptions StreamingValidator::report_options(std::optional<ValidateOptions> converted) const {
  // Options converted by the caller take precedence over the validator's own; either way, an empty
  // dataset label is filled with the validator's label.
  ValidateOptions options = converted ? std::move(*converted) : ValidateOptions(label);
  if (options.dataset_label.empty()) options.dataset_label = label;
  return options;
}

}  // namespace tarvel_osgrim::streaming
