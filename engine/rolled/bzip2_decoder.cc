// bzip2 streams, through libbz2.
#include <bzlib.h>

#include <algorithm>
#include <climits>

#include "engine/exit_status.h"
#include "engine/rolled/decoders.h"

namespace skerrow {
namespace {

// libbz2's fast decoding: 4 bytes per byte of the stream's block size, so at most 3.6 MB (-9)
// whatever the file. The small one takes 2.5 (2.2 MB) but runs three times the instructions.
constexpr int k_small = 0;

class Bzip2Decoder final : public Decoder {
 public:
  Bzip2Decoder() : Decoder(Compression::bzip2) {
    restart();
    if (!ready_) fail_memory();
  }
  ~Bzip2Decoder() override { end(); }

  Step decode(DecoderInput& in, DecoderOutput& out) override {
    if (!ready_) return fault();
    unsigned in_before = static_cast<unsigned>(std::min<std::size_t>(in.left, UINT_MAX));
    unsigned out_before = static_cast<unsigned>(std::min<std::size_t>(out.left, UINT_MAX));
    z_.next_in = const_cast<char*>(reinterpret_cast<const char*>(in.next));
    z_.avail_in = in_before;
    z_.next_out = out.next;
    z_.avail_out = out_before;
    int result = BZ2_bzDecompress(&z_);
    in.next += in_before - z_.avail_in;
    in.left -= in_before - z_.avail_in;
    out.next += out_before - z_.avail_out;
    out.left -= out_before - z_.avail_out;
    if (result == BZ_OK) return Step::going;
    return result == BZ_STREAM_END ? Step::frame_end : fault();
  }

  void restart() override {
    end();
    z_ = {};
    ready_ = BZ2_bzDecompressInit(&z_, 0, k_small) == BZ_OK;
  }

 private:
  void end() {
    if (ready_) BZ2_bzDecompressEnd(&z_);
    ready_ = false;
  }
  bz_stream z_{};
  bool ready_ = false;
};

}  // namespace

std::unique_ptr<Decoder> bzip2_decoder() { return std::make_unique<Bzip2Decoder>(); }

}  // namespace skerrow
