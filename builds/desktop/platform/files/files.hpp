// File-system steps that report their failures as "OP PATH: cause" texts
// (the cause in the system's words, lower case): the session file and its
// directory read, made, replaced and removed, and the kinds of the entries
// that the trust store names.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace tovran::files {

// "OP PATH: cause" for an errno value, e.g. "open /x: permission denied".
std::string errorText(std::string_view op, std::string_view path, int err);

// Creates `dir` and every missing directory above it with `mode` (as
// reduced by the file-creation mask); existing ones are left as they are.
// Succeeds when `dir` is a directory afterwards; otherwise fails with the
// first mkdir that failed for another reason than an existing entry
// ("mkdir PATH: permission denied"), or "mkdir DIR: not a directory" when
// something else stands where `dir` should be.
Result<void> makeDirectories(const std::string& dir, mode_t mode);

// Puts `contents` at `path` as a new regular file of mode 0600, whatever
// stood there before and whatever the file-creation mask: the bytes go to
// a new file in the same directory (created exclusively, never through a
// link), are flushed to disk, and that file is renamed over `path`. A
// symbolic link at `path` is replaced, not followed. Until the rename what
// stood at `path` is untouched, and a failure leaves it exactly as it was
// and removes the new file. Fails with the first step that failed: "open
// TEMP: …", "chmod TEMP: …", "write TEMP: …", "fsync TEMP: …", "close
// TEMP: …" or "rename TEMP PATH: …", where TEMP is the new file's path.
Result<void> replaceFile(const std::string& path, std::string_view contents);

// Removes what stands at `path`: a file, a link or an empty directory.
// Nothing there (or a file where a directory above it belongs) is success;
// anything that stays fails as "remove PATH: cause".
Result<void> removeEntry(const std::string& path);

// What a path names, links followed.
enum class EntryKind { Regular, Directory, Other };

// The kind of what `path` names; "stat PATH: cause" when it cannot be
// looked at (nothing there, among others).
Result<EntryKind> entryKind(const std::string& path);

// The bytes of the regular file at `path`, which may hold at most
// `maxBytes`. It is opened without blocking, so that a FIFO in its place
// cannot hold the program. Fails with "open PATH: cause", "read PATH: is a
// directory", "read PATH: not a regular file" (a FIFO, a device, or
// anything that cannot be looked at once open), "read PATH: cause", or
// "read PATH: file too large" past `maxBytes`.
Result<std::string> readRegularFile(const std::string& path, std::size_t maxBytes);

// One entry of a directory being listed.
class DirectoryEntry {
 public:
  DirectoryEntry(int directoryFd, const char* name) : directoryFd_(directoryFd), name_(name) {}
  std::string_view name() const { return name_; }
  // The kind of what the entry names, links followed; "stat NAME: cause"
  // when it cannot be looked at.
  Result<EntryKind> kind() const;

 private:
  int directoryFd_;
  const char* name_;
};

// Calls `visit` with each entry of the directory `dir` ("." and ".."
// among them), in the order the system lists them, until it returns
// false. Fails with "opendir DIR: cause" when it cannot be listed.
Result<void> visitDirectory(const std::string& dir,
                            const std::function<bool(const DirectoryEntry&)>& visit);

}  // namespace tovran::files
