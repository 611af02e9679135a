// Reading a compressed rolled log as the bytes it holds uncompressed, whatever its format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/rolled/decoder.h"

namespace skerrow {

// The uncompressed bytes of a compressed file, every frame in turn as the format's own tool
// (`gzip -dc`, `xz -dc`, `zstd -dc`, `bzip2 -dc`) gives them, read through a descriptor that the
// reader does not close. Positions count uncompressed bytes, so a position is reached by reading
// up to it. With `end`, no compressed byte from there on is read: the file ends there. Without a
// decoder (a format this build cannot read) every file reads as corrupt.
class CompressedReader {
 public:
  CompressedReader(std::unique_ptr<Decoder> decoder, int fd, std::int64_t end = -1);
  ~CompressedReader();
  CompressedReader(const CompressedReader&) = delete;
  CompressedReader& operator=(const CompressedReader&) = delete;

  // Fills `data` with n bytes unless the data ends or fails first: then the count is short and
  // every later call returns 0 (the last frame ended cleanly, at the end of the file or before
  // bytes that begin no frame: zero padding or trailing garbage) or -1 (the data is corrupt or
  // cut short, is not of the format, asks more memory than the decoder may take, or could not be
  // read). How many bytes come before a failure can depend on the sizes of the reads.
  std::int64_t read(char* data, std::size_t n);
  // Uncompressed bytes read so far.
  std::int64_t position() const;
  // True once the data has been found corrupt, cut short or unreadable.
  bool failed() const;
  // Why it failed, naming the byte of the file where ("corrupt gzip data at byte 1234"); empty
  // when it has not.
  const std::string& fault() const;
  // Starts again from the first byte of the file; false when the descriptor cannot go there.
  bool rewind();

 private:
  struct Stream;
  std::unique_ptr<Stream> stream_;
};

}  // namespace skerrow
