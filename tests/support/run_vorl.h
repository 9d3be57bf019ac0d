// Running the built vorl binary the way a user does.
#pragma once

#include <string>
#include <vector>

namespace vorl::test {

struct RunResult {
  std::string out;      // standard output, byte for byte
  std::string err;      // standard error, byte for byte
  int exitStatus = -1;  // exit status, or -1 when it did not exit normally
};

// Path of the vorl binary under test.
const char* VorlBinary();

// Runs vorl with `arguments` (argv[1] on) in the working directory
// `directory`, with no standard input, and waits for it.
RunResult RunVorl(const std::vector<std::string>& arguments, const std::string& directory);

// The same with `environment` ("NAME=value" each) added to the test's own
// environment, replacing a variable of the same name.
RunResult RunVorl(const std::vector<std::string>& arguments, const std::string& directory,
                  const std::vector<std::string>& environment);

}  // namespace vorl::test
