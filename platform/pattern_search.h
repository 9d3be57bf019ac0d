// Expanding a file-name pattern in a directory.
#pragma once

#include <string>
#include <vector>

namespace vorl {

// A search for the regular files of a directory whose names match a
// pattern (fnmatch rules, case-sensitive). Hidden names (a leading dot) and
// everything that is not a regular file never match; a symbolic link counts by
// what it points to. The names are taken and sorted in byte order at First, so
// files that the run creates later are never returned.
class PatternSearch {
 public:
  // Starts the search. Returns 0 and the first name in `name` when at least one
  // entry matches, else non-zero (and the search holds nothing); also when
  // there was no memory for the whole list. Gives `name` room for any name,
  // so that Next, given the same string, needs no memory.
  [[nodiscard]] int First(const char* pattern, std::string& name) {
    return First("", pattern, name);
  }
  // The same in `directory` (empty for the current one, else ending with a
  // separator): the names returned have `directory` in front.
  [[nodiscard]] int First(const char* directory, const char* pattern, std::string& name);

  // Returns 0 and the next name that is still a regular file, passing over
  // entries that have gone since First; non-zero when none is left.
  [[nodiscard]] int Next(std::string& name);

  // The number of names that First took, returned or not.
  [[nodiscard]] long long Count() const { return static_cast<long long>(names_.size()); }
  // The names that First took, in the order they are returned; unchanged
  // until Close.
  [[nodiscard]] const std::vector<std::string>& Names() const { return names_; }
  // The position in Names() of the name returned last.
  [[nodiscard]] std::size_t Position() const { return next_ - 1; }
  // Ends the search and releases its list.
  void Close();

 private:
  std::vector<std::string> names_;
  std::size_t next_ = 0;
};

}  // namespace vorl
