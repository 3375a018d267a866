/*
 * Turns bytes into Base64 and hex text, reads Base64 back, and computes SHA-256 digests and random
 * UUIDs. Decoding reports bad input through Result, while a failed digest call ends the process
 * through crypto_failure, so digest functions have no error to return. One-shot and incremental
 * hashing share the algorithm object from sha256_md. A Sha256 owns one OpenSSL context; a move can
 * leave it null, and update and finish then create a new one before going on.
 */
#include "core/encoding.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cstdio>
#include <cstdlib>
#include <random>

namespace orr {

namespace {

constexpr char base64_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr int base64_symbol_value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Built at compile time, so decoding costs one lookup per symbol. Bytes outside the alphabet, "="
// among them, hold -1.
constexpr std::array<std::int8_t, 256> base64_values = [] {
    std::array<std::int8_t, 256> table {};
    for (int i = 0; i < 256; ++i)
        table[static_cast<std::size_t>(i)] = static_cast<std::int8_t>(base64_symbol_value(static_cast<char>(i)));
    return table;
}();

int base64_value(char c)
{
    // The cast matters where char is signed: a byte from 0x80 up would otherwise be a negative
    // index.
    return base64_values[static_cast<unsigned char>(c)];
}

// The digest calls fail only when memory runs out; there is no sound way on from there.
[[noreturn]] void crypto_failure(const char* what)
{
    std::fprintf(stderr, "crypto failure: %s\n", what);
    std::abort();
}

// The SHA-256 implementation, looked up once: EVP_sha256() makes every init look it up again, which
// costs far more than hashing a short text.
const EVP_MD* sha256_md()
{
    // Initialising a function-local static is thread-safe, so concurrent first callers still fetch
    // once. The fetched object is kept until the process ends and must not be freed by callers.
    static const EVP_MD* const md = [] {
        const EVP_MD* fetched = EVP_MD_fetch(nullptr, "SHA2-256", nullptr);
        return fetched ? fetched : EVP_sha256();
    }();
    return md;
}

} // namespace

std::string base64_encode(std::string_view bytes)
{
    std::string out;
    // Four characters for each group of three bytes, rounded up: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    auto at = [&](std::size_t index) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[index])); };
    for (; i + 3 <= bytes.size(); i += 3) {
        std::uint32_t group = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
        out.push_back(base64_alphabet[(group >> 18) & 63]);
        out.push_back(base64_alphabet[(group >> 12) & 63]);
        out.push_back(base64_alphabet[(group >> 6) & 63]);
        out.push_back(base64_alphabet[group & 63]);
    }
    std::size_t rest = bytes.size() - i;
    // One byte fills two symbols, with the low bits of the second zero: "M" is 0x4D, the group is
    // 0x4D0000, its symbols are 19 and 16, and the result is "TQ==".
    if (rest == 1) {
        std::uint32_t group = at(i) << 16;
        out.push_back(base64_alphabet[(group >> 18) & 63]);
        out.push_back(base64_alphabet[(group >> 12) & 63]);
        out.append("==");
    } else if (rest == 2) {
        std::uint32_t group = at(i) << 16 | at(i + 1) << 8;
        out.push_back(base64_alphabet[(group >> 18) & 63]);
        out.push_back(base64_alphabet[(group >> 12) & 63]);
        out.push_back(base64_alphabet[(group >> 6) & 63]);
        out.push_back('=');
    }
    return out;
}

Result<std::string> base64_decode_strict(std::string_view text)
{
    if (text.size() % 4 != 0)
        return Error("invalid base64 length " + std::to_string(text.size()));
    std::size_t padding = 0;
    while (padding < text.size() && text[text.size() - 1 - padding] == '=')
        ++padding;
    if (padding > 2)
        return Error(std::string("invalid base64 padding"));
    std::size_t symbols = text.size() - padding;

    // Runs only once a group is known to hold a bad symbol, and finds the first one to name it.
    // The fast loop therefore needs just one test per group. An "=" found here stands before the
    // end padding, so it counts as a padding error.
    auto symbol_error = [&](std::size_t from, std::size_t to) -> Error {
        for (std::size_t i = from; i < to; ++i) {
            if (base64_value(text[i]) < 0) {
                if (text[i] == '=')
                    return Error(std::string("invalid base64 padding"));
                return Error("invalid base64 symbol at offset " + std::to_string(i));
            }
        }
        return Error(std::string("invalid base64 padding"));
    };

    // The exact output size, rounded down: 2 symbols are 12 bits and give 1 byte, 3 are 18 bits
    // and give 2. The writes through the raw pointer below rely on it.
    std::string out(symbols * 6 / 8, '\0');
    char* write = out.data();
    std::size_t i = 0;
    for (; i + 4 <= symbols; i += 4) {
        int a = base64_value(text[i]), b = base64_value(text[i + 1]);
        int c = base64_value(text[i + 2]), d = base64_value(text[i + 3]);
        // An invalid symbol is -1, and its sign bit survives the OR, so one comparison covers all
        // four.
        if ((a | b | c | d) < 0)
            return symbol_error(i, i + 4);
        auto group = static_cast<std::uint32_t>(a << 18 | b << 12 | c << 6 | d);
        *write++ = static_cast<char>(group >> 16);
        *write++ = static_cast<char>(group >> 8);
        *write++ = static_cast<char>(group);
    }
    // The last group before the padding holds two or three symbols: one or two bytes, and spare
    // bits that must be zero, or two texts would decode alike.
    std::size_t rest = symbols - i;
    if (rest > 0) {
        // rest is 2 or 3 here, never 1, because the length is a multiple of four and at most two
        // characters are padding. Reading text[i + 1] thus stays among the symbols.
        int a = base64_value(text[i]), b = base64_value(text[i + 1]);
        int c = rest == 3 ? base64_value(text[i + 2]) : 0;
        if ((a | b | c) < 0)
            return symbol_error(i, symbols);
        auto group = static_cast<std::uint32_t>(a << 18 | b << 12 | c << 6);
        *write++ = static_cast<char>(group >> 16);
        if (rest == 3)
            *write++ = static_cast<char>(group >> 8);
        // With two symbols the low 16 bits are spare, with three the low 8. "TQ==" gives 0x4D0000
        // and passes; "TR==" gives 0x4D1000, whose spare part 0x1000 is refused.
        std::uint32_t spare = rest == 3 ? (group & 0xFF) : (group & 0xFFFF);
        if (spare != 0)
            return Error(std::string("invalid base64 trailing bits"));
    }
    return out;
}

std::string hex_lower(std::string_view bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // Going through unsigned char keeps c >> 4 within 0 to 15 for bytes from 0x80 up.
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

std::string hex_lower(const Sha256Digest& digest)
{
    return hex_lower(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

Sha256Digest sha256(std::string_view bytes)
{
    Sha256Digest digest {};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, sha256_md(), nullptr) != 1
        || length != digest.size())
        crypto_failure("SHA-256");
    return digest;
}

std::string sha256_hex(std::string_view bytes)
{
    return hex_lower(sha256(bytes));
}

Sha256::Sha256()
    : m_context(EVP_MD_CTX_new())
{
    if (!m_context || EVP_DigestInit_ex(m_context, sha256_md(), nullptr) != 1)
        crypto_failure("SHA-256 init");
}

Sha256::~Sha256()
{
    EVP_MD_CTX_free(m_context);
}

Sha256::Sha256(const Sha256& other)
    : m_context(EVP_MD_CTX_new())
{
    if (!m_context)
        crypto_failure("SHA-256 copy");
    // A source emptied by a move has no state to copy, so the copy starts as a fresh digest
    // instead.
    if (other.m_context) {
        if (EVP_MD_CTX_copy_ex(m_context, other.m_context) != 1)
            crypto_failure("SHA-256 copy");
    } else if (EVP_DigestInit_ex(m_context, sha256_md(), nullptr) != 1) {
        crypto_failure("SHA-256 init");
    }
}

Sha256& Sha256::operator=(const Sha256& other)
{
    if (this != &other) {
        // The copy is made before anything changes here; after the swap its destructor frees the
        // old context.
        Sha256 copy(other);
        std::swap(m_context, copy.m_context);
    }
    return *this;
}

Sha256::Sha256(Sha256&& other) noexcept
    : m_context(std::exchange(other.m_context, nullptr))
{
}

Sha256& Sha256::operator=(Sha256&& other) noexcept
{
    // The other object takes this one's old context and frees it in its own destructor. After move
    // assignment it may therefore still hold a state, whereas move construction leaves it null.
    std::swap(m_context, other.m_context);
    return *this;
}

void Sha256::update(std::string_view bytes)
{
    if (!m_context)
        *this = Sha256();
    if (EVP_DigestUpdate(m_context, bytes.data(), bytes.size()) != 1)
        crypto_failure("SHA-256 update");
}

Sha256Digest Sha256::finish()
{
    if (!m_context)
        *this = Sha256();
    Sha256Digest digest {};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(m_context, digest.data(), &length) != 1 || length != digest.size())
        crypto_failure("SHA-256 final");
    // A finalised context takes no more data until it is initialised again. To read a digest and
    // keep adding to the same input, finish a snapshot() instead.
    if (EVP_DigestInit_ex(m_context, sha256_md(), nullptr) != 1)
        crypto_failure("SHA-256 init");
    return digest;
}

std::string Sha256::finish_hex()
{
    return hex_lower(finish());
}

std::string uuid_v4()
{
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        // The kernel's generator stands in when OpenSSL's pool cannot be seeded; a UUID is never
        // worth ending the process for.
        std::random_device device;
        for (auto& byte : bytes)
            byte = static_cast<unsigned char>(device());
    }
    // Sets the version to 4 in the high half of byte 6 and the variant to binary 10 in the top two
    // bits of byte 8: 0xFF becomes 0x4F and 0xBF. The other 122 bits stay random.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    std::string hex = hex_lower(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
    return hex.substr(0, 8) + '-' + hex.substr(8, 4) + '-' + hex.substr(12, 4) + '-' + hex.substr(16, 4) + '-'
        + hex.substr(20);
}

} // namespace orr
