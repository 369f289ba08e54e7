// An unnamed temporary file: made in a directory, but with no name there,
// so nothing is left behind however the process ends, and no other
// process can open it by a path. Mode 0600. Written at its end, read back
// from any place, emptied again; closed by its destructor.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/result.hpp"

namespace tovran::files {

// $TMPDIR when it is set and not empty, else /tmp.
std::string temporaryDirectory();

class TemporaryFile {
 public:
  // A new file in `dir`, opened with O_TMPFILE so that it never has a
  // name. Fails as "open DIR: cause" when that cannot be done, the file
  // system having no such files among the causes: a file made under a
  // name and then unlinked would leave that name behind if the process
  // were killed in between.
  static Result<TemporaryFile> create(const std::string& dir);

  TemporaryFile(TemporaryFile&& other) noexcept;
  TemporaryFile& operator=(TemporaryFile&& other) noexcept;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile();

  // Writes all of `bytes` after what the file holds. False when a write
  // fails (the disk is full, a file-size limit, an I/O error): size() is
  // then what it was before, and the bytes of the failed write that did
  // reach the file lie past it.
  bool append(std::string_view bytes);

  // The bytes the file holds.
  std::size_t size() const { return size_; }

  // Reads up to `capacity` bytes from `offset` into `buffer`, never past
  // size(); the count read, 0 at the end or on a failed read.
  std::size_t readAt(std::size_t offset, char* buffer, std::size_t capacity) const;

  // Empties the file (size() is 0 again).
  void clear();

 private:
  explicit TemporaryFile(int fd) : fd_(fd) {}

  int fd_ = -1;
  std::size_t size_ = 0;
};

}  // namespace tovran::files
