// One compressed format's decoder: the part of reading a compressed rolled log that differs from
// format to format. CompressedReader (decompress.h) feeds it the file's bytes.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "engine/rolled/compression.h"

namespace skerrow {

// The bytes a decoder takes, and the room it fills; it moves each on by what it used.
struct DecoderInput {
  const unsigned char* next;
  std::size_t left;
};
struct DecoderOutput {
  char* next;
  std::size_t left;
};

// A file of the format is one or more frames (a gzip member, an xz or bzip2 stream, a zstd
// frame) that each begin with the format's magic number.
class Decoder {
 public:
  enum class Step {
    going,      // the frame goes on: more input, or more room, is wanted
    frame_end,  // a frame ended, and every byte it holds has been given
    fault,      // corrupt, not this format, or asking more memory than a decoder may take
  };
  explicit Decoder(std::string_view magic) : magic_(magic) {}
  virtual ~Decoder() = default;
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  virtual Step decode(DecoderInput& in, DecoderOutput& out) = 0;
  // Readies the decoder for a frame that begins at the next byte of input.
  virtual void restart() = 0;
  // Whether the n bytes at hand could begin a frame, n at most magic_size(): they begin the
  // magic number.
  virtual bool may_begin_frame(const unsigned char* bytes, std::size_t n) const;
  std::size_t magic_size() const { return magic_.size(); }

 private:
  std::string_view magic_;
};

// Whether this build reads the format: it has the format's library.
bool build_reads(Compression compression);

// A decoder for the format, or none where this build cannot read it (or it is not compressed).
std::unique_ptr<Decoder> decoder_for(Compression compression);

}  // namespace skerrow
