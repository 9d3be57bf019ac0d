/*
 * Hands out page-aligned heap memory, null on failure, which FreePages gives back.
 */
#include "platform/page_memory.h"

#include <cstdlib>

namespace vorl {

char* AllocatePages(std::size_t size) {
  return static_cast<char*>(std::aligned_alloc(kPageSize, size));
}

void FreePages(char* memory) { std::free(memory); }

}  // namespace vorl
