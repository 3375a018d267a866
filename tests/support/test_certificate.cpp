/*
 * Builds a certificate in memory, signs it with its own new key, and only then opens the output
 * files, so a failed key generation leaves existing files untouched.
 */
#include "test_certificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <stdexcept>

namespace orr::test_support {

void write_self_signed_certificate(const std::filesystem::path& cert_path, const std::filesystem::path& key_path)
{
    EVP_PKEY* key = EVP_EC_gen("P-256");
    if (!key)
        throw std::runtime_error("key generation failed");
    X509* cert = X509_new();
    // The field counts from zero: 2 means X.509 v3, which extensions require.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(
        name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // Copies the name, so the CN entry must already be in it for issuer and subject to match.
    X509_set_issuer_name(cert, name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    for (auto [nid, value] : { std::pair { NID_subject_alt_name, "IP:127.0.0.1" },
             std::pair { NID_basic_constraints, "critical,CA:TRUE" } }) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        // Appends a copy, so ext still has to be freed here.
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
    // The signature covers every field set above; changing one afterwards would invalidate it.
    X509_sign(cert, key, EVP_sha256());

    FILE* cert_file = std::fopen(cert_path.c_str(), "wb");
    FILE* key_file = std::fopen(key_path.c_str(), "wb");
    // Short-circuiting keeps a null FILE from either writer; the null cipher leaves the key
    // unencrypted.
    bool written = cert_file && key_file && PEM_write_X509(cert_file, cert)
        && PEM_write_PrivateKey(key_file, key, nullptr, nullptr, 0, nullptr, nullptr);
    if (cert_file)
        std::fclose(cert_file);
    if (key_file)
        std::fclose(key_file);
    X509_free(cert);
    EVP_PKEY_free(key);
    // Thrown last because the raw handles above have no destructors to release them.
    if (!written)
        throw std::runtime_error("cannot write the test certificate");
}

} // namespace orr::test_support
