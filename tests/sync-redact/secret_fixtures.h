// Token-shaped test strings, assembled at run time from fragments so that the repository holds
// no literal that a secret scanner would take for a credential.
#pragma once

#include <string>

namespace redact_test {

// `count` characters cycling through `alphabet`.
inline std::string cycle(const std::string& alphabet, size_t count)
{
    std::string out;
    for (size_t i = 0; i < count; ++i)
        out.push_back(alphabet[i % alphabet.size()]);
    return out;
}

inline std::string mixed(size_t count)
{
    return cycle("aB3cD4eF5gH6", count);
}
inline std::string upper_digits(size_t count)
{
    return cycle("QW3RT4YU5", count);
}
inline std::string letters(size_t count)
{
    return cycle("abcdefghijklmnopqrstuvwxyz", count);
}

inline std::string github_classic()
{
    return std::string("gh") + "p_" + cycle("Zx9Yw8Vu7", 36);
}
inline std::string github_fine_grained()
{
    return std::string("github") + "_pat_" + cycle("Q1w_E2r", 30);
}
inline std::string api_key(const char* kind)
{
    return std::string(kind) + "-" + cycle("Ab_9-x", 24);
}
inline std::string slack_bot()
{
    return std::string("xo") + "xb-" + cycle("123-abc", 18);
}
inline std::string aws_key_id()
{
    return std::string("AK") + "IA" + cycle("Q7W3ZX5P", 16);
}
inline std::string jwt()
{
    return std::string("ey") + "J" + cycle("hbGciOi", 16) + "." + cycle("eyJzdWIi", 20) + "." + cycle("Sfl_KxwRJ", 12);
}
inline std::string pem_begin(const std::string& label = "RSA ")
{
    return "-----BEGIN " + label + "PRIVATE" + " KEY-----";
}
inline std::string pem_end(const std::string& label = "RSA ")
{
    return "-----END " + label + "PRIVATE" + " KEY-----";
}

} // namespace redact_test
