// zstd frames, skippable frames among them, through libzstd.
#define ZSTD_STATIC_LINKING_ONLY  // ZSTD_getFrameHeader
#include <zstd.h>

#include "engine/exit_status.h"
#include "engine/rolled/decoders.h"

namespace skerrow {
namespace {

// The largest window a frame may ask for, 2 MiB: what zstd's default level writes. A frame that
// asks more (a higher level, --long) is found corrupt before its window is allocated.
constexpr int k_window_log_max = 21;

class ZstdDecoder final : public Decoder {
 public:
  ZstdDecoder() : Decoder(magic_of(Compression::zstd)), z_(ZSTD_createDStream()) {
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
      if (in.left >= 4 && !may_begin_frame(in.next, 4)) return Step::fault;
      if (ZSTD_getFrameHeader(&header, in.next, in.left) == 0 && header.frameType == ZSTD_frame)
        size_ = header.frameContentSize;
    }
    ZSTD_inBuffer from{in.next, in.left, 0};
    ZSTD_outBuffer to{out.next, out.left, 0};
    std::size_t result = ZSTD_decompressStream(z_, &to, &from);
    in = {in.next + from.pos, in.left - from.pos};
    out = {out.next + to.pos, out.left - to.pos};
    given_ += to.pos;
    if (ZSTD_isError(result)) return Step::fault;
    if (result != 0) return Step::going;
    return size_ == ZSTD_CONTENTSIZE_UNKNOWN || size_ == given_ ? Step::frame_end : Step::fault;
  }

  void restart() override {
    ZSTD_DCtx_reset(z_, ZSTD_reset_session_only);
    header_read_ = false;
    size_ = ZSTD_CONTENTSIZE_UNKNOWN;
    given_ = 0;
  }

  // A zstd frame, or a skippable frame: 0x184D2A50 to 0x184D2A5F, little-endian.
  bool may_begin_frame(const unsigned char* bytes, std::size_t n) const override {
    static constexpr unsigned char skippable[] = {0x50, 0x2a, 0x4d, 0x18};
    bool skips = n == 0 || (bytes[0] & 0xf0) == skippable[0];
    for (std::size_t i = 1; i < n && skips; ++i) skips = bytes[i] == skippable[i];
    return skips || Decoder::may_begin_frame(bytes, n);
  }

 private:
  ZSTD_DStream* z_;
  bool header_read_ = false;  // the frame's header was looked at, when it was at hand
  unsigned long long size_ = ZSTD_CONTENTSIZE_UNKNOWN;  // as the header says
  unsigned long long given_ = 0;
};

}  // namespace

std::unique_ptr<Decoder> zstd_decoder() { return std::make_unique<ZstdDecoder>(); }

}  // namespace skerrow
