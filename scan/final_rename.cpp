// A single part whose name is taken must not be lost: the single-part work
// file that keeps it is emptied by the next single part. So it takes the
// first free numbered name beside the target ("pic(1).jpg"), unless the name
// already holds the very same bytes, as after a second run over the same
// folder, where a copy would only add clutter.
#include "scan/final_rename.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "decode/name_mark.h"
#include "driver/decode_state.h"
#include "platform/console.h"
#include "platform/names.h"
#include "scan/decode_into_work_file.h"

namespace vorl {

namespace {

// The highest number that a taken name is tried with.
constexpr int kLastNumberedName = 999;

// Reports that the name `path` could not be given, and counts it.
void ReportNotStored(const char* path, int result) {
  if (result == kRenameTargetExists) {
    Print("File exists already: (%s)\r\n", path);
  } else {
    Print("Cannot create target file (%s) [reason: %d]\r\n", path, result);
  }
  ++decodeState.errorCount;
}

// True when `one` and `other` hold the same bytes; reads both from their start.
bool SameBytes(File& one, File& other) {
  const long long length = one.Length();
  if (length < 0 || length != other.Length()) return false;
  if (one.Seek(0) != 0 || other.Seek(0) != 0) return false;
  for (;;) {
    const char* oneData;
    const char* otherData;
    std::size_t oneLength;
    std::size_t otherLength;
    one.PeekBuffered(oneData, oneLength);
    if (oneLength == 0 && one.Refill()) one.PeekBuffered(oneData, oneLength);
    other.PeekBuffered(otherData, otherLength);
    if (otherLength == 0 && other.Refill()) other.PeekBuffered(otherData, otherLength);
    if (oneLength == 0 || otherLength == 0) {
      return oneLength == otherLength && one.ReadErrno() == 0 && other.ReadErrno() == 0;
    }
    const std::size_t compared = std::min(oneLength, otherLength);
    if (std::memcmp(oneData, otherData, compared) != 0) return false;
    one.Consume(compared);
    other.Consume(compared);
  }
}

// Writes all the bytes of `from`, read from its start, to `to`. Returns 0 or errno.
int CopyBytes(File& from, File& to) {
  if (const int error = from.Seek(0)) return error;
  for (;;) {
    const char* data;
    std::size_t length;
    from.PeekBuffered(data, length);
    if (length == 0) {
      if (!from.Refill()) return from.ReadErrno();
      continue;
    }
    if (const int error = to.Write(data, length)) return error;
    from.Consume(length);
  }
}

// Gives a decoded single part its name: the work file under the work name
// (the named road), or a file without a name.
class SinglePartNamer {
 public:
  SinglePartNamer(const char* workPath, File* unnamed) : workPath_(workPath), unnamed_(unnamed) {}

  // Gives the file the name `path`, never replacing anything. Returns 0,
  // kRenameTargetExists or errno.
  int Place(const char* path) {
    if (std::strcmp(path, workPath_) == 0) return kRenameTargetExists;
    if (unnamed_ != nullptr) {
      const int error = unnamed_->LinkAs(path);
      if (!MeansNoHardLinks(error)) return error;
      if (const int copyError = MoveUnderWorkName()) return copyError;
    }
    return RenameNoReplace(workPath_, path);
  }

  // True when the regular file `path` (a link is not followed) holds the
  // decoded bytes. The work name itself is another entry.
  bool HoldsSame(const char* path) {
    if (std::strcmp(path, workPath_) == 0) return false;
    File existing;
    if (File::OpenRead(path, existing) != 0) return false;
    if (unnamed_ != nullptr) return SameBytes(existing, *unnamed_);
    File decoded;
    return File::OpenRead(workPath_, decoded) == 0 && SameBytes(existing, decoded);
  }

  // Gives a file without a name the work name: 0 or errno. The named road
  // has it already.
  int KeepUnderWorkName() {
    if (unnamed_ == nullptr) return 0;
    const int error = unnamed_->LinkAs(workPath_);
    return MeansNoHardLinks(error) ? MoveUnderWorkName() : error;
  }

 private:
  // Where a file without a name can get none, its bytes go into a file under
  // the work name, which the named road then renames: under the directory
  // lock, as on that road, since the work name is shared with other runs.
  // Returns 0 or errno; a copy that failed is not made again.
  int MoveUnderWorkName() {
    if (copyError_ != 0) return copyError_;
    lock_.emplace(workPath_);
    // Another process kept the directory: the shared work name is not ours
    // to write, and the bytes stay where they are.
    if (LockTimedOut(*lock_)) return copyError_ = EAGAIN;
    // An old work file gives way rather than being emptied, as on the named road.
    if (KindOfName(workPath_) == NameKind::kRegularFile) {
      [[maybe_unused]] const int ignored = RemoveUnlessDirectory(workPath_);
    }
    File named;
    copyError_ = File::CreateReadWrite(workPath_, named);
    // What stands under the work name where it cannot be opened is not ours.
    if (copyError_ != 0) return copyError_;
    copyError_ = CopyBytes(*unnamed_, named);
    // Some file systems report a lost write only when the file is closed.
    if (const int closeError = named.Close(); copyError_ == 0) copyError_ = closeError;
    if (copyError_ != 0) {
      // A copy that may lack bytes is no work file to keep.
      [[maybe_unused]] const int ignored = RemoveUnlessDirectory(workPath_);
      return copyError_;
    }
    unnamed_ = nullptr;
    return 0;
  }

  const char* workPath_;
  File* unnamed_;  // the decoded file while it has no name, else nullptr
  int copyError_ = 0;
  std::optional<DirectoryLock> lock_;
};

bool StoreSinglePart(SinglePartNamer& namer, char* storedPath) {
  const DecodeState& state = decodeState;
  std::strcpy(storedPath, state.targetPath);
  const int result = namer.Place(storedPath);
  if (result == 0) return true;
  ReportNotStored(storedPath, result);
  if (result != kRenameTargetExists || namer.HoldsSame(storedPath)) return false;
  for (int number = 1; number <= kLastNumberedName; ++number) {
    char mark[16];
    std::snprintf(mark, sizeof mark, "(%d)", number);
    FormMarkedPath(mark, storedPath);
    const int placed = namer.Place(storedPath);
    if (placed == 0) return true;
    if (placed != kRenameTargetExists) {
      // The data stay under the work name, as where every name is taken; but
      // a failure is said, as it is for the target.
      ReportNotStored(storedPath, placed);
      return false;
    }
    if (namer.HoldsSame(storedPath)) return false;
  }
  return false;
}

}  // namespace

bool RenameToTarget(const char* workPath) {
  const int result = RenameNoReplace(workPath, decodeState.targetPath);
  if (result == 0) return true;
  ReportNotStored(decodeState.targetPath, result);
  return false;
}

bool RenameSinglePart(const char* workPath, char* storedPath) {
  SinglePartNamer namer(workPath, nullptr);
  return StoreSinglePart(namer, storedPath);
}

bool LinkSinglePart(File& work, const char* workPath, bool decoded, char* storedPath) {
  SinglePartNamer namer(workPath, &work);
  if (decoded && StoreSinglePart(namer, storedPath)) return true;
  if (namer.KeepUnderWorkName() != 0) {
    Print("AutoDecode: Cannot create DesFile (%s)\r\n", workPath);
    ++decodeState.errorCount;
  }
  return false;
}

}  // namespace vorl
