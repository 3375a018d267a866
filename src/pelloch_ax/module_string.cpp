/*
 * Keeps the reference-counted strings that cross the C boundary as pointers. A string from
 * pelloch_string_create belongs to its caller, while an answer's first reference belongs to the
 * thread's pool, so the next drain frees it unless someone retained it. The bytes are set once, at
 * creation.
 */
#include "pelloch_ax/module_string.h"

#include <atomic>
#include <vector>

struct pelloch_string {
    std::atomic<std::size_t> references { 1 };
    std::string bytes;
};

namespace orr::pelloch_ax {

namespace {

std::atomic<std::size_t> g_live { 0 };

// Releases what it holds when drained and when its thread ends.
struct AutoreleasePool {
    std::vector<pelloch_string*> parked;
    ~AutoreleasePool() { drain(); }
    void drain()
    {
        // Releasing cannot park anything new, but swap first so the pool is consistent meanwhile.
        std::vector<pelloch_string*> taken;
        taken.swap(parked);
        for (pelloch_string* string : taken)
            pelloch_string_release(string);
    }
};

// One pool per thread, built on first use, so parking and draining need no lock.
AutoreleasePool& pool()
{
    thread_local AutoreleasePool instance;
    return instance;
}

pelloch_string* new_string(std::string bytes)
{
    auto* string = new pelloch_string;
    string->bytes = std::move(bytes);
    g_live.fetch_add(1);
    return string;
}

} // namespace

pelloch_string* autoreleased_string(std::string bytes)
{
    pelloch_string* string = new_string(std::move(bytes));
    pool().parked.push_back(string);
    return string;
}

std::string_view string_view_of(const pelloch_string* string)
{
    return string ? std::string_view(string->bytes) : std::string_view();
}

std::size_t live_string_count()
{
    return g_live.load();
}

} // namespace orr::pelloch_ax

using namespace orr::pelloch_ax;

extern "C" pelloch_string* pelloch_string_create(const char* utf8, size_t length)
{
    // A null pointer gives an empty string whatever the length; otherwise exactly length bytes are
    // copied, zero bytes included.
    return new_string(utf8 ? std::string(utf8, length) : std::string());
}

extern "C" pelloch_string* pelloch_string_retain(pelloch_string* string)
{
    // Relaxed order is enough, since the caller must already hold a reference.
    if (string)
        string->references.fetch_add(1, std::memory_order_relaxed);
    return string;
}

extern "C" void pelloch_string_release(pelloch_string* string)
{
    if (!string)
        return;
    // fetch_sub returns the count before the subtraction, so 1 means the last reference is gone.
    // Acquire-release order puts other threads' earlier use of the string before the delete.
    if (string->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete string;
        g_live.fetch_sub(1);
    }
}

extern "C" const char* pelloch_string_data(const pelloch_string* string)
{
    return string ? string->bytes.data() : "";
}

extern "C" size_t pelloch_string_size(const pelloch_string* string)
{
    return string ? string->bytes.size() : 0;
}

extern "C" void pelloch_autorelease_drain(void)
{
    pool().drain();
}
