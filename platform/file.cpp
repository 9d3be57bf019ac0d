// What a File does the same way on every system: the opens of the program's
// own files, which the system's OpenOwn makes safe, and the close.
#include "platform/file.h"

#include <fcntl.h>

namespace vorl {

File::~File() { Close(); }

int File::OpenRead(const char* path, File& file) { return OpenOwn(path, O_RDONLY, file); }

int File::CreateReadWrite(const char* path, File& file) {
  return OpenOwn(path, O_RDWR | O_CREAT | O_TRUNC, file);
}

int File::CreateWrite(const char* path, File& file) {
  return OpenOwn(path, O_WRONLY | O_CREAT | O_TRUNC, file);
}

int File::OpenUpdate(const char* path, File& file) { return OpenOwn(path, O_RDWR, file); }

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
