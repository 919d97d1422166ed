// The checksum that closes a state blob. It has no key: it finds damage, not forgery.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace mirel {

using Digest = std::array<uint8_t, 16>;

// MD5 (RFC 1321), but with every word of the message, the length and the result big-endian.
Digest ComputeDigest(std::span<const uint8_t> message);

}  // namespace mirel
