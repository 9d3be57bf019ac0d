// The system's part of the pattern search: listing a directory.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vorl {

// Appends to `names`, in the order the system lists them, the names of the
// entries of `directory` (empty for the current directory, else ending with a
// separator) that PatternSearch returns for `pattern` (platform/pattern_search.h:
// the system's rules of matching, hidden entries and everything but regular
// files passed over), each with `directory` in front. Returns 0, or non-zero
// when the directory cannot be listed. Throws std::bad_alloc when memory runs
// out, having closed what it opened.
[[nodiscard]] int ListMatchingNames(const char* directory, const char* pattern,
                                    std::vector<std::string>& names);

// Bytes of the longest name that ListMatchingNames can append, with room for
// a NUL.
[[nodiscard]] std::size_t LongestListedName();

// True when `name` in the current directory is a file that the search lists
// (a regular file; a symbolic link counts by what it points to).
[[nodiscard]] bool IsListedFile(const char* name);

// True when `path` is a directory (stat: a symbolic link counts by what it
// points to), whose entries a search can list.
[[nodiscard]] bool IsDirectory(const char* path);

}  // namespace vorl
