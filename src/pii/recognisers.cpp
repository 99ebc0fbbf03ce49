// Shape tests for personal data and secrets. Each walks a value once, without copying it.
#include <array>
#include <cmath>
#include <span>

#include "tarvel/pii.h"
#include "tarvel/stats.h"
#include "tarvel/text_folds.h"

namespace tarvel_osgrim {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_alnum(char c) { return is_digit(c) || is_alpha(c); }

// Local-part characters are ASCII letters, digits and the four marks + - . _; only their set is
// checked, not their position.
bool is_email_local_char(char c) {
  return is_alnum(c) || c == '+' || c == '-' || c == '.' || c == '_';
}

bool is_phone_separator(char c) { return c == ' ' || c == '(' || c == ')' || c == '-' || c == '.'; }

bool is_api_key_char(char c) { return is_alnum(c) || c == '_' || c == '-'; }

}  // namespace

bool looks_like_email(std::string_view value) {
  bool seen_at = false;
  size_t local_len = 0;
  size_t closed_labels = 0;  // domain labels ended by a dot
  size_t label_len = 0;
  bool label_alpha = true;
  for (char c : value) {
    if (!seen_at) {
      if (c == '@') {
        // An empty local part, as in "@x.io", is rejected.
        if (local_len == 0) return false;
        seen_at = true;
      } else if (is_email_local_char(c)) {
        ++local_len;
      } else {
        return false;
      }
    } else if (c == '.') {
      // An empty label is rejected, covering "a@.io", "a@b..io" and a dot right after the at sign.
      if (label_len == 0) return false;
      ++closed_labels;
      label_len = 0;
      // The letters-only flag restarts per label, so only the final label is judged at the end.
      label_alpha = true;
    } else if (is_alnum(c) || c == '-') {
      ++label_len;
      label_alpha = label_alpha && is_alpha(c);
    } else {
      return false;  // a second at sign or any other character
    }
  }
  return seen_at && closed_labels >= 1 && label_len >= 2 && label_alpha;
}

// After trimming, an optional leading plus is followed only by digits and separators, whose
// positions are not checked. "(555) 123-4567" has 10 digits and 4 separators and passes; a plus
// anywhere but first fails, since it is not a separator.
bool looks_like_phone(std::string_view value) {
  const std::string_view t = trim_white_space(value);
  if (t.empty()) return false;
  const bool plus = t.front() == '+';
  size_t digits = 0;
  size_t separators = 0;
  for (size_t i = plus ? 1 : 0; i < t.size(); ++i) {
    const char c = t[i];
    if (is_digit(c)) {
      ++digits;
    } else if (is_phone_separator(c)) {
      ++separators;
    } else {
      return false;
    }
  }
  // With a plus, 8 to 15 digits and at most 5 separators; without one, exactly 10 digits and at
  // most 4.
  if (plus) return digits >= 8 && digits <= 15 && separators <= 5;
  return digits == 10 && separators <= 4;
}

bool looks_like_ssn(std::string_view value) {
  if (value.size() != 11) return false;
  for (size_t i = 0; i < 11; ++i) {
    // The fixed shape is DDD-DD-DDDD, with dashes at indices 3 and 6.
    const bool ok = (i == 3 || i == 6) ? value[i] == '-' : is_digit(value[i]);
    if (!ok) return false;
  }
  return true;
}

namespace {

// Entropy from per-byte counts over n bytes, terms in ascending byte order.
double entropy_from_counts(std::span<const uint64_t> counts, size_t n) {
  // With n zero every count is zero, so no term is added and nothing is divided by zero.
  const double total = static_cast<double>(n);
  KahanSum sum;
  for (uint64_t count : counts) {
    if (count == 0) continue;
    const double p = static_cast<double>(count) / total;
    // Each present byte adds -p·log2(p); for "aabb" both bytes have p = 0.5, giving 0.5 + 0.5 = 1
    // bit.
    sum.add(-p * std::log2(p));
  }
  return sum.sum();
}

}  // namespace

double shannon_entropy_bits(std::string_view value) {
  std::array<uint64_t, 256> counts{};
  // The cast to unsigned char keeps the index in 0..255 for any byte.
  for (char c : value) ++counts[static_cast<unsigned char>(c)];
  return entropy_from_counts(counts, value.size());
}

bool looks_like_api_key(std::string_view value, const PiiConfig& config) {
  // Every accepted character is ASCII, so bytes and characters count alike.
  if (value.size() < config.api_key_min_chars) return false;
  // The character test runs before each count, so every index is an ASCII code below 128.
  std::array<uint64_t, 128> counts{};
  for (char c : value) {
    if (!is_api_key_char(c)) return false;
    ++counts[static_cast<unsigned char>(c)];
  }
  // A value must pass both the minimum length and the minimum entropy per character.
  return entropy_from_counts(counts, value.size()) >= config.api_key_min_entropy_bits;
}

}  // namespace tarvel_osgrim
