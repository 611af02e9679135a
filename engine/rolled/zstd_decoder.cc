// zstd frames, skippable frames among them, through libzstd.
#define ZSTD_STATIC_LINKING_ONLY  // ZSTD_getFrameHeader
#include <zstd.h>
#include <zstd_errors.h>

#include <cstdint>

#include "engine/exit_status.h"
#include "engine/rolled/decoders.h"

namespace skerrow {
namespace {

// The largest window a frame may ask for: 128 MiB, as the zstd tool allows by default (levels up
// to --ultra -22 and --long=27 write no more). A frame that asks more is refused before its window
// is allocated.
constexpr int k_window_log_max = 27;
static_assert(std::uint64_t{1} << k_window_log_max == k_decoder_memory);

class ZstdDecoder final : public Decoder {
 public:
  ZstdDecoder() : Decoder(Compression::zstd), z_(ZSTD_createDStream()) {
    if (!z_ || ZSTD_isError(ZSTD_DCtx_setParameter(z_, ZSTD_d_windowLogMax, k_window_log_max)))
      fail_memory();
  }
  ~ZstdDecoder() override { ZSTD_freeDStream(z_); }

  // A frame whose header says its size must give that many bytes: libzstd does not check that on
  // every path, depending on the room it is given. Only a frame of today's format, or a skippable
  // one, is read: libzstd would also take the formats of its early versions, whose window no
  // limit bounds.
  Step decode(DecoderInput& in, DecoderOutput& out) override {
    if (!header_read_) {
      ZSTD_frameHeader header;
      header_read_ = true;
      if (in.left >= 4 && !may_begin_frame(in.next, 4))
        return fault("a frame of an early zstd version, which this run does not read");
      std::size_t result = ZSTD_getFrameHeader(&header, in.next, in.left);
      if (result == 0 && header.frameType == ZSTD_frame) {
        size_ = header.frameContentSize;
        window_ = header.windowSize;
      } else if (ZSTD_isError(result)) {
        window_ = window_described(in);
      }
    }
    ZSTD_inBuffer from{in.next, in.left, 0};
    ZSTD_outBuffer to{out.next, out.left, 0};
    std::size_t result = ZSTD_decompressStream(z_, &to, &from);
    in = {in.next + from.pos, in.left - from.pos};
    out = {out.next + to.pos, out.left - to.pos};
    given_ += to.pos;
    if (ZSTD_isError(result) && ZSTD_getErrorCode(result) == ZSTD_error_frameParameter_windowTooLarge)
      return fault(too_much_memory("a zstd window of", window_));
    if (ZSTD_isError(result)) return fault();
    if (result != 0) return Step::going;
    return size_ == ZSTD_CONTENTSIZE_UNKNOWN || size_ == given_ ? Step::frame_end : fault();
  }

  // The window that a frame header's window descriptor asks, which ZSTD_getFrameHeader does not
  // give where it exceeds what libzstd can take here at all (2 GiB on a 32-bit build): 2^(10 +
  // exponent) and mantissa eighths of it. None for a single-segment frame, which has no
  // descriptor, or where the header is not at hand.
  static unsigned long long window_described(const DecoderInput& in) {
    constexpr unsigned char k_single_segment = 0x20;
    if (in.left < 6 || (in.next[4] & k_single_segment)) return 0;
    unsigned long long base = 1ull << (10 + (in.next[5] >> 3));
    return base + base / 8 * (in.next[5] & 7);
  }

  void restart() override {
    ZSTD_DCtx_reset(z_, ZSTD_reset_session_only);
    header_read_ = false;
    size_ = ZSTD_CONTENTSIZE_UNKNOWN;
    window_ = 0;
    given_ = 0;
  }

  // A zstd frame, or a skippable frame.
  bool may_begin_frame(const unsigned char* bytes, std::size_t n) const override {
    return begins_zstd_skippable_frame(bytes, n) || Decoder::may_begin_frame(bytes, n);
  }

 private:
  ZSTD_DStream* z_;
  bool header_read_ = false;  // the frame's header was looked at, when it was at hand
  unsigned long long size_ = ZSTD_CONTENTSIZE_UNKNOWN;  // as the header says
  unsigned long long window_ = 0;  // as the header says
  unsigned long long given_ = 0;
};

}  // namespace

std::unique_ptr<Decoder> zstd_decoder() { return std::make_unique<ZstdDecoder>(); }

}  // namespace skerrow
