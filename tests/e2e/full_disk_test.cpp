// A real full file system: a small tmpfs mounted for the test, filled by a file
// of the test's own so that just the room wanted is left. In turn a single part,
// the 0xFF fill of a new posting, a part and a new part-info list find no room;
// each failure must be reported with its message and the system's error number,
// and must lose nothing. Once room is freed, a run over all sources completes
// every posting byte for byte. Needs root (mount); skipped elsewhere.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "tests/e2e/outcome.h"
#include "tests/support/run_vorl.h"
#include "tests/support/test_files.h"
#include "tests/support/yenc_encoder.h"

namespace vorl::e2e {
namespace {

using test::ScratchDir;
using test::SeededBytes;

constexpr long long kPage = 4096;

// A tmpfs of `bytes` mounted on `path` for as long as the object lives.
class MountedTmpfs {
 public:
  MountedTmpfs(const std::string& path, long long bytes) : path_(path) {
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::mount("tmpfs", path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0) {
      mounted_ = true;
    } else {
      error_ = errno;
    }
  }
  ~MountedTmpfs() {
    // Lazily, so that nothing left open keeps it mounted.
    if (mounted_ && ::umount2(path_.c_str(), MNT_DETACH) != 0) {
      ADD_FAILURE() << "cannot unmount " << path_ << ": " << std::strerror(errno);
    }
  }
  MountedTmpfs(const MountedTmpfs&) = delete;
  MountedTmpfs& operator=(const MountedTmpfs&) = delete;

  bool mounted() const { return mounted_; }
  int error() const { return error_; }

 private:
  std::string path_;
  bool mounted_ = false;
  int error_ = 0;
};

long long AvailableBytes(const std::string& path) {
  struct statvfs status {};
  if (::statvfs(path.c_str(), &status) != 0) return -1;
  return static_cast<long long>(status.f_bavail) * static_cast<long long>(status.f_frsize);
}

// Grows the filler file until the file system is full, then cuts it back so
// that exactly `room` bytes (whole pages) are free. Returns false on failure.
bool LeaveRoom(const std::string& filler, const std::string& disk, long long room) {
  const int descriptor = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (descriptor < 0) return false;
  static const std::string kChunk(64 * 1024, 'f');
  for (;;) {
    const ssize_t written = ::write(descriptor, kChunk.data(), kChunk.size());
    if (written <= 0) break;
  }
  struct stat status {};
  bool done = ::fstat(descriptor, &status) == 0 &&
              ::ftruncate(descriptor, std::max<long long>(0, status.st_size - room)) == 0;
  done = ::close(descriptor) == 0 && done;
  return done && AvailableBytes(disk) == room;
}

struct Posting {
  std::string name;
  std::string data;
  long long partSize;
  std::vector<std::string> parts;

  std::string Sized(const char* suffix) const {
    return name + "(" + std::to_string(data.size()) + ")" + suffix;
  }
};

Posting MakePosting(const std::string& name, long long size, std::uint32_t seed,
                    long long partSize) {
  Posting posting{name, SeededBytes(static_cast<std::size_t>(size), seed), partSize, {}};
  posting.parts = test::EncodeMultipart(posting.data, name, partSize);
  return posting;
}

TEST(FullDisk, EachWriteThatFindsNoRoomIsReportedAndLosesNothing) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  ScratchDir scratch;
  ASSERT_FALSE(scratch.path().empty());
  const std::string disk = scratch / "disk";
  test::MakeDirectory(disk);
  const MountedTmpfs mount(disk, 512 * 1024);
  if (!mount.mounted()) {
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(mount.error());
  }
  auto at = [&](const std::string& name) { return disk + "/" + name; };

  const std::string bigData = SeededBytes(20000, 701);
  const Posting film = MakePosting("film.mkv", 40000, 702, 20000);
  const Posting scan = MakePosting("scan.pdf", 16000, 703, 8000);
  const Posting set = MakePosting("set.tar", 12000, 704, 4000);
  const Files sources = {
      {"a.txt", test::EncodeSinglePart(bigData, "big.bin")},
      {"b1.txt", film.parts[0]},
      {"b2.txt", film.parts[1]},
      {"c1.txt", scan.parts[0]},
      {"c2.txt", scan.parts[1]},
      {"d1.txt", set.parts[0]},
      {"d2.txt", set.parts[1]},
      {"d3.txt", set.parts[2]},
  };
  const std::string userFile = "the user's own holiday picture\n";
  for (const auto& [name, content] : sources) test::WriteFile(at(name), content);
  test::WriteFile(at("holiday.jpg"), userFile);

