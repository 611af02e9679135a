// xz streams and files of the old lzma format, through liblzma.
#include <lzma.h>

#include "engine/exit_status.h"
#include "engine/rolled/decoders.h"

namespace skerrow {
namespace {

// The memory a decoder may take: what a file of xz's default preset needs (an 8 MiB dictionary).
// A file that asks more is found corrupt before anything is allocated for it.
std::uint64_t memory_limit() { return lzma_easy_decoder_memusage(LZMA_PRESET_DEFAULT); }

class XzDecoder final : public Decoder {
 public:
  explicit XzDecoder(Compression format) : Decoder(magic_of(format)), lzma_(format == Compression::lzma) {
    restart();
    if (!ready_) fail_memory();
  }
  ~XzDecoder() override { lzma_end(&z_); }

  Step decode(DecoderInput& in, DecoderOutput& out) override {
    if (!ready_) return Step::fault;
    z_.next_in = in.next;
    z_.avail_in = in.left;
    z_.next_out = reinterpret_cast<std::uint8_t*>(out.next);
    z_.avail_out = out.left;
    lzma_ret result = lzma_code(&z_, LZMA_RUN);
    in = {z_.next_in, z_.avail_in};
    out = {reinterpret_cast<char*>(z_.next_out), z_.avail_out};
    if (result == LZMA_OK) return Step::going;
    return result == LZMA_STREAM_END ? Step::frame_end : Step::fault;
  }

  // One stream at a time: the reader tells whether another follows.
  void restart() override {
    lzma_ret result =
        lzma_ ? lzma_alone_decoder(&z_, memory_limit()) : lzma_stream_decoder(&z_, memory_limit(), 0);
    ready_ = result == LZMA_OK;
  }

 private:
  lzma_stream z_ = LZMA_STREAM_INIT;
  bool lzma_;
  bool ready_ = false;
};

}  // namespace

std::unique_ptr<Decoder> xz_decoder(Compression xz_or_lzma) { return std::make_unique<XzDecoder>(xz_or_lzma); }

}  // namespace skerrow
