// The system's part of a test's scratch directory (tests/support/test_files.h).
#pragma once

#include <string>

namespace vorl::test {

// Makes a fresh directory under the system's temporary directory that no other
// test process picks, and returns its path ("/" between components); "" after
// failing the test.
std::string MakeScratchDirectory();

// Removes `path` with everything below it, whatever permissions a test took
// away; says on standard error what could not be removed.
void RemoveScratchTree(const std::string& path);

}  // namespace vorl::test
