#include "engine/rolled/decompress.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>
#include <string_view>

#include "engine/exit_status.h"
#include "platform/platform.h"

namespace skerrow {
namespace {

constexpr std::size_t k_input_size = 64 * 1024;
// At a frame's start, at least this many bytes are at hand where the file holds them, so that a
// decoder sees a whole frame header (zstd's are at most 18 bytes) before it takes any of it.
constexpr std::size_t k_header_at_hand = 32;

enum class State { reading, ended, failed };

}  // namespace

std::string size_text(std::uint64_t bytes) {
  static constexpr const char* units[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
  std::size_t unit = 0;
  std::uint64_t size = bytes;
  // A whole number of the larger unit, or rounded up to the unit that keeps it at most 4 digits.
  while (unit + 1 < std::size(units) && size >= 1024 && (size % 1024 == 0 || size >= 10240)) {
    size = size / 1024 + (size % 1024 != 0);
    ++unit;
  }
  return std::to_string(size) + " " + units[unit];
}

std::string too_much_memory(std::string_view what, std::uint64_t asked) {
  return std::string(what) + " " + size_text(asked) + ", more than the " + size_text(k_decoder_memory) +
         " this run allows";
}

bool Decoder::may_begin_frame(const unsigned char* bytes, std::size_t n) const {
  return std::memcmp(bytes, magic_.data(), std::min(n, magic_.size())) == 0;
}

struct CompressedReader::Stream {
  std::unique_ptr<Decoder> decoder;
  int fd;
  std::int64_t end;        // -1: none
  std::int64_t taken = 0;  // compressed bytes read from the file
  State state = State::reading;
  std::string fault;  // why it failed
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

  void fail_with(std::string reason) {
    state = State::failed;
    fault = std::move(reason);
  }
  // Ends the reading for `reason`, at the first byte of the file not yet decoded.
  void fail_at(std::string_view reason) {
    fail_with(std::string(reason) + " at byte " + std::to_string(taken - static_cast<std::int64_t>(in.left)));
  }
  // Ends the reading after a failed read of the file (got -1), or at its end inside a frame: the
  // byte named is then the end.
  void fail_reading(std::int64_t got) {
    if (got < 0) fail_at("a read error");
    else fail_with(std::string(decoder->name()) + " data cut short at byte " + std::to_string(taken));
  }

  // Takes the next compressed bytes; at the end of the file or a read error, ends the reading.
  bool refill() {
    std::int64_t got = read_more();
    if (got > 0) return true;
    if (got == 0 && between_frames) state = State::ended;
    else fail_reading(got);
    return false;
  }

  // Between frames, with input at hand: true when the next bytes begin a frame (the format's
  // magic number). Anything else ends the data cleanly, since nothing of the log follows: zero
  // bytes that pad the file, or trailing garbage, as the formats' tools end on them. The start of
  // a magic number at the end of the file is a frame cut short.
  bool frame_follows() {
    std::size_t wanted = decoder->magic_size();
    std::int64_t got = 1;
    while (in.left < k_header_at_hand && got > 0) got = read_more();
    if (got < 0) {
      fail_reading(got);
      return false;
    }
    bool may_begin = decoder->may_begin_frame(in.next, std::min(in.left, wanted));
    if (may_begin && in.left >= wanted) return true;
    if (may_begin) fail_reading(0);
    else state = State::ended;
    return false;
  }
};

CompressedReader::CompressedReader(std::unique_ptr<Decoder> decoder, int fd, std::int64_t end)
    : stream_(new (std::nothrow) Stream) {
  if (!stream_) fail_memory();
  stream_->decoder = std::move(decoder);
  stream_->fd = fd;
  stream_->end = end;
  if (!stream_->decoder) stream_->fail_with("data of a format this build does not read");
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
      const std::string& reason = s.decoder->fault_reason();
      if (reason.empty()) s.fail_at("corrupt " + std::string(s.decoder->name()) + " data");
      else s.fail_with(reason);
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

const std::string& CompressedReader::fault() const { return stream_->fault; }

bool CompressedReader::rewind() {
  Stream& s = *stream_;
  if (!s.decoder) return true;
  s.decoder->restart();
  s.in = {s.input, 0};
  s.between_frames = false;
  s.output_pending = false;
  s.position = 0;
  s.taken = 0;
  s.fault.clear();
  s.state = State::reading;
  if (!seek_to(s.fd, 0)) s.fail_with("a failed seek to its start");
  return s.state == State::reading;
}

}  // namespace skerrow
