// Several runs at once in one output directory. On one posting they share its
// work file and part-info file and the temporary names beside them, so they
// must take turns. Whatever the interleaving, a posting stored as complete is
// the original byte for byte, and what is left incomplete a later run
// completes. Single parts may share a work file as well.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/outcome.h"

namespace vorl::e2e {
namespace {

using test::EncodeMultipart;
using test::RunVorl;
using test::ScratchDir;
using test::SeededBytes;
using test::WriteFile;

// Starts vorl with `arguments` in `directory`, its output thrown away; the
// process id, or -1.
pid_t Start(const std::vector<std::string>& arguments, const std::string& directory) {
  std::vector<std::string> strings{test::VorlBinary()};
  strings.insert(strings.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  const pid_t child = fork();
  if (child != 0) return child;
  const int null = open("/dev/null", O_RDWR);
  if (null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0 ||
      chdir(directory.c_str()) != 0) {
    _exit(127);
  }
  execv(argv[0], argv.data());
  _exit(127);
}

// Runs every argument list at once and waits for all of them.
void RunAtOnce(const std::vector<std::vector<std::string>>& runs, const std::string& directory) {
  std::vector<pid_t> children;
  for (const auto& arguments : runs) children.push_back(Start(arguments, directory));
  for (const pid_t child : children) {
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  }
}

// After runs at once: a stored posting must be the original; one still
// incomplete keeps a record that is not the empty one of a finished posting,
// and a later run over all parts completes it.
void ExpectSoundPosting(const ScratchDir& dir, const std::string& original, int trial) {
  SCOPED_TRACE("trial " + std::to_string(trial));
  const std::string target = dir / "o.bin";
  const std::string record = dir / ("o.bin(" + std::to_string(original.size()) + ").dec");
  if (test::Exists(target)) {
    ASSERT_TRUE(test::ReadFile(target) == original) << "stored as complete, but different";
    EXPECT_EQ(test::ReadFile(record), "");
    return;
  }
  ASSERT_TRUE(test::Exists(record));
  EXPECT_NE(test::ReadFile(record), "") << "finished, but nothing was stored";
  RunVorl({"p*.txt"}, dir.path());
  EXPECT_TRUE(test::ReadFile(target) == original) << "a later run did not complete it";
}

TEST(ConcurrentRuns, RunsOnOnePostingNeverStoreAWrongFile) {
  const std::string original = SeededBytes(1'000'000, 601);
  const std::vector<std::string> parts = EncodeMultipart(original, "o.bin", 50'000);
  for (int trial = 0; trial < 5; ++trial) {
    {
      // One part per run, all runs at once.
      ScratchDir dir;
      std::vector<std::vector<std::string>> runs;
      for (std::size_t i = 0; i < parts.size(); ++i) {
        // Appended, not "p" + std::to_string(...): at -O3 GCC 12 takes the
        // insert at the front for an overlapping copy (-Wrestrict, a false alarm).
        const std::string name = std::string("p").append(std::to_string(100 + i)).append(".txt");
        WriteFile(dir / name, parts[i]);
        runs.push_back({"./" + name});
      }
      RunAtOnce(runs, dir.path());
      ExpectSoundPosting(dir, original, trial);
    }
    {
      // Two runs of every part each, in opposite orders.
      ScratchDir dir;
      std::string forward;
      std::string backward;
      for (std::size_t i = 0; i < parts.size(); ++i) {
        forward += parts[i];
        backward += parts[parts.size() - 1 - i];
      }
      WriteFile(dir / "p1.txt", forward);
      WriteFile(dir / "p2.txt", backward);
      RunAtOnce({{"./p1.txt"}, {"./p2.txt"}}, dir.path());
      ExpectSoundPosting(dir, original, trial);
    }
  }
}

// Every single part of every run goes through a work file beside its target.
// Where the system has no files without a name, that is the one "decode.tmp"
// of the directory, and runs at once must take turns with it: each stored file
// is its own original, and no work file is left behind.
TEST(ConcurrentRuns, SinglePartsOfRunsAtOnceEachStoreTheirOwnData) {
  constexpr int kRuns = 6;
  constexpr int kBlocksPerRun = 4;
  for (int trial = 0; trial < 3; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    ScratchDir dir;
    std::vector<std::vector<std::string>> runs;
    std::vector<std::pair<std::string, std::string>> stored;
    for (int run = 0; run < kRuns; ++run) {
      std::string source;
      for (int block = 0; block < kBlocksPerRun; ++block) {
        const int index = run * kBlocksPerRun + block;
        const std::string name = std::string("f").append(std::to_string(index)).append(".bin");
        std::string data = SeededBytes(300'000, static_cast<std::uint32_t>(700 + index));
        source += test::EncodeSinglePart(data, name);
        stored.emplace_back(name, std::move(data));
      }
      const std::string sourceName = std::string("s").append(std::to_string(run)).append(".txt");
      WriteFile(dir / sourceName, source);
      runs.push_back({"./" + sourceName});
    }
    RunAtOnce(runs, dir.path());
    for (const auto& [name, data] : stored) {
      EXPECT_TRUE(test::Exists(dir / name) && test::ReadFile(dir / name) == data) << name;
    }
    EXPECT_FALSE(test::Exists(dir / "decode.tmp"));
  }
}

}  // namespace
}  // namespace vorl::e2e
