// The source queue on Windows: it brings regular files into the cache, opens
// nothing that is not one, blocks nobody who writes or removes a source, and
// hands nothing over whole (Windows has no read leases).
#include "platform/source_queue.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/os.h"
#include "tests/support/test_files.h"

namespace vorl {
namespace {

bool NeverPassedOver(const std::string&) { return false; }

TEST(WindowsSourceQueue, OpensRegularFilesOnlyAndSharesThemWholly) {
  test::ScratchDir dir;
  const std::string file = dir / "a.txt";
  test::WriteFile(file, std::string(70000, 'x'));
  test::MakeDirectory(dir / "d.txt");
  long long size = -1;
  for (const std::string& name : {dir / "d.txt", dir / "gone.txt", std::string("NUL"),
                                  dir / "con.txt", std::string("\\\\.\\pipe\\vorl-queue-test")}) {
    EXPECT_FALSE(QueueOpen(name.c_str(), size).IsOpen()) << name;
  }

  // A pipe under a name is never opened, so no client ever connects to it.
  const HANDLE pipe = CreateNamedPipeW(L"\\\\.\\pipe\\vorl-queue-test", PIPE_ACCESS_INBOUND,
                                       PIPE_TYPE_BYTE | PIPE_NOWAIT, 1, 0, 0, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(QueueOpen("\\\\.\\pipe\\vorl-queue-test", size).IsOpen());
  EXPECT_FALSE(ConnectNamedPipe(pipe, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PIPE_LISTENING)) << "a client connected";
  CloseHandle(pipe);

  OwnedHandle owned(QueueOpen(file.c_str(), size));
  ASSERT_TRUE(owned.IsOpen());
  const OsHandle opened = owned.get();
  EXPECT_EQ(size, 70000);
  EXPECT_TRUE(QueueWarm(opened, 0, size));
  EXPECT_TRUE(QueueWarm(opened, 65536, 1 << 20)) << "a request past the end is no failure";
  // Whoever writes or removes the file goes on while the queue holds it.
  const std::wstring wide(file.begin(), file.end());
  const HANDLE writer = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(writer, INVALID_HANDLE_VALUE);
  if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
  EXPECT_TRUE(DeleteFileW(wide.c_str()));
  EXPECT_EQ(owned.Close(), 0);
}

TEST(WindowsSourceQueue, WarmsAPatternRunAndHandsNothingOverWhole) {
  ASSERT_TRUE(SourceQueue::Supported());
  EXPECT_FALSE(SourceQueue::ReadsWhole());
  test::ScratchDir dir;
  std::vector<std::string> names;
  for (int i = 0; i < 12; ++i) {
    names.push_back(dir / std::string("f").append(std::to_string(i)).append(".txt"));
    test::WriteFile(names.back(), std::string(300 << 10, 'y'));
  }
  SourceQueue queue;
  queue.Start(names, NeverPassedOver);
  for (std::size_t i = 0; i < names.size(); ++i) {
    queue.Reached(i);
    IoBuffer buffer;
    std::size_t length = 0;
    FileVersion version;
    version.size = 300 << 10;
    EXPECT_FALSE(SourceQueue::Take(names[i].c_str(), version, buffer, length));
    EXPECT_EQ(test::ReadFile(names[i]).size(), std::size_t{300 << 10});
  }
  queue.Stop();
}

}  // namespace
}  // namespace vorl
