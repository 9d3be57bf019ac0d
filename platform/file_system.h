// Operations on names in the file system, as opposed to open files.
#pragma once

namespace vorl {

// RenameNoReplace result when the target name is taken.
constexpr int kRenameTargetExists = -1;

// Gives the file `from` the name `to`, but never replaces anything that stands
// under `to` (renameat2 with RENAME_NOREPLACE on Linux, or link + unlink where
// the system or the file system lacks it). Where the file system has neither
// (some mounts of remote storage), a plain rename once lstat finds nothing
// under `to`: the caller holds the directory lock, so that no run of ours comes
// between the two. Returns 0 on success, kRenameTargetExists when `to` exists,
// else the errno of the failed call.
[[nodiscard]] int RenameNoReplace(const char* from, const char* to);

// True when `error`, from giving a file a second name (link, linkat), says
// that the file system gives no file one, rather than that this name failed.
[[nodiscard]] bool MeansNoHardLinks(int error);

// Renames `from` over `to` in one atomic step, replacing a file that stands
// there (rename). Returns 0 or the errno of the failed call.
[[nodiscard]] int RenameReplacing(const char* from, const char* to);

// Removes the name `path` unless it is a directory (unlink). A name that does
// not exist is not an error. Returns 0 or the errno of the failed call.
int RemoveUnlessDirectory(const char* path);

enum class NameKind { kNothing, kRegularFile, kOther };

// What stands under `path` itself (lstat): nothing, a regular file, or
// anything else (a directory, a symbolic link, a device...).
[[nodiscard]] NameKind KindOfName(const char* path);

// True when anything at all stands under `path`, a dangling symbolic link
// included (lstat succeeds).
[[nodiscard]] bool NameExists(const char* path);

// Length of the regular file that stands under `path` itself (lstat: a
// symbolic link counts as no regular file), or -1 when there is none.
[[nodiscard]] long long RegularFileLength(const char* path);

}  // namespace vorl
