// Duplicate rows (E9003) and key-column checks (E9005, E9004).
//
// Rows are grouped by the bytes of their canonical cell encoding. Encoding every row would
// cost a buffer per row, so rows are hashed column by column and equal hashes are confirmed
// cell by cell; only the groups a finding reports are ordered, and they are ordered by
// comparing encodings in place.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string_view>
#include <variant>

#include "tarvel/id.h"
#include "tarvel/stats.h"
#include "tarvel/text.h"
#include "tarvel/validation.h"

namespace tarvel_osgrim {

namespace {

constexpr size_t kNone = std::numeric_limits<size_t>::max();

void append_text_cell(std::string& out, char tag, std::string_view text) {
  out.push_back(tag);
  append_u64_le(out, text.size());
  out.append(text);
}

std::string_view level_text(const CategoricalColumn& c, size_t row) {
  const uint32_t code = c.codes[row];
  return code < c.categories.size() ? std::string_view(c.categories[code]) : std::string_view();
}

std::string_view entry_text(const CategoricalAdaptiveColumn& c, size_t row) {
  return c.dict.entry_text(c.dict.codes.at(row));
}

// Byte order of two little-endian 64-bit fields is the numeric order of their byte-swapped forms.
int compare_le64(uint64_t a, uint64_t b) {
  const uint64_t sa = __builtin_bswap64(a), sb = __builtin_bswap64(b);
  return sa < sb ? -1 : sa > sb ? 1 : 0;
}

int compare_text_cells(std::string_view a, std::string_view b) {
  if (int c = compare_le64(a.size(), b.size())) return c;
  const int c = a.compare(b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// Byte order of the encodings of two cells of one column, without building them.
int compare_cells(const Column& column, size_t a, size_t b) {
  struct Cmp {
    size_t a, b;
    int operator()(const IntColumn& c) const {
      return compare_le64(static_cast<uint64_t>(c.values[a]), static_cast<uint64_t>(c.values[b]));
    }
    int operator()(const FloatColumn& c) const {
      return compare_le64(float_key(c.values[a]), float_key(c.values[b]));
    }
    int operator()(const StrColumn& c) const { return compare_text_cells(c.at(a), c.at(b)); }
    int operator()(const BoolColumn& c) const {
      const bool x = c.values[a] != 0, y = c.values[b] != 0;
      return x == y ? 0 : x ? 1 : -1;
    }
    int operator()(const CategoricalColumn& c) const {
      return compare_text_cells(level_text(c, a), level_text(c, b));
    }
    int operator()(const CategoricalAdaptiveColumn& c) const {
      return compare_text_cells(entry_text(c, a), entry_text(c, b));
    }
    int operator()(const DateTimeColumn& c) const {
      return compare_le64(static_cast<uint64_t>(c.values[a]), static_cast<uint64_t>(c.values[b]));
    }
  };
  return std::visit(Cmp{a, b}, column.data);
}

bool cells_equal(const Column& column, size_t a, size_t b) {
  struct Eq {
    size_t a, b;
    bool operator()(const IntColumn& c) const { return c.values[a] == c.values[b]; }
    bool operator()(const FloatColumn& c) const {
      return float_key(c.values[a]) == float_key(c.values[b]);
    }
    bool operator()(const StrColumn& c) const { return c.at(a) == c.at(b); }
    bool operator()(const BoolColumn& c) const { return (c.values[a] != 0) == (c.values[b] != 0); }
    bool operator()(const CategoricalColumn& c) const {
      return c.codes[a] == c.codes[b] || level_text(c, a) == level_text(c, b);
    }
    bool operator()(const CategoricalAdaptiveColumn& c) const {
      return entry_text(c, a) == entry_text(c, b);
    }
    bool operator()(const DateTimeColumn& c) const { return c.values[a] == c.values[b]; }
  };
  return std::visit(Eq{a, b}, column.data);
}

uint64_t hash_text(std::string_view s) { return std::hash<std::string_view>{}(s); }

// Murmur3's finaliser over the running hash and one cell's hash.
inline uint64_t mix(uint64_t h, uint64_t x) {
  h ^= x;
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 33;
  return h;
}

// Rows still in play: every row, or the listed ones in ascending order.
struct ActiveRows {
  bool all = true;
  size_t n_rows = 0;
  std::vector<size_t> listed;

  size_t size() const { return all ? n_rows : listed.size(); }
  size_t operator[](size_t k) const { return all ? k : listed[k]; }
  template <class F>
  void each(F&& f) const {
    if (all) {
      for (size_t r = 0; r < n_rows; ++r) f(r);
    } else {
      for (size_t r : listed) f(r);
    }
  }
};

// Folds the hash of the column's cell into the running hash of each active row.
void fold_column_hashes(const Column& column, const ActiveRows& rows,
                        std::vector<uint64_t>& hashes) {
  auto fold = [&](auto&& cell_hash) {
    rows.each([&](size_t r) { hashes[r] = mix(hashes[r], cell_hash(r)); });
  };
  struct Fold {
    decltype(fold)& f;
    void operator()(const IntColumn& c) const {
      f([&](size_t r) { return static_cast<uint64_t>(c.values[r]); });
    }
    void operator()(const FloatColumn& c) const {
      f([&](size_t r) { return float_key(c.values[r]); });
    }
    void operator()(const StrColumn& c) const {
      f([&](size_t r) { return hash_text(c.at(r)); });
    }
    void operator()(const BoolColumn& c) const {
      f([&](size_t r) { return uint64_t{c.values[r] != 0}; });
    }
    void operator()(const CategoricalColumn& c) const {
      std::vector<uint64_t> level_hash(c.categories.size());
      for (size_t i = 0; i < level_hash.size(); ++i) level_hash[i] = hash_text(c.categories[i]);
      const uint64_t empty = hash_text({});
      f([&](size_t r) {
        const uint32_t code = c.codes[r];
        return code < level_hash.size() ? level_hash[code] : empty;
      });
    }
    void operator()(const CategoricalAdaptiveColumn& c) const {
      std::vector<uint64_t> entry_hash(c.dict.entries.size());
      for (size_t i = 0; i < entry_hash.size(); ++i)
        entry_hash[i] = hash_text(c.dict.entry_text(i));
      const uint64_t empty = hash_text({});
      f([&](size_t r) {
        const uint64_t code = c.dict.codes.at(r);
        return code < entry_hash.size() ? entry_hash[code] : empty;
      });
    }
    void operator()(const DateTimeColumn& c) const {
      f([&](size_t r) { return static_cast<uint64_t>(c.values[r]); });
    }
  };
  std::visit(Fold{fold}, column.data);
}

// A column to group rows by; a text column with its dictionary is read through the codes,
// which are equal exactly when the texts are.
struct GroupColumn {
  const Column* column;
  const TextDictionary* dict;  // null: read the cells
};

// The grouped columns, the rows that may still repeat and their hashes over every column.
// Rows that left early keep a partial hash; they equal no other row, which `equal` confirms
// cell by cell anyway.
struct HashedRows {
  std::vector<GroupColumn> columns;
  std::vector<uint64_t> hashes;
  ActiveRows active;

  bool equal(size_t a, size_t b) const {
    if (hashes[a] != hashes[b]) return false;
    for (const GroupColumn& c : columns) {
      if (c.dict != nullptr ? c.dict->codes[a] != c.dict->codes[b]
                            : !cells_equal(*c.column, a, b)) {
        return false;
      }
    }
    return true;
  }
};

// Rows with equal cells over the grouped columns.
struct Group {
  size_t first;  // first row
  size_t size;   // rows in the group
};

// Groups the active rows by a hash table that keeps each slot's hash, so probes past other
// keys touch no row data; nullopt once rows look mostly distinct, where sorting the hashes
// costs less than probing a table far larger than the cache.
template <class RowsEqual>
std::optional<std::vector<Group>> group_rows_hashed(const ActiveRows& active,
                                                    const std::vector<uint64_t>& hashes,
                                                    RowsEqual rows_equal) {
  std::vector<Group> groups;
  struct Slot {
    uint64_t hash;
    size_t group;
  };
  size_t mask = 63;
  std::vector<Slot> slots(mask + 1, Slot{0, kNone});
  for (size_t k = 0; k < active.size(); ++k) {
    const size_t r = active[k];
    const uint64_t h = hashes[r];
    size_t i = static_cast<size_t>(h) & mask;
    while (true) {
      Slot& slot = slots[i];
      if (slot.group == kNone) {
        if (groups.size() >= 16384 && 4 * groups.size() > 3 * k) return std::nullopt;
        slot = Slot{h, groups.size()};
        groups.push_back(Group{r, 1});
        break;
      }
      if (slot.hash == h) {
        Group& grp = groups[slot.group];
        if (rows_equal(grp.first, r)) {
          ++grp.size;
          break;
        }
      }
      i = (i + 1) & mask;
    }
    if (2 * groups.size() > mask) {
      const size_t new_mask = 2 * mask + 1;
      std::vector<Slot> grown(new_mask + 1, Slot{0, kNone});
      for (const Slot& old : slots) {
        if (old.group == kNone) continue;
        size_t j = static_cast<size_t>(old.hash) & new_mask;
        while (grown[j].group != kNone) j = (j + 1) & new_mask;
        grown[j] = old;
      }
      slots = std::move(grown);
      mask = new_mask;
    }
  }
  return groups;
}

// Positions 0..m-1 ordered by 32 bits of a key, stably: the key's high half packed with the
// position in one word halves the bytes each radix pass moves. Needs m below 2^32.
template <class KeyOf>
std::vector<uint64_t> positions_by_high_bits(size_t m, KeyOf key_of) {
  std::vector<uint64_t> packed(m);
  for (size_t k = 0; k < m; ++k) packed[k] = (key_of(k) & 0xffffffff00000000ULL) | k;
  radix_sort(packed, [](uint64_t p) { return p >> 32; });
  return packed;
}
inline size_t packed_position(uint64_t p) { return static_cast<size_t>(p & 0xffffffffu); }

// Groups of two or more active rows by a stable sort of the rows on 32 bits of their hash; a
// row alone in its run of equal bits is alone in its group and never recorded, so mostly
// distinct rows cost no group records. Within a run, rows join the group whose cells they
// match.
std::vector<Group> repeated_groups_sorted(const HashedRows& rows) {
  const ActiveRows& active = rows.active;
  const std::vector<uint64_t>& hashes = rows.hashes;
  const size_t m = active.size();
  std::vector<Group> repeated;
  std::vector<Group> run_groups;
  auto walk = [&](const auto& sorted, auto bits_of, auto row_of) {
    for (size_t b = 0; b < m;) {
      size_t e = b + 1;
      while (e < m && bits_of(sorted[e]) == bits_of(sorted[b])) ++e;
      if (e - b > 1) {
        run_groups.clear();
        for (size_t k = b; k < e; ++k) {
          const size_t r = row_of(sorted[k]);
          auto it = std::find_if(run_groups.begin(), run_groups.end(),
                                 [&](const Group& grp) { return rows.equal(grp.first, r); });
          if (it != run_groups.end()) {
            ++it->size;
          } else {
            run_groups.push_back(Group{r, 1});
          }
        }
        for (const Group& grp : run_groups) {
          if (grp.size > 1) repeated.push_back(grp);
        }
      }
      b = e;
    }
  };
  if (m <= UINT32_MAX) {
    const std::vector<uint64_t> packed =
        positions_by_high_bits(m, [&](size_t k) { return hashes[active[k]]; });
    walk(
        packed, [](uint64_t p) { return p >> 32; },
        [&](uint64_t p) { return active[packed_position(p)]; });
  } else {
    struct Keyed {
      uint32_t bits;
      size_t row;
    };
    std::vector<Keyed> keyed(m);
    for (size_t k = 0; k < m; ++k) {
      keyed[k] = Keyed{static_cast<uint32_t>(hashes[active[k]]), active[k]};
    }
    radix_sort(keyed, [](const Keyed& k) { return uint64_t{k.bits}; });
    walk(keyed, [](const Keyed& k) { return k.bits; }, [](const Keyed& k) { return k.row; });
  }
  return repeated;
}

// Drops the active rows whose running hash no other active row shares: such a row differs from
// every other in a column folded so far. While most rows are active, a table counts the hashes
// if few are distinct; otherwise they are sorted, comparing their high 32 bits only, so that
// some rows with distinct hashes stay. Rows that stay may still be distinct: the final
// grouping compares cells.
void keep_shared_hashes(ActiveRows& rows, const std::vector<uint64_t>& hashes) {
  const size_t m = rows.size();
  auto keep_where = [&](auto shared_at) {
    std::vector<size_t> kept;
    for (size_t k = 0; k < m; ++k) {
      if (shared_at(k)) kept.push_back(rows[k]);
    }
    if (kept.size() == m) return;  // nothing left: the list stays as it is
    rows.all = false;
    rows.listed = std::move(kept);
  };
  if (m > hashes.size() / 8) {
    const auto same_hash = [](size_t, size_t) { return true; };
    if (std::optional<std::vector<Group>> groups = group_rows_hashed(rows, hashes, same_hash)) {
      // A group of one is its first row; often there is none and every row stays.
      std::vector<uint8_t> alone;  // by row
      for (const Group& grp : *groups) {
        if (grp.size > 1) continue;
        if (alone.empty()) alone.assign(hashes.size(), 0);
        alone[grp.first] = 1;
      }
      if (!alone.empty()) keep_where([&](size_t k) { return alone[rows[k]] == 0; });
      return;
    }
  }
  if (m > UINT32_MAX) return;
  const std::vector<uint64_t> packed =
      positions_by_high_bits(m, [&](size_t k) { return hashes[rows[k]]; });
  std::vector<uint8_t> shared(m, 0);  // by position among the active rows
  for (size_t b = 0; b < m;) {
    size_t e = b + 1;
    while (e < m && (packed[e] >> 32) == (packed[b] >> 32)) ++e;
    if (e - b > 1) {
      for (size_t k = b; k < e; ++k) shared[packed_position(packed[k])] = 1;
    }
    b = e;
  }
  keep_where([&](size_t k) { return shared[k] != 0; });
}

// Fixed-width cells hash fastest and tell rows apart best (a text column read through its
// dictionary is fixed-width codes); texts read cell by cell cost the most and booleans tell
// little, so they come last.
int reading_cost(const GroupColumn& c) {
  const Column& column = *c.column;
  if (column.get_if<BoolColumn>() != nullptr) return 3;
  if (column.get_if<StrColumn>() != nullptr) return c.dict != nullptr ? 1 : 2;
  if (column.get_if<CategoricalColumn>() != nullptr ||
      column.get_if<CategoricalAdaptiveColumn>() != nullptr) {
    return 1;
  }
  return 0;
}

const std::vector<int64_t>* integer_values(const Column& column) {
  if (const auto* c = column.get_if<IntColumn>()) return &c->values;
  if (const auto* c = column.get_if<DateTimeColumn>()) return &c->values;
  return nullptr;
}

// Keeps, of all rows, those whose value in an integer column another row shares, counting the
// values in a table over their range; false, leaving the rows, when the range is too wide.
bool keep_repeated_integers(ActiveRows& rows, const std::vector<int64_t>& values) {
  const std::optional<DenseRange> range = dense_integer_range(values);
  if (!range) return false;
  std::vector<uint8_t> seen(range->span, 0);  // 2: the value repeats
  for (int64_t v : values) {
    uint8_t& s = seen[static_cast<uint64_t>(v) - range->lo];
    s = static_cast<uint8_t>(s + (s < 2));
  }
  std::vector<size_t> kept;
  for (size_t r = 0; r < values.size(); ++r) {
    if (seen[static_cast<uint64_t>(values[r]) - range->lo] == 2) kept.push_back(r);
  }
  rows.all = false;
  rows.listed = std::move(kept);
  return true;
}

// Hashes the rows over the columns one column at a time, cheapest first; rows that no longer
// share their running hash with any other row leave, so each further column is read only for
// the rows that may still repeat.
HashedRows hash_rows(std::vector<GroupColumn> columns, size_t n_rows) {
  HashedRows rows{std::move(columns), std::vector<uint64_t>(n_rows, 0x243f6a8885a308d3ULL),
                  ActiveRows{true, n_rows, {}}};
  std::vector<const GroupColumn*> order;
  for (const GroupColumn& c : rows.columns) order.push_back(&c);
  std::stable_sort(order.begin(), order.end(), [](const GroupColumn* a, const GroupColumn* b) {
    return reading_cost(*a) < reading_cost(*b);
  });
  // An integer column over a narrow range goes first: a table of its values drops the rows
  // whose value is unique without hashing them (an id column drops every row).
  bool first_filtered = false;
  for (size_t i = 0; i < order.size() && !first_filtered; ++i) {
    const std::vector<int64_t>* values = integer_values(*order[i]->column);
    if (values != nullptr && keep_repeated_integers(rows.active, *values)) {
      std::rotate(order.begin(), order.begin() + static_cast<ptrdiff_t>(i),
                  order.begin() + static_cast<ptrdiff_t>(i) + 1);
      first_filtered = true;
    }
  }
  for (size_t i = 0; i < order.size() && rows.active.size() > 0; ++i) {
    const GroupColumn& c = *order[i];
    if (c.dict != nullptr) {
      const uint32_t* codes = c.dict->codes.data();
      rows.active.each([&](size_t r) { rows.hashes[r] = mix(rows.hashes[r], codes[r]); });
    } else {
      fold_column_hashes(*c.column, rows.active, rows.hashes);
    }
    // After the last column the grouping does this work anyway.
    if (i + 1 == order.size()) break;
    if (i > 0 || !first_filtered) keep_shared_hashes(rows.active, rows.hashes);
  }
  return rows;
}

// Groups of two or more equal rows, in no particular order; each group's first row is its
// smallest.
std::vector<Group> repeated_groups(const HashedRows& rows) {
  const auto equal = [&](size_t a, size_t b) { return rows.equal(a, b); };
  if (std::optional<std::vector<Group>> all = group_rows_hashed(rows.active, rows.hashes, equal)) {
    std::erase_if(*all, [](const Group& g) { return g.size < 2; });
    return std::move(*all);
  }
  return repeated_groups_sorted(rows);
}

// The first `limit` rows of each group, ascending, in one pass over the rows from the
// smallest first row on.
std::vector<std::vector<size_t>> leading_rows(const HashedRows& rows,
                                              const std::vector<Group>& groups, size_t limit) {
  std::vector<std::vector<size_t>> out(groups.size());
  if (groups.empty() || limit == 0) return out;
  // Groups by hash, so a row is compared only with the groups its hash can belong to.
  std::vector<std::pair<uint64_t, size_t>> by_hash;
  size_t from = SIZE_MAX, missing = 0;
  for (size_t i = 0; i < groups.size(); ++i) {
    by_hash.emplace_back(rows.hashes[groups[i].first], i);
    from = std::min(from, groups[i].first);
    missing += std::min(limit, groups[i].size);
  }
  std::sort(by_hash.begin(), by_hash.end());
  for (size_t r = from; r < rows.hashes.size() && missing > 0; ++r) {
    const uint64_t h = rows.hashes[r];
    auto it = std::lower_bound(by_hash.begin(), by_hash.end(), std::make_pair(h, size_t{0}));
    for (; it != by_hash.end() && it->first == h; ++it) {
      std::vector<size_t>& taken = out[it->second];
      if (taken.size() < limit && rows.equal(groups[it->second].first, r)) {
        taken.push_back(r);
        --missing;
        break;
      }
    }
  }
  return out;
}

// Texts of one finding code sit together next to the check that emits it.
ValidationFinding duplicate_rows_finding(uint64_t dup_rows, uint64_t groups, double rate,
                                         std::string sample, size_t n_rows) {
  const Severity sev = rate < 0.05  ? Severity::Notice
                       : rate < 0.2 ? Severity::Warning
                                    : Severity::Error;
  return ValidationFinding::create(
      "E9003", sev,
      std::to_string(dup_rows) + " duplicate rows across " + std::to_string(groups) + " groups",
      std::nullopt, std::nullopt,
      {FindingEvidence::count("duplicate_rows", dup_rows),
       FindingEvidence::ratio("duplicate_rate", rate),
       FindingEvidence::sample("sample_row_indices", std::move(sample))},
      n_rows, {"row equality is byte-canonical; NaN equals NaN under this comparison"},
      {"decide whether duplicates are erroneous re-ingest or legitimate repeated observations",
       "consider df.distinct() or grouping with a primary key"});
}

ValidationFinding key_missing_finding(const std::string& key, size_t n_rows) {
  return ValidationFinding::create(
      "E9005", Severity::Error, "key column `" + key + "` not found in dataframe", key,
      std::nullopt, {}, n_rows, {}, {"verify the column name and re-run"});
}

ValidationFinding duplicate_keys_finding(const std::string& key, uint64_t dup_values,
                                         uint64_t dup_groups, size_t len) {
  return ValidationFinding::create(
      "E9004", Severity::Error,
      "key column `" + key + "` has " + std::to_string(dup_values) + " duplicate values across " +
          std::to_string(dup_groups) + " groups",
      key, std::nullopt,
      {FindingEvidence::count("duplicate_keys", dup_values),
       FindingEvidence::count("duplicate_groups", dup_groups)},
      len, {"key uniqueness assumed; primary-key constraint not enforced by tarvel-data"},
      {"check ingest pipeline; primary keys should be unique"});
}

}  // namespace

void cell_bytes(const Column& column, size_t row, std::string& out) {
  struct Enc {
    size_t r;
    std::string& out;
    void operator()(const IntColumn& c) const {
      out.push_back('i');
      append_u64_le(out, static_cast<uint64_t>(c.values[r]));
    }
    void operator()(const FloatColumn& c) const {
      out.push_back('f');
      append_u64_le(out, float_key(c.values[r]));
    }
    void operator()(const StrColumn& c) const { append_text_cell(out, 's', c.at(r)); }
    void operator()(const BoolColumn& c) const {
      out.push_back('b');
      out.push_back(c.values[r] != 0 ? 1 : 0);
    }
    void operator()(const CategoricalColumn& c) const {
      append_text_cell(out, 'c', level_text(c, r));
    }
    void operator()(const CategoricalAdaptiveColumn& c) const {
      append_text_cell(out, 'c', entry_text(c, r));
    }
    void operator()(const DateTimeColumn& c) const {
      out.push_back('d');
      append_u64_le(out, static_cast<uint64_t>(c.values[r]));
    }
  };
  std::visit(Enc{row, out}, column.data);
}

void check_duplicate_rows(const CheckContext& ctx, std::vector<ValidationFinding>& out) {
  const size_t n_rows = ctx.n_rows;
  if (ctx.columns.empty() || n_rows == 0) return;
  std::vector<GroupColumn> grouped;
  grouped.reserve(ctx.columns.size());
  for (size_t i = 0; i < ctx.columns.size(); ++i) {
    const TextDictionary* dict = ctx.texts != nullptr ? ctx.texts->at(i) : nullptr;
    // A column whose every text is distinct leaves no two rows equal.
    if (dict != nullptr && dict->distinct() == n_rows) return;
    grouped.push_back(GroupColumn{&ctx.columns[i].second, dict});
  }

  const HashedRows rows = hash_rows(std::move(grouped), n_rows);
  std::vector<Group> groups = repeated_groups(rows);
  if (groups.empty()) return;
  uint64_t dup_rows = 0;
  for (const Group& grp : groups) dup_rows += grp.size - 1;

  // Each reported group gives at least one example, so the first k groups in key order
  // hold every example the sample can show.
  const size_t k = ctx.config.max_examples;
  const size_t shown_groups = std::min(k, groups.size());
  auto key_less = [&](const Group& x, const Group& y) {
    for (const auto& [name, column] : ctx.columns) {
      if (int cmp = compare_cells(column, x.first, y.first)) return cmp < 0;
    }
    return false;
  };
  std::partial_sort(groups.begin(), groups.begin() + static_cast<ptrdiff_t>(shown_groups),
                    groups.end(), key_less);
  const uint64_t n_groups = groups.size();
  groups.resize(shown_groups);

  std::string sample;
  size_t written = 0;
  for (const std::vector<size_t>& examples : leading_rows(rows, groups, k)) {
    for (size_t r : examples) {
      if (written == k) break;
      if (written > 0) sample.push_back(',');
      sample += std::to_string(r);
      ++written;
    }
  }

  const double rate = static_cast<double>(dup_rows) / static_cast<double>(n_rows);
  out.push_back(duplicate_rows_finding(dup_rows, n_groups, rate, std::move(sample), n_rows));
}

void check_key_column(const CheckContext& ctx, const std::string& key_column,
                      std::vector<ValidationFinding>& out) {
  size_t at = 0;
  while (at < ctx.columns.size() && ctx.columns[at].first != key_column) ++at;
  if (at == ctx.columns.size()) {
    out.push_back(key_missing_finding(key_column, ctx.n_rows));
    return;
  }
  const Column* key = &ctx.columns[at].second;
  const size_t len = key->n_rows();
  const TextDictionary* dict = ctx.texts != nullptr ? ctx.texts->at(at) : nullptr;
  uint64_t dup_groups = 0, dup_values = 0;
  for (const Group& grp : repeated_groups(hash_rows({GroupColumn{key, dict}}, len))) {
    ++dup_groups;
    dup_values += grp.size - 1;
  }
  if (dup_values == 0) return;
  out.push_back(duplicate_keys_finding(key_column, dup_values, dup_groups, len));
}

}  // namespace tarvel_osgrim