  // scan.pdf was begun on a file system that keeps a filled file sparse, or
  // whose every overwrite takes new room (copy on write): its work file has
  // its full length but no room of its own, so writing a part into it needs
  // room.
  test::WriteFile(at(scan.Sized(".dec")), "1,16000\r\n");
  {
    const int descriptor = ::open(at(scan.Sized(".tmp")).c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(descriptor, 0);
    EXPECT_EQ(::ftruncate(descriptor, 16000), 0);
    ::close(descriptor);
  }
  // set.tar has its first part, in a filled work file.
  const test::RunResult first = test::RunVorl({"./d1.txt"}, disk);
  ASSERT_EQ(first.out, kBanner + "Part#  1: ./d1.txt --> ./set.tar\r\n")
      << test::AsLiteral(first.out);

  // From here on a file of the test's own takes all room but what a step should find.
  const std::string fillerOnDisk = at("zz-filler");
  auto runWithRoom = [&](long long room, const std::string& source) {
    EXPECT_TRUE(LeaveRoom(fillerOnDisk, disk, room))
        << "could not leave " << room << " bytes free, " << AvailableBytes(disk) << " are";
    return test::RunVorl({"./" + source}, disk);
  };
  auto expectUnchanged = [&](const std::string& name, const std::string& content) {
    EXPECT_EQ(test::ReadFile(at(name)), content) << name;
  };

  // A single part of 20000 bytes finds two pages.
  {
    const test::RunResult run = runWithRoom(2 * kPage, "a.txt");
    EXPECT_EQ(run.out, kBanner + "Error in writing decoded file (code=28)\r\n" +
                           "Tamsel failed (reason: 3)\r\n" + Summary(1))
        << test::AsLiteral(run.out);
    EXPECT_EQ(run.err, kErrorNotice);
    EXPECT_FALSE(test::Exists(at("big.bin")));
    // What was decoded stays in the work file, and only bytes of the file itself.
    const std::string work = test::ReadFile(at("decode.tmp"));
    EXPECT_LT(work.size(), bigData.size());
    EXPECT_EQ(work, bigData.substr(0, work.size()));
  }
  // The fill of a new posting of 40000 bytes finds two pages: one takes the new
  // part-info file, and the fill is refused before it begins.
  {
    const test::RunResult run = runWithRoom(2 * kPage, "b1.txt");
    EXPECT_EQ(run.out, kBanner + "Could not create the target file (disk full?)\r\n" + Summary(1))
        << test::AsLiteral(run.out);
    EXPECT_EQ(run.err, kErrorNotice);
    expectUnchanged(film.Sized(".dec"), "1,40000\r\n");
    EXPECT_FALSE(test::Exists(at(film.Sized(".tmp"))));
    EXPECT_FALSE(test::Exists(at(film.Sized(".new"))));
  }
  // A part of 8000 bytes finds one page in its sparse work file.
  {
    const test::RunResult run = runWithRoom(kPage, "c1.txt");
    EXPECT_EQ(run.out, kBanner + "Cannot write a part (fwrite failed) [reason:28]\r\n" +
                           "Tamsel failed (reason: 12)\r\n" + Summary(1))
        << test::AsLiteral(run.out);
    EXPECT_EQ(run.err, kErrorNotice);
    // The part stays missing, and the work file keeps its length.
    expectUnchanged(scan.Sized(".dec"), "1,16000\r\n");
    EXPECT_EQ(test::ReadFile(at(scan.Sized(".tmp"))).size(), 16000u);
  }
  // The second part of set.tar lands in its filled work file, but its new
  // part-info list finds no room at all.
  {
    const test::RunResult run = runWithRoom(0, "d2.txt");
    EXPECT_EQ(run.out, kBanner +
                           "AddPart: Cannot replace part-info file (./set.tar(12000).dec) "
                           "[reason: 28]\r\n" +
                           Summary(1))
        << test::AsLiteral(run.out);
    EXPECT_EQ(run.err, kErrorNotice);
    expectUnchanged(set.Sized(".dec"), "4001,12000\r\n");
    EXPECT_FALSE(test::Exists(at(set.Sized(".dec.des"))));
    const std::string work = test::ReadFile(at(set.Sized(".tmp")));
    ASSERT_EQ(work.size(), 12000u);
    EXPECT_EQ(work.substr(0, 4000), set.data.substr(0, 4000));
  }
  expectUnchanged("holiday.jpg", userFile);

  // With room again, one run over all sources completes everything.
  ASSERT_EQ(::unlink(fillerOnDisk.c_str()), 0);
  const test::RunResult rerun = test::RunVorl({"*.txt"}, disk);
  EXPECT_EQ(rerun.out, kBanner +
                           "Decoded:  a.txt --> big.bin\r\n"
                           "Part#  1: b1.txt --> film.mkv\r\n"
                           "Complete multipart --> film.mkv\r\n"
                           "Decoded multipart --> film.mkv\r\n"
                           "Part#  1: c1.txt --> scan.pdf\r\n"
                           "Complete multipart --> scan.pdf\r\n"
                           "Decoded multipart --> scan.pdf\r\n"
                           "Part#  1: d1.txt --> set.tar\r\n"
                           "Part#  2: d2.txt --> set.tar\r\n"
                           "Complete multipart --> set.tar\r\n"
                           "Decoded multipart --> set.tar\r\n")
      << test::AsLiteral(rerun.out);
  EXPECT_EQ(rerun.err, "");
  Files expected = sources;
  expected["holiday.jpg"] = userFile;
  expected["big.bin"] = bigData;
  for (const Posting* posting : {&film, &scan, &set}) {
    expected[posting->name] = posting->data;
    expected[posting->Sized(".dec")] = "";
  }
  ExpectFiles(disk, expected);
}

}  // namespace
}  // namespace vorl::e2e
