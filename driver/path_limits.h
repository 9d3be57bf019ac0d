// How long a path may be: every string field and path buffer of the program
// holds this much.
#pragma once

#include <cstddef>

namespace vorl {

// Capacity of every string field and path buffer: 259 characters and the
// terminating zero.
constexpr int kPathCapacity = 260;
constexpr std::size_t kMaxPathLength = kPathCapacity - 1;

}  // namespace vorl
