/*
 * Deterministic 64-bit fingerprints. Each domain has a fixed seed, and hash_bytes folds a byte
 * string into a seeded state in 8-byte little-endian words through splitmix64. fingerprint_compose
 * hashes a label plus 64-bit parts under a domain seed. Ids print as 16 hex digits or as decimal
 * debug text.
 */
#include "tarvel/id.h"

namespace tarvel_osgrim {

uint64_t domain_seed(FingerprintDomain domain) {
  switch (domain) {
    case FingerprintDomain::Finding:
      return 0xf1edbeef00010001ULL;
    case FingerprintDomain::Impression:
      return 0x1a1ac0de00020002ULL;
    case FingerprintDomain::Idea:
      return 0xdeadbeef00030003ULL;
    case FingerprintDomain::Graph:
      return 0xc0dec0de00040004ULL;
    case FingerprintDomain::Edge:
      return 0xedededed00050005ULL;
    case FingerprintDomain::Audit:
      return 0xa0a0a0a000060006ULL;
    case FingerprintDomain::Warning:
      return 0xcacacaca00070007ULL;
  }
  // Fallback for values outside the listed enumerators.
  return 0xf1edbeef00010001ULL;
}

uint64_t splitmix64(uint64_t x) {
  uint64_t z = x + 0x9e3779b97f4a7c15ULL;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

namespace {
// Little-endian word from up to 8 bytes, zero-padded at the high end.
uint64_t load_le(const unsigned char* p, size_t n) {
  uint64_t w = 0;
  for (size_t i = 0; i < n; ++i) w |= uint64_t{p[i]} << (8 * i);
  return w;
}
}  // namespace

void append_u64_le(std::string& out, uint64_t w) {
  for (int b = 0; b < 8; ++b) out.push_back(static_cast<char>((w >> (8 * b)) & 0xff));
}

uint64_t hash_bytes(uint64_t seed, std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  // Mixing the length into the starting state keeps apart inputs that differ only by trailing zero
  // bytes, since the tail word is zero-padded. For example, 11 bytes hash as one full word plus a
  // 3-byte tail.
  uint64_t h = splitmix64(seed ^ static_cast<uint64_t>(n));
  size_t i = 0;
  for (; i + 8 <= n; i += 8) h = splitmix64(h ^ load_le(p + i, 8));
  if (i < n) h = splitmix64(h ^ load_le(p + i, n - i));
  return h;
}

FingerprintId fingerprint_compose(FingerprintDomain domain, std::string_view label,
                                  std::span<const uint64_t> parts) {
  std::string buf;
  buf.reserve(label.size() + 1 + 8 * parts.size());
  buf.append(label);
  // The NUL ends the label, so label bytes and part bytes cannot shift into each other.
  buf.push_back('\0');
  for (uint64_t part : parts) append_u64_le(buf, part);
  return hash_bytes(domain_seed(domain), buf);
}

std::string fingerprint_hex(FingerprintId id) {
  static const char* kDigits = "0123456789abcdef";
  std::string s(16, '0');
  // Fills from the last digit backwards, so 255 prints as 00000000000000ff.
  for (int i = 15; i >= 0; --i) {
    s[static_cast<size_t>(i)] = kDigits[id & 0xf];
    id >>= 4;
  }
  return s;
}

std::string fingerprint_debug(FingerprintId id) {
  return "FingerprintId(" + std::to_string(id) + ")";
}

}  // namespace tarvel_osgrim
