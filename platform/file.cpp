// What a File does the same way on every system: its open, over the system's
// OpenFile (platform/os.h), its seek and its close.
#include "platform/file.h"

#include <utility>

namespace vorl {

int OwnedHandle::Close() {
  if (!handle_.IsOpen()) return 0;
  return CloseOsHandle(std::exchange(handle_, OsHandle{}));
}

File::~File() { Close(); }

int File::Open(const char* path, OpenIntent intent, File& file) {
  OpenedFile opened;
  if (const int error = OpenFile(path, intent, opened)) return error;
  File made;
  made.channel_ = IoChannel(std::move(opened.handle));
  made.lengthAtOpen_ = opened.lengthAtOpen;
  if (opened.content) made.reader_.Adopt(std::move(opened.content), opened.contentLength);
  // What `file` held is closed as Close would, its gathered writes passed on.
  file.Close();
  file = std::move(made);
  return 0;
}

int File::Seek(long long offset) {
  const int error = Flush();
  reader_.Drop();  // what was read, or read ahead, is not what follows `offset`
  if (const int seekError = SeekTo(channel_.Settled(), offset)) return seekError;
  return error;
}

int File::Close() {
  if (!channel_.IsOpen()) return 0;
  lengthAtOpen_ = -1;
  const int flushError = Flush();
  const int closeError = channel_.Close();
  // The worker is gone with the channel: the buffers are free to go.
  reader_.Release();
  writer_.Release();
  return flushError != 0 ? flushError : closeError;
}

}  // namespace vorl
