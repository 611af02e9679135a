// xz streams and files of the old lzma format, through liblzma.
#include <lzma.h>

#include <string>

#include "engine/exit_status.h"
#include "engine/rolled/decoders.h"

namespace skerrow {
namespace {

class XzDecoder final : public Decoder {
 public:
  explicit XzDecoder(Compression format) : Decoder(format), lzma_(format == Compression::lzma) {
    restart();
    if (!ready_) fail_memory();
  }
  ~XzDecoder() override { lzma_end(&z_); }

  Step decode(DecoderInput& in, DecoderOutput& out) override {
    if (!ready_) return fault();
    z_.next_in = in.next;
    z_.avail_in = in.left;
    z_.next_out = reinterpret_cast<std::uint8_t*>(out.next);
    z_.avail_out = out.left;
    lzma_ret result = lzma_code(&z_, LZMA_RUN);
    in = {z_.next_in, z_.avail_in};
    out = {reinterpret_cast<char*>(z_.next_out), z_.avail_out};
    if (result == LZMA_OK) return Step::going;
    if (result == LZMA_MEMLIMIT_ERROR)
      return fault(too_much_memory(std::string(name()) + " data that needs", lzma_memusage(&z_)));
    return result == LZMA_STREAM_END ? Step::frame_end : fault();
  }

  // One stream at a time: the reader tells whether another follows. A stream that asks more
  // memory than a decoder may take is refused before it is allocated.
  void restart() override {
    lzma_ret result =
        lzma_ ? lzma_alone_decoder(&z_, k_decoder_memory) : lzma_stream_decoder(&z_, k_decoder_memory, 0);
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
