// The largest single allocation through operator new since the last reset, for tests that show
// a decoder sizing its output from a header alone. Linking largest_allocation.cpp replaces the
// global operator new of the test binary (it forwards to malloc).
#pragma once

#include <cstddef>

void reset_largest_allocation();
size_t largest_allocation();
