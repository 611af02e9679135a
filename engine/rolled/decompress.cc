#include "engine/rolled/decompress.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/exit_status.h"
#include "platform/platform.h"

namespace skerrow {
namespace {

constexpr std::size_t k_input_size = 64 * 1024;

enum class State { reading, ended, failed };

}  // namespace

bool Decoder::may_begin_frame(const unsigned char* bytes, std::size_t n) const {
  return std::memcmp(bytes, magic_.data(), std::min(n, magic_.size())) == 0;
}

struct CompressedReader::Stream {
  std::unique_ptr<Decoder> decoder;
  int fd;
  std::int64_t end;        // -1: none
  std::int64_t taken = 0;  // compressed bytes read from the file
  State state = State::reading;
  // True between frames: the data may end here, and only here, cleanly. An empty file holds no
  // frame, as for the formats' own tools.
  bool between_frames = false;
  // True when the last decoding filled the room it had: the decoder may hold more bytes of input
  // already taken, so it is asked again before more input is read.
  bool output_pending = false;
  std::int64_t position = 0;
  DecoderInput in{input, 0};
  unsigned char input[k_input_size];

  // Reads compressed bytes into the input after those at hand, which move to its start: up to
  // `end`, the end of the file or a read error (-1).
  std::int64_t read_more() {
    std::memmove(input, in.next, in.left);
    in.next = input;
    std::int64_t room = static_cast<std::int64_t>(sizeof input - in.left);
    if (end >= 0) room = std::min(room, end - taken);
    char* to = reinterpret_cast<char*>(input + in.left);
    std::int64_t got = room > 0 ? read_some(fd, to, static_cast<std::size_t>(room)) : 0;
    if (got > 0) {
      taken += got;
      in.left += static_cast<std::size_t>(got);
    }
    return got;
  }

  // Takes the next compressed bytes; at the end of the file or a read error, ends the reading.
  bool refill() {
    std::int64_t got = read_more();
    if (got > 0) return true;
    state = got == 0 && between_frames ? State::ended : State::failed;
    return false;
  }

  // Between frames, with input at hand: true when the next bytes begin a frame (the format's
  // magic number). Anything else ends the data cleanly, since nothing of the log follows: zero
  // bytes that pad the file, or trailing garbage, as the formats' tools end on them. The start of
  // a magic number at the end of the file is a frame cut short.
  bool frame_follows() {
    std::size_t wanted = decoder->magic_size();
    std::int64_t got = 1;
    while (in.left < wanted && got > 0) got = read_more();
    if (got < 0) {
      state = State::failed;
      return false;
    }
    bool may_begin = decoder->may_begin_frame(in.next, std::min(in.left, wanted));
    if (may_begin && in.left >= wanted) return true;
    state = may_begin ? State::failed : State::ended;
    return false;
  }
};

CompressedReader::CompressedReader(std::unique_ptr<Decoder> decoder, int fd, std::int64_t end)
    : stream_(new (std::nothrow) Stream) {
  if (!stream_) fail_memory();
  stream_->decoder = std::move(decoder);
  stream_->fd = fd;
  stream_->end = end;
  if (!stream_->decoder) stream_->state = State::failed;
}

CompressedReader::~CompressedReader() = default;

// Each pass decodes into what is left of `data`, taking new input when the last is used up. A
// frame's end readies the decoder for the next frame, if the bytes after it begin one.
std::int64_t CompressedReader::read(char* data, std::size_t n) {
  Stream& s = *stream_;
  if (s.state != State::reading) return s.state == State::ended ? 0 : -1;
  std::size_t got = 0;
  while (got < n) {
    if (s.in.left == 0 && !s.output_pending && !s.refill()) break;
    if (s.between_frames && !s.frame_follows()) break;
    DecoderOutput out{data + got, n - got};
    std::size_t input_before = s.in.left;
    Decoder::Step step = s.decoder->decode(s.in, out);
    std::size_t gave = n - got - out.left;
    got += gave;
    if (step == Decoder::Step::frame_end) {
      s.decoder->restart();
      s.between_frames = true;
      s.output_pending = false;
      continue;
    }
    // With input and room a decoder always gets on: one that does not has met a fault, and
    // stopping here also keeps a fault from spinning.
    bool stuck = gave == 0 && s.in.left == input_before && input_before > 0;
    if (step == Decoder::Step::fault || stuck) {
      s.state = State::failed;
      break;
    }
    if (s.in.left != input_before) s.between_frames = false;
    s.output_pending = out.left == 0;
  }
  s.position += static_cast<std::int64_t>(got);
  if (got == 0 && s.state == State::failed) return -1;
  return static_cast<std::int64_t>(got);
}

std::int64_t CompressedReader::position() const { return stream_->position; }

bool CompressedReader::failed() const { return stream_->state == State::failed; }

bool CompressedReader::rewind() {
  Stream& s = *stream_;
  if (!s.decoder) return true;
  s.decoder->restart();
  s.in = {s.input, 0};
  s.between_frames = false;
  s.output_pending = false;
  s.position = 0;
  s.taken = 0;
  s.state = seek_to(s.fd, 0) ? State::reading : State::failed;
  return s.state == State::reading;
}

}  // namespace skerrow
