// Reading a gzip-compressed rolled log as the bytes it holds uncompressed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace skerrow {

// The uncompressed bytes of a gzip file, every member in turn as `gzip -dc` gives them, read
// through a descriptor that the reader does not close. Positions count uncompressed bytes, so a
// position is reached by reading up to it. With `end`, no compressed byte from there on is read:
// the file ends there. A build without zlib reads every file as corrupt (k_has_gzip in
// build_platform.h tells which build this is).
class GzipReader {
 public:
  explicit GzipReader(int fd, std::int64_t end = -1);
  ~GzipReader();
  GzipReader(const GzipReader&) = delete;
  GzipReader& operator=(const GzipReader&) = delete;

  // Fills `data` with n bytes unless the data ends or fails first: then the count is short and
  // every later call returns 0 (the last member ended cleanly, at the end of the file or before
  // bytes that begin no member: zero padding or trailing garbage) or -1 (the data is corrupt or
  // cut short, is not gzip at all, or could not be read). How many bytes come before a failure can
  // depend on the sizes of the reads.
  std::int64_t read(char* data, std::size_t n);
  // Uncompressed bytes read so far.
  std::int64_t position() const;
  // True once the data has been found corrupt, cut short or unreadable.
  bool failed() const;
  // Starts again from the first byte of the file; false when the descriptor cannot go there.
  bool rewind();

 private:
  struct Stream;
  std::unique_ptr<Stream> stream_;
};

}  // namespace skerrow
