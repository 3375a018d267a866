// Byte encodings and digests: Base64 (RFC 4648), SHA-256 and version 4 UUIDs, over OpenSSL.
//
// base64_decode_strict accepts only the canonical form: standard alphabet, "=" padding to a
// multiple of four (at most two, only at the end), zero spare bits, no whitespace or line breaks.
// Sha256 hashes incrementally; a copy (or snapshot()) is an independent digest of the prefix read
// so far, so one pass can yield the digest of several prefixes. Safe from any thread (a Sha256
// object itself is not shared).
#pragma once

#include "core/result.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

namespace orr {

std::string base64_encode(std::string_view bytes);
// Errors: "invalid base64 length {}", "invalid base64 symbol at offset {}",
// "invalid base64 padding", "invalid base64 trailing bits".
Result<std::string> base64_decode_strict(std::string_view text);

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256(std::string_view bytes);
std::string sha256_hex(std::string_view bytes);
// Lower-case hexadecimal of any bytes.
std::string hex_lower(std::string_view bytes);
std::string hex_lower(const Sha256Digest& digest);

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256& other);
    Sha256& operator=(const Sha256& other);
    Sha256(Sha256&& other) noexcept;
    Sha256& operator=(Sha256&& other) noexcept;

    void update(std::string_view bytes);
    // An independent copy of the state: finishing it gives the digest of the bytes so far.
    Sha256 snapshot() const { return *this; }
    // The digest of every byte given; the object starts over afterwards.
    Sha256Digest finish();
    std::string finish_hex();

private:
    evp_md_ctx_st* m_context;
};

// A random version 4 UUID: 36 lower-case characters, 8-4-4-4-12. From OpenSSL's generator, or the
// kernel's when that one cannot be seeded; never fails.
std::string uuid_v4();

} // namespace orr
