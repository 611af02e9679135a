#include "engine/rolled/inflate.h"

#include <zlib.h>

#include <algorithm>
#include <limits>
#include <new>

#include "engine/fatal.h"
#include "platform/platform.h"

namespace skerrow {
namespace {

constexpr std::size_t k_input_size = 64 * 1024;
// A 32 KiB window inside a gzip wrapper, and no other wrapper.
constexpr int k_gzip_window_bits = 15 + 16;

enum class State { reading, ended, failed };

}  // namespace

struct GzipReader::Stream {
  int fd;
  std::int64_t end;     // -1: none
  std::int64_t taken = 0;  // compressed bytes read from the file
  z_stream z{};
  State state = State::reading;
  // True between members: the data may end here, and only here, cleanly. An empty file is no
  // gzip data, as for gzip -dc.
  bool between_members = false;
  std::int64_t position = 0;
  unsigned char input[k_input_size];

  // Takes the next compressed bytes; at the end of the file or a read error, ends the reading.
  bool refill() {
    std::int64_t want = end >= 0 ? std::min<std::int64_t>(end - taken, sizeof input) : sizeof input;
    std::int64_t got = want > 0 ? read_some(fd, reinterpret_cast<char*>(input), static_cast<std::size_t>(want)) : 0;
    if (got > 0) {
      taken += got;
      z.next_in = input;
      z.avail_in = static_cast<uInt>(got);
      return true;
    }
    state = got == 0 && between_members ? State::ended : State::failed;
    return false;
  }

  // Between members, with input at hand: true when the next bytes begin a member (the gzip magic
  // number). Anything else ends the data cleanly, since nothing of the log follows: zero bytes
  // that pad the file, or trailing garbage, as gzip -dc ends on them. A lone first byte of the
  // magic number at the end of the file is a member cut short.
  bool member_follows() {
    if (z.avail_in < 2) {
      input[0] = *z.next_in;
      std::int64_t got = read_some(fd, reinterpret_cast<char*>(input) + 1, sizeof input - 1);
      if (got < 0) {
        state = State::failed;
        return false;
      }
      z.next_in = input;
      z.avail_in = static_cast<uInt>(1 + got);
    }
    if (z.avail_in >= 2 && z.next_in[0] == 0x1f && z.next_in[1] == 0x8b) return true;
    state = z.avail_in < 2 && z.next_in[0] == 0x1f ? State::failed : State::ended;
    return false;
  }
};

GzipReader::GzipReader(int fd, std::int64_t end) : stream_(new (std::nothrow) Stream) {
  if (!stream_ || inflateInit2(&stream_->z, k_gzip_window_bits) != Z_OK) fail(2, "Memory error");
  stream_->fd = fd;
  stream_->end = end;
}

GzipReader::~GzipReader() { inflateEnd(&stream_->z); }

// Each pass inflates into what is left of `data`, taking new input when the last is used up. A
// member's end resets the stream for the next member, if the bytes after it begin one.
std::int64_t GzipReader::read(char* data, std::size_t n) {
  Stream& s = *stream_;
  if (s.state != State::reading) return s.state == State::ended ? 0 : -1;
  std::size_t got = 0;
  while (got < n && (s.z.avail_in > 0 || s.refill())) {
    if (s.between_members && !s.member_follows()) break;
    uInt room = static_cast<uInt>(std::min<std::size_t>(n - got, std::numeric_limits<uInt>::max()));
    s.z.next_out = reinterpret_cast<unsigned char*>(data + got);
    s.z.avail_out = room;
    uInt input_before = s.z.avail_in;
    int result = inflate(&s.z, Z_NO_FLUSH);
    got += room - s.z.avail_out;
    if (result == Z_STREAM_END) {
      inflateReset(&s.z);
      s.between_members = true;
    } else if (result == Z_OK) {
      if (s.z.avail_in != input_before) s.between_members = false;
    } else {
      // With input and room, inflate always gets on (Z_BUF_ERROR only when it cannot): anything
      // else is a fault in the data, and stopping here also keeps a fault from spinning.
      s.state = State::failed;
      break;
    }
  }
  s.position += static_cast<std::int64_t>(got);
  if (got == 0 && s.state == State::failed) return -1;
  return static_cast<std::int64_t>(got);
}

std::int64_t GzipReader::position() const { return stream_->position; }

bool GzipReader::failed() const { return stream_->state == State::failed; }

bool GzipReader::rewind() {
  Stream& s = *stream_;
  inflateReset(&s.z);
  s.z.avail_in = 0;
  s.between_members = false;
  s.position = 0;
  s.taken = 0;
  s.state = seek_to(s.fd, 0) ? State::reading : State::failed;
  return s.state == State::reading;
}

}  // namespace skerrow
