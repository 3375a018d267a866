/*
 * Keeps an atomic record of the largest size asked of operator new, which a test resets beforehand
 * and reads afterwards.
 */
#include "largest_allocation.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<size_t> largest { 0 };
}

void reset_largest_allocation()
{
    largest = 0;
}

size_t largest_allocation()
{
    return largest.load();
}

void* operator new(size_t size)
{
    size_t seen = largest.load(std::memory_order_relaxed);
    // A failed exchange reloads seen, so the loop ends once this size is stored or a larger one is
    // found.
    while (size > seen && !largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) { }
    // Zero becomes one byte, since operator new must not return null.
    if (void* memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}

void operator delete(void* memory) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, size_t) noexcept
{
    std::free(memory);
}
