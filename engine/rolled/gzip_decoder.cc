// gzip members, through zlib.
#include <zlib.h>

#include <algorithm>
#include <limits>

#include "engine/exit_status.h"
#include "engine/rolled/decoders.h"

namespace skerrow {
namespace {

// A 32 KiB window inside a gzip wrapper, and no other wrapper.
constexpr int k_gzip_window_bits = 15 + 16;

// Keeps one zlib stream for its whole life; each decode() call lends it the caller's buffers and
// moves their cursors by what inflate used and filled.
class GzipDecoder final : public Decoder {
 public:
  GzipDecoder() : Decoder(Compression::gzip) {
    if (inflateInit2(&z_, k_gzip_window_bits) != Z_OK) fail_memory();
  }
  ~GzipDecoder() override { inflateEnd(&z_); }

  Step decode(DecoderInput& in, DecoderOutput& out) override {
    z_.next_in = const_cast<unsigned char*>(in.next);
    // zlib counts in uInt, so a larger buffer is offered in part; the rest stays in `left` for a
    // later call.
    z_.avail_in = static_cast<uInt>(std::min<std::size_t>(in.left, std::numeric_limits<uInt>::max()));
    z_.next_out = reinterpret_cast<unsigned char*>(out.next);
    z_.avail_out = static_cast<uInt>(std::min<std::size_t>(out.left, std::numeric_limits<uInt>::max()));
    uInt in_before = z_.avail_in, out_before = z_.avail_out;
    int result = inflate(&z_, Z_NO_FLUSH);
    // With 100 bytes offered and 40 still in avail_in, `next` moves on 60. Bytes after a member's
    // end thus stay unread for the next one.
    in.next += in_before - z_.avail_in;
    in.left -= in_before - z_.avail_in;
    out.next += out_before - z_.avail_out;
    out.left -= out_before - z_.avail_out;
    // Z_BUF_ERROR: no progress was possible, which the reader tells.
    if (result == Z_OK || result == Z_BUF_ERROR) return Step::going;
    return result == Z_STREAM_END ? Step::frame_end : fault();
  }

  // Keeps the allocated state and the window setting; needed after frame_end before another member
  // can be decoded.
  void restart() override { inflateReset(&z_); }

 private:
  // Zeroed because inflateInit2 reads the allocator fields: null selects zlib's own.
  z_stream z_{};
};

}  // namespace

std::unique_ptr<Decoder> gzip_decoder() { return std::make_unique<GzipDecoder>(); }

}  // namespace skerrow
