// A rolled log read as the bytes it holds, whether it is stored plain or compressed, so that
// which part of it to print is decided the same way for both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/copy.h"
#include "engine/offset_record.h"
#include "engine/rolled/compression.h"
#include "engine/rolled/decompress.h"

namespace skerrow {

// Where a copy ended, in the rolled log's own (uncompressed) bytes, and whether its data ended
// as it should: false when compressed data was corrupt, cut short or unreadable, or the file was
// not there to read; then why, where the file was there (CompressedReader::fault).
struct CopyEnd {
  std::int64_t position;
  bool clean;
  std::string fault = {};
};

class Generation {
 public:
  virtual ~Generation() = default;
  // The bytes from position - k_bytes_before (or 0) up to position: fewer when the data ends
  // first, none for a position of 0 or less.
  std::string bytes_before(std::int64_t position);
  // True when every byte it holds is the byte at the same place in `whole`: it is a copy of the
  // start of `whole`, or of all of it. Read up to the first difference, so a file that only
  // shares its first line with `whole` (a header) costs little.
  bool is_start_of(Generation& whole);
  // Copies from `position` to the end onto standard output through the run's buffer (nothing
  // from a position at or past the end; from the start for a negative one); with no_output the
  // bytes are only passed over. A failed write ends the run (ERROR 731).
  virtual CopyEnd copy_from(std::int64_t position, ReadBuffer& buffer, bool no_output) = 0;
  // As copy_from, but only up to `limit`, which is not passed.
  virtual CopyEnd copy_between(std::int64_t position, std::int64_t limit, ReadBuffer& buffer,
                               bool no_output) = 0;
  // Just past the last "\n" of the bytes from `position` to the end, or `position` (0 for a
  // negative one) when they hold none.
  virtual std::int64_t last_line_end(std::int64_t position) = 0;
  // Where its bytes end; for compressed data found by reading on to the end.
  virtual std::int64_t data_end() = 0;
  // True when a position is reached only by reading every byte before it (compressed data).
  virtual bool read_from_start() const = 0;

 private:
  // Reads up to n bytes from `start` on, fewer only when the data ends first.
  virtual std::size_t read_at(std::int64_t start, char* data, std::size_t n) = 0;
};

// A plain rolled log: its bytes are the file's up to the source's end, read as copy_to_end()
// reads a log.
class PlainGeneration final : public Generation {
 public:
  explicit PlainGeneration(Source& source) : source_(source) {}
  CopyEnd copy_from(std::int64_t position, ReadBuffer& buffer, bool no_output) override;
  CopyEnd copy_between(std::int64_t position, std::int64_t limit, ReadBuffer& buffer, bool no_output) override;
  // Found by reading backwards from the end.
  std::int64_t last_line_end(std::int64_t position) override;
  std::int64_t data_end() override;
  bool read_from_start() const override { return false; }

 private:
  std::size_t read_at(std::int64_t start, char* data, std::size_t n) override;
  Source& source_;
};

// A compressed rolled log, read through the descriptor of `source` up to the source's end;
// `source` must outlive it. A position behind the bytes read so far starts the reading again
// from the file's first byte. Of a format this build cannot read, every file reads as corrupt.
// Its bytes go out in large blocks of its own, not through the run's buffer.
class CompressedGeneration final : public Generation {
 public:
  CompressedGeneration(Source& source, Compression compression)
      : reader_(decoder_for(compression), source.fd, source.end) {}
  CopyEnd copy_from(std::int64_t position, ReadBuffer& buffer, bool no_output) override;
  CopyEnd copy_between(std::int64_t position, std::int64_t limit, ReadBuffer& buffer, bool no_output) override;
  // Found by decompressing the rest once: compressed data cannot be read backwards.
  std::int64_t last_line_end(std::int64_t position) override;
  std::int64_t data_end() override;
  bool read_from_start() const override { return true; }

 private:
  std::size_t read_at(std::int64_t start, char* data, std::size_t n) override;
  // Reads and drops bytes up to `position`, from the start again when it lies behind.
  void skip_to(std::int64_t position);
  // Reads on as CompressedReader::read does, keeping the last bytes read, so that the bytes before the
  // position reached are at hand without reading the data again from its start.
  std::int64_t read(char* data, std::size_t n);
  // Reads on into the block, as read() does.
  std::int64_t read_block(std::size_t n);

  CompressedReader reader_;
  std::string last_;  // up to k_bytes_before bytes, ending at the reader's position
  // What is decompressed goes out through this, allocated when first needed.
  std::unique_ptr<char[]> block_;
};

}  // namespace skerrow
