// multipart_skeleton: the file operations that a multipart posting costs by its
// on-disk format alone, with no decoding: the floor that bench/run measures
// vorl's multipart runs against.
//
//   multipart_skeleton [PATTERN]      (in the directory of the parts; default part-*.txt)
//
// For every file that matches PATTERN, in byte order as vorl takes them: read it
// whole in reads of 1 MiB, find its =ybegin size= and =ypart begin= end=, and
//   - for the first part, write the part-info file "1,size" to a temporary
//     file and rename it into place, create the work file under a temporary
//     name, fill it with `size` bytes 0xFF in writes of 1 MiB, and rename it to
//     the work name;
//   - write end - begin + 1 bytes (taken from the source text, in place of the
//     decoded ones) at offset begin - 1 of the work file;
//   - read the part-info file, write the list of missing ranges less this part
//     to a temporary file, close it and rename it over the part-info file;
//   - once nothing is missing, rename the work file to the posting's name.
// The work file stays open from its creation to the end, which the format
// allows and a decoder need not do: the floor is as low as the format lets it be.
// Exit status 0, or 1 with a message on the first failure.

#include <fcntl.h>
#include <glob.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t kIoSize = 1 << 20;

[[noreturn]] void Fail(const char* what, const std::string& path) {
  std::fprintf(stderr, "multipart_skeleton: %s %s: %s\n", what, path.c_str(), std::strerror(errno));
  std::exit(1);
}

void WriteAll(int descriptor, const char* data, std::size_t length, long long offset,
              const std::string& path) {
  while (length > 0) {
    const ssize_t count = offset >= 0 ? ::pwrite(descriptor, data, length, offset)
                                      : ::write(descriptor, data, length);
    if (count <= 0) Fail("cannot write", path);
    data += count;
    length -= static_cast<std::size_t>(count);
    if (offset >= 0) offset += count;
  }
}

// Reads the whole file at `path`, in reads of kIoSize bytes, into room made
// once (a string would write zeros over it before each read); the bytes stay
// valid until the next call.
std::string_view ReadWhole(const std::string& path) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) Fail("cannot open", path);
  static std::unique_ptr<char[]> room;
  static std::size_t roomSize = 0;
  std::size_t have = 0;
  for (;;) {
    if (roomSize - have < kIoSize) {
      std::unique_ptr<char[]> larger(new char[2 * roomSize + kIoSize]);
      if (have > 0) std::memcpy(larger.get(), room.get(), have);
      room = std::move(larger);
      roomSize = 2 * roomSize + kIoSize;
    }
    const ssize_t count = ::read(descriptor, room.get() + have, kIoSize);
    if (count < 0) Fail("cannot read", path);
    if (count == 0) break;
    have += static_cast<std::size_t>(count);
  }
  ::close(descriptor);
  return {room.get(), have};
}

long long NumberAfter(std::string_view text, const char* key, std::size_t from,
                      const std::string& path) {
  const std::size_t at = text.find(key, from);
  if (at == std::string::npos) {
    errno = EINVAL;
    Fail("no number after a key in", path);
  }
  // The digits end before the line does, inside the text.
  return std::strtoll(text.data() + at + std::strlen(key), nullptr, 10);
}

// Writes `lines` to "<path>.des" and renames it over `path`.
void ReplaceList(const std::string& path, const std::string& lines) {
  const std::string temporary = path + ".des";
  const int descriptor =
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (descriptor < 0) Fail("cannot create", temporary);
  WriteAll(descriptor, lines.data(), lines.size(), -1, temporary);
  if (::close(descriptor) != 0) Fail("cannot close", temporary);
  if (::rename(temporary.c_str(), path.c_str()) != 0) Fail("cannot rename", temporary);
}

// The missing ranges in `list` (lines "first,last\r\n") less begin..end.
std::string CutRange(const std::string& list, long long begin, long long end) {
  std::string out;
  char line[64];
  for (std::size_t at = 0; at < list.size();) {
    std::size_t stop = list.find('\n', at);
    if (stop == std::string::npos) stop = list.size();
    char* rest = nullptr;
    const long long first = std::strtoll(list.c_str() + at, &rest, 10);
    const long long last = std::strtoll(rest + 1, nullptr, 10);
    at = stop + 1;
    if (last < begin || first > end) {
      out.append(line, static_cast<std::size_t>(
                           std::snprintf(line, sizeof line, "%lld,%lld\r\n", first, last)));
      continue;
    }
    if (first < begin) {
      out.append(line, static_cast<std::size_t>(
                           std::snprintf(line, sizeof line, "%lld,%lld\r\n", first, begin - 1)));
    }
    if (last > end) {
      out.append(line, static_cast<std::size_t>(
                           std::snprintf(line, sizeof line, "%lld,%lld\r\n", end + 1, last)));
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const char* pattern = argc > 1 ? argv[1] : "part-*.txt";
  glob_t found{};
  if (::glob(pattern, 0, nullptr, &found) != 0) {
    std::fprintf(stderr, "multipart_skeleton: nothing matches %s\n", pattern);
    return 1;
  }
  std::vector<std::string> names(found.gl_pathv, found.gl_pathv + found.gl_pathc);
  ::globfree(&found);
  std::sort(names.begin(), names.end());

  int work = -1;
  long long size = 0;
  std::string workPath, infoPath, list;
  for (const std::string& name : names) {
    const std::string_view text = ReadWhole(name);
    const std::size_t header = text.find("=ybegin ");
    const std::size_t part = text.find("=ypart ", header == std::string::npos ? 0 : header);
    if (header == std::string::npos || part == std::string::npos) {
      errno = EINVAL;
      Fail("no part header in", name);
    }
    if (work < 0) {
      size = NumberAfter(text, "size=", header, name);
      workPath = "skeleton.bin(" + std::to_string(size) + ").tmp";
      infoPath = "skeleton.bin(" + std::to_string(size) + ").dec";
      ReplaceList(infoPath, "1," + std::to_string(size) + "\r\n");
      const std::string newPath = "skeleton.bin(" + std::to_string(size) + ").new";
      work = ::open(newPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (work < 0) Fail("cannot create", newPath);
      struct statvfs room;
      if (::fstatvfs(work, &room) != 0) Fail("cannot tell the room for", newPath);
      std::string fill(kIoSize, '\xFF');
      for (long long left = size; left > 0;) {
        const auto chunk = static_cast<std::size_t>(std::min<long long>(left, kIoSize));
        WriteAll(work, fill.data(), chunk, -1, newPath);
        left -= static_cast<long long>(chunk);
      }
      if (::rename(newPath.c_str(), workPath.c_str()) != 0) Fail("cannot rename", newPath);
    }
    const long long begin = NumberAfter(text, "begin=", part, name);
    const long long end = NumberAfter(text, "end=", part, name);
    const std::size_t data = text.find('\n', part) + 1;
    const auto length = static_cast<std::size_t>(end - begin + 1);
    if (begin < 1 || end > size || data + length > text.size()) {
      errno = EINVAL;
      Fail("a part out of range in", name);
    }
    WriteAll(work, text.data() + data, length, begin - 1, workPath);

    list = CutRange(std::string(ReadWhole(infoPath)), begin, end);
    ReplaceList(infoPath, list);
    if (list.empty()) {
      if (::close(std::exchange(work, -1)) != 0) Fail("cannot close", workPath);
      if (::rename(workPath.c_str(), "skeleton.bin") != 0) Fail("cannot rename", workPath);
    }
  }
  if (work >= 0) ::close(work);
  return 0;
}
