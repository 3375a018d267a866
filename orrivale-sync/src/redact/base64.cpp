/*
 * Checks and decodes strict Base64 through a lookup table built at compile time. The length
 * function works from the text's size and its last two characters alone, while the decoder
 * validates each group of four and hands the bytes on in blocks from a fixed stack buffer.
 */
#include "orrivale-sync/src/redact/base64.h"

#include <array>

namespace orrivale_sync::redact {

namespace {

constexpr std::array<int8_t, 256> make_table() {
    // Zero is the value of 'A', so unused entries need -1 to be told apart from it.
    std::array<int8_t, 256> t{};
    for (auto& v : t)
        v = -1;
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i)
        t[static_cast<unsigned char>(alphabet[i])] = static_cast<int8_t>(i);
    return t;
}

constexpr auto kTable = make_table();

} // namespace

// Looks only at size and padding, so a result does not mean that the text is valid. "TWE=" gives 3
// - 1 = 2, "TQ==" gives 1 and an empty text gives 0.
std::optional<uint64_t> base64_decoded_length(std::string_view text) {
    if (text.size() % 4 != 0)
        return std::nullopt;
    uint64_t length = text.size() / 4 * 3;
    if (!text.empty() && text.back() == '=')
        --length;
    if (text.size() >= 2 && text[text.size() - 2] == '=')
        --length;
    return length;
}

// An empty text succeeds without a call to the sink. The view passed to the sink points into a
// buffer that is overwritten by the next block, so the sink must use or copy the bytes before it
// returns.
bool base64_decode_strict_blocks(std::string_view text, const std::function<void(std::string_view)>& sink) {
    if (text.size() % 4 != 0)
        return false;
    // A multiple of three, so 16384 full groups fill the buffer exactly.
    constexpr size_t kBlock = 48 * 1024;
    char buffer[kBlock];
    size_t filled = 0;
    const size_t quads = text.size() / 4;
    for (size_t q = 0; q < quads; ++q) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data()) + q * 4;
        int a = kTable[p[0]], b = kTable[p[1]], c = kTable[p[2]], d = kTable[p[3]];
        bool last = q + 1 == quads;
        // "=" has no table value either, so padding in the first two places fails here.
        if (a < 0 || b < 0)
            return false;
        if (c < 0 || d < 0) {
            // Padding: only in the last quad, as "xx==" or "xxx=", with zero spare bits.
            if (!last || p[3] != '=')
                return false;
            if (c < 0) {
                // In "TQ==" the second value is 16, whose low four bits are zero, and the byte is
                // 77. "TR==" has 17 there and is refused, so that one byte has only one spelling.
                if (p[2] != '=' || (b & 0x0F) != 0)
                    return false;
                buffer[filled++] = static_cast<char>((a << 2) | (b >> 4));
            } else {
                if ((c & 0x03) != 0)
                    return false;
                buffer[filled++] = static_cast<char>((a << 2) | (b >> 4));
                buffer[filled++] = static_cast<char>(((b & 0x0F) << 4) | (c >> 2));
            }
            break;
        }
        buffer[filled++] = static_cast<char>((a << 2) | (b >> 4));
        buffer[filled++] = static_cast<char>(((b & 0x0F) << 4) | (c >> 2));
        buffer[filled++] = static_cast<char>(((c & 0x03) << 6) | d);
        // Flushing after each group keeps room for three more bytes at the top of the loop.
        if (filled + 3 > kBlock) {
            sink(std::string_view(buffer, filled));
            filled = 0;
        }
    }
    if (filled > 0)
        sink(std::string_view(buffer, filled));
    return true;
}

} // namespace orrivale_sync::redact
