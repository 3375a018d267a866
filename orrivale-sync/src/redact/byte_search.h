// Byte searches for the redaction scanners, 16 bytes at a time where SSE2 exists.
//
// `find_substring` tests the needle's first and last bytes over a whole block before comparing
// any candidate, which beats memmem on the short needles of the rules; `find_either` finds the
// next of two bytes. Both return npos when there is no hit at or after `from`. `holds_a_pair`
// tells whether a text holds one of a few two-byte sequences, and `bytes_held` which of a few
// bytes it holds, each in one pass.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orrivale_sync::redact {

inline size_t find_substring(std::string_view s, size_t from, std::string_view needle)
{
    const size_t n = s.size();
    const size_t m = needle.size();
    if (m == 0 || from >= n || m > n - from)
        return std::string_view::npos;
    const char* data = s.data();
    size_t i = from;
    const size_t last_start = n - m;
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(needle[0]);
    const __m128i last = _mm_set1_epi8(needle[m - 1]);
    while (i + 16 <= last_start + 1) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + m - 1));
        unsigned mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
        while (mask != 0) {
            unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
            if (std::memcmp(data + i + bit + 1, needle.data() + 1, m > 2 ? m - 2 : 0) == 0)
                return i + bit;
            mask &= mask - 1;
        }
        i += 16;
    }
#endif
    for (; i <= last_start; ++i) {
        if (data[i] == needle[0] && data[i + m - 1] == needle[m - 1] && std::memcmp(data + i, needle.data(), m) == 0)
            return i;
    }
    return std::string_view::npos;
}

// Like find_substring for a lower-case ASCII letter needle, matching letters in either case.
inline size_t find_letters_ci(std::string_view s, size_t from, std::string_view lower)
{
    const size_t n = s.size();
    const size_t m = lower.size();
    if (m == 0 || from >= n || m > n - from)
        return std::string_view::npos;
    const char* data = s.data();
    auto matches_at = [&](size_t i) {
        for (size_t k = 0; k < m; ++k) {
            if ((static_cast<unsigned char>(data[i + k]) | 0x20) != static_cast<unsigned char>(lower[k]))
                return false;
        }
        return true;
    };
    size_t i = from;
    const size_t last_start = n - m;
#if defined(__SSE2__)
    const __m128i fold = _mm_set1_epi8(0x20);
    const __m128i first = _mm_set1_epi8(lower[0]);
    const __m128i last = _mm_set1_epi8(lower[m - 1]);
    while (i + 16 <= last_start + 1) {
        __m128i a = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i)), fold);
        __m128i b = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + m - 1)), fold);
        unsigned mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
        while (mask != 0) {
            unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
            if (matches_at(i + bit))
                return i + bit;
            mask &= mask - 1;
        }
        i += 16;
    }
#endif
    for (; i <= last_start; ++i) {
        if (matches_at(i))
            return i;
    }
    return std::string_view::npos;
}

inline size_t find_either(std::string_view s, size_t from, char x, char y)
{
    const size_t n = s.size();
    const char* data = s.data();
    size_t i = from;
#if defined(__SSE2__)
    const __m128i vx = _mm_set1_epi8(x);
    const __m128i vy = _mm_set1_epi8(y);
    while (i + 16 <= n) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        unsigned mask
            = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(a, vx), _mm_cmpeq_epi8(a, vy))));
        if (mask != 0)
            return i + static_cast<unsigned>(__builtin_ctz(mask));
        i += 16;
    }
#endif
    for (; i < n; ++i) {
        if (data[i] == x || data[i] == y)
            return i;
    }
    return std::string_view::npos;
}

// A byte followed directly by another, for holds_a_pair.
struct BytePair {
    char first;
    char second;
};

// Whether the text holds one of the pairs somewhere: one pass for all, which ends at the first.
template <size_t N> bool holds_a_pair(std::string_view s, const BytePair (&pairs)[N])
{
    const size_t n = s.size();
    const char* data = s.data();
    size_t i = 0;
#if defined(__SSE2__)
    __m128i firsts[N];
    __m128i seconds[N];
    for (size_t k = 0; k < N; ++k) {
        firsts[k] = _mm_set1_epi8(pairs[k].first);
        seconds[k] = _mm_set1_epi8(pairs[k].second);
    }
    for (; i + 17 <= n; i += 16) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + 1));
        __m128i found = _mm_setzero_si128();
        for (size_t k = 0; k < N; ++k)
            found = _mm_or_si128(found, _mm_and_si128(_mm_cmpeq_epi8(a, firsts[k]), _mm_cmpeq_epi8(b, seconds[k])));
        if (_mm_movemask_epi8(found) != 0)
            return true;
    }
#endif
    for (; i + 1 < n; ++i) {
        for (size_t k = 0; k < N; ++k) {
            if (data[i] == pairs[k].first && data[i + 1] == pairs[k].second)
                return true;
        }
    }
    return false;
}

// Which of the bytes (at most 32) the text holds somewhere: bit k for bytes[k]. One pass for all,
// which ends once every one was seen.
template <size_t N> unsigned bytes_held(std::string_view s, const char (&bytes)[N])
{
    static_assert(N <= 32);
    constexpr unsigned kAll = N == 32 ? ~0u : (1u << N) - 1;
    const size_t n = s.size();
    const char* data = s.data();
    unsigned held = 0;
    size_t i = 0;
#if defined(__SSE2__)
    __m128i found[N];
    __m128i wanted[N];
    for (size_t k = 0; k < N; ++k) {
        found[k] = _mm_setzero_si128();
        wanted[k] = _mm_set1_epi8(bytes[k]);
    }
    auto gather = [&] {
        for (size_t k = 0; k < N; ++k) {
            if (_mm_movemask_epi8(found[k]) != 0)
                held |= 1u << k;
        }
    };
    constexpr size_t kStretch = 256;
    while (i + 16 <= n) {
        size_t stop = std::min(n - 15, i + kStretch);
        for (; i < stop; i += 16) {
            __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
            for (size_t k = 0; k < N; ++k)
                found[k] = _mm_or_si128(found[k], _mm_cmpeq_epi8(a, wanted[k]));
        }
        gather();
        if (held == kAll)
            return held;
    }
#endif
    for (; i < n; ++i) {
        for (size_t k = 0; k < N; ++k) {
            if (data[i] == bytes[k])
                held |= 1u << k;
        }
    }
    return held;
}

} // namespace orrivale_sync::redact
