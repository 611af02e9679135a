// One compressed format's decoder: the part of reading a compressed rolled log that differs from
// format to format. CompressedReader (decompress.h) feeds it the file's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/rolled/compression.h"

namespace skerrow {

// The most memory a decoder may take, the window or dictionary a file asks for: what the zstd
// tool allows by default, and more than xz's and lzma's largest preset (-9e) needs. A file that
// asks more is refused before anything is allocated for it.
inline constexpr std::uint64_t k_decoder_memory = std::uint64_t{128} << 20;

// A size as a reason shows it: "2 GiB", "128 MiB", "900 KiB", rounded up.
std::string size_text(std::uint64_t bytes);

// What a file that asks `asked` bytes of memory for `what` ("a zstd window", "xz data that
// needs") is refused for.
std::string too_much_memory(std::string_view what, std::uint64_t asked);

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
  explicit Decoder(Compression format) : magic_(magic_of(format)), name_(name_of(format)) {}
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
  std::string_view name() const { return name_; }
  // Why the last fault happened where the decoder can tell more than that the data is corrupt
  // (it asks too much memory, it is of a version not read); else empty.
  const std::string& fault_reason() const { return fault_reason_; }

 protected:
  Step fault(std::string reason = {}) {
    fault_reason_ = std::move(reason);
    return Step::fault;
  }

 private:
  std::string_view magic_;
  std::string_view name_;
  std::string fault_reason_;
};

// Whether this build reads the format: it has the format's library.
bool build_reads(Compression compression);

// A decoder for the format, or none where this build cannot read it (or it is not compressed).
std::unique_ptr<Decoder> decoder_for(Compression compression);

}  // namespace skerrow
