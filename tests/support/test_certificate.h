// A self-signed certificate for 127.0.0.1, made at test start for the tests' own HTTPS hosts on
// loopback, so no key or certificate is kept in the repository.
#pragma once

#include <filesystem>

namespace orr::test_support {

// Writes a P-256 key and a certificate valid for an hour either side of now (subject and
// alternative name 127.0.0.1, marked as a CA so it can be its own trust anchor) as PEM files.
// Throws std::runtime_error when a file cannot be written.
void write_self_signed_certificate(const std::filesystem::path& cert_path, const std::filesystem::path& key_path);

} // namespace orr::test_support
