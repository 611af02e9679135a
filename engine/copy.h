// Copying a log, or a rolled log, from its position to its end onto standard output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace skerrow {

// An open log and the byte offset it stands at; the descriptor is closed with it. Reading stops
// at `end` where one is set: a rolled log ends at the size it had when the run opened it.
struct Source {
  explicit Source(int descriptor) : fd(descriptor) {}
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;
  ~Source() { close(); }
  void close();

  int fd;
  std::int64_t position = 0;
  std::int64_t end = -1;  // -1: wherever the data ends
};

// The run's one read buffer: read_buffer_size bytes per read and per write (one spare byte, as
// the buffer has always had). Allocation failure ends the run with "Memory error" and status 2.
struct ReadBuffer {
  explicit ReadBuffer(std::int32_t bytes);
  std::int32_t size;
  std::unique_ptr<char[]> data;
};

// Reads until `n` bytes, the end of the data or an error, as a buffered stream's read does, so
// only the end of the data (or a failure) makes the count short.
std::size_t read_full(int fd, char* data, std::size_t n);

// read_full from the source, which moves on by the count read.
std::size_t read_chunk(Source& source, char* data, std::size_t n);

// read_chunk from `at` on; none when the source does not reach `at`.
std::size_t read_chunk_at(Source& source, std::int64_t at, char* data, std::size_t n);

// Moves the source to `offset`, or to its end when `offset` lies beyond the end of a regular
// file. A position that cannot be taken (a negative one, a FIFO) leaves the source where it stood.
void seek_source(Source& source, std::int64_t offset);

// Copies the source to its end: chunk after chunk of buffer.size bytes, ending at the first
// chunk that comes up short, so bytes appended during the copy are copied too. With no_output
// the source is only moved to where the copy would have ended. A failed write to standard
// output ends the run (ERROR 731).
void copy_to_end(Source& source, ReadBuffer& buffer, bool no_output);

// Copies the source as copy_to_end does, but only up to `limit`, where it stops whatever comes
// after: the same chunks, through the kernel where they can go.
void copy_up_to(Source& source, ReadBuffer& buffer, std::int64_t limit);

}  // namespace skerrow
