// Memory aligned to a page, for the I/O buffers.
#pragma once

#include <cstddef>

namespace vorl {

constexpr std::size_t kPageSize = 4096;

// `size` bytes (a multiple of kPageSize) aligned to a page, or nullptr when no
// memory could be had (aligned_alloc; _aligned_malloc on Windows).
char* AllocatePages(std::size_t size);

// Frees what AllocatePages gave; nullptr does nothing.
void FreePages(char* memory);

}  // namespace vorl
