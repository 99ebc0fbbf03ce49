// Content fingerprints: the seeded 64-bit hash behind every id of the system.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tarvel_osgrim {

using FingerprintId = uint64_t;

enum class FingerprintDomain : uint8_t {
  Finding = 0,
  Impression = 1,
  Idea = 2,
  Graph = 3,
  Edge = 4,
  Audit = 5,
  Warning = 6,
};

// Seed of a domain.
uint64_t domain_seed(FingerprintDomain domain);

// SplitMix64 output function.
uint64_t splitmix64(uint64_t x);

// Appends the eight bytes of w, least significant first.
void append_u64_le(std::string& out, uint64_t w);

// Seeded hash of a byte string, read as little-endian 64-bit words.
uint64_t hash_bytes(uint64_t seed, std::string_view bytes);

// Hash of label, a zero byte and the parts as little-endian words, under the domain's seed.
FingerprintId fingerprint_compose(FingerprintDomain domain, std::string_view label,
                                  std::span<const uint64_t> parts);

// Sixteen lowercase hex digits.
std::string fingerprint_hex(FingerprintId id);

// `FingerprintId(<decimal>)`.
std::string fingerprint_debug(FingerprintId id);

}  // namespace tarvel_osgrim

// The names of the id module under its own namespace.
namespace tarvel_osgrim::id {
using tarvel_osgrim::FingerprintId;
using tarvel_osgrim::FingerprintDomain;
using tarvel_osgrim::domain_seed;
using tarvel_osgrim::fingerprint_compose;
using tarvel_osgrim::fingerprint_hex;
using tarvel_osgrim::fingerprint_debug;
using tarvel_osgrim::hash_bytes;
}  // namespace tarvel_osgrim::id
