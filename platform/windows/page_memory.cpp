#include "platform/os.h"

#include <malloc.h>

namespace vorl {

// The C runtime of Windows has no aligned_alloc, and what _aligned_malloc
// gives must go back through _aligned_free.
char* AllocatePages(std::size_t size) {
  return static_cast<char*>(_aligned_malloc(size, kPageSize));
}

void FreePages(char* memory) { _aligned_free(memory); }

}  // namespace vorl
