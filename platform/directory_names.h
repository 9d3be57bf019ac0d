// The system's part of the pattern search: listing the current directory.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vorl {

// Appends to `names`, in the order the system lists them, the names of the
// entries of the current directory that PatternSearch returns for `pattern`
// (platform/pattern_search.h: the system's rules of matching, hidden entries
// and everything but regular files passed over). Returns 0, or non-zero when
// the directory cannot be listed. Throws std::bad_alloc when memory runs out,
// having closed what it opened.
[[nodiscard]] int ListMatchingNames(const char* pattern, std::vector<std::string>& names);

// Bytes of the longest name that ListMatchingNames can append, with room for
// a NUL.
[[nodiscard]] std::size_t LongestListedName();

// True when `name` in the current directory is a file that the search lists
// (a regular file; a symbolic link counts by what it points to).
[[nodiscard]] bool IsListedFile(const char* name);

}  // namespace vorl
