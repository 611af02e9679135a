// A compressed rolled log of any bytes, in any format. The first input byte picks the switches
// (the format's magic number put in front of the rest, no output, a copy from the start after the
// check, the read buffer's size, and the format), the next two the position; the rest is the
// file. Read whole, 64 KiB at a time, the file gives some bytes and a clean end or a failure; the
// check and the copy from the position, through the run's buffer, must give the same bytes and the
// same end (for a failing file: agree as far as both go, and fail too).
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "engine/console.h"
#include "engine/copy.h"
#include "engine/rolled/generation.h"
#include "engine/rolled/decompress.h"
#include "scratch.h"

namespace skerrow::fuzz {
namespace {

constexpr std::int32_t k_buffer_sizes[] = {1, 3, 64, 4096};
// Picked by the switches' top three bits; gzip first, so 0 is gzip. A format this build does not
// read reads as corrupt.
constexpr Compression k_formats[] = {Compression::gzip, Compression::xz, Compression::zstd,
                                     Compression::bzip2, Compression::lzma};

// An open file that holds `bytes`, in memory.
int memory_file(const std::string& bytes) {
  int fd = memfd_create("skerrow-fuzz-compressed", MFD_CLOEXEC);
  if (fd == -1 || !write_all(fd, bytes) || lseek(fd, 0, SEEK_SET) != 0)
    fail("cannot make the file");
  return fd;
}

// Everything the reader yields, and whether it failed.
std::string read_whole(int fd, Compression format, bool& failed) {
  CompressedReader reader(decoder_for(format), fd);
  std::string bytes;
  std::vector<char> chunk(64 * 1024);
  std::int64_t got;
  while ((got = reader.read(chunk.data(), chunk.size())) > 0)
    bytes.append(chunk.data(), static_cast<std::size_t>(got));
  failed = reader.failed();
  if (failed != (got == -1)) fail("the last read disagrees with failed()");
  if (failed == reader.fault().empty()) fail("a failure without a reason, or a reason without one");
  if (reader.position() != static_cast<std::int64_t>(bytes.size()))
    fail("the position is not the count read");
  if (lseek(fd, 0, SEEK_SET) != 0) fail("cannot go back to the start");
  return bytes;
}

// How many bytes come before a failure depends on the size of the reads, so a read of a failing
// file need only agree with the reference as far as both go.
bool agrees(const std::string& got, const std::string& reference, bool failed) {
  if (!failed) return got == reference;
  std::size_t common = std::min(got.size(), reference.size());
  return got.compare(0, common, reference, 0, common) == 0;
}

}  // namespace
}  // namespace skerrow::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  skerrow::fuzz::output_file();
  skerrow::fuzz::null_device();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace skerrow;
  using namespace skerrow::fuzz;
  if (size < 3) return 0;
  std::uint8_t switches = data[0];
  std::int64_t position = data[1] | data[2] << 8;
  Compression format = k_formats[(switches >> 5) % std::size(k_formats)];
  std::string bytes(switches & 1 ? magic_of(format) : "");
  bytes.append(reinterpret_cast<const char*>(data) + 3, size - 3);
  bool no_output = switches & 2, from_start = switches & 4;
  ReadBuffer buffer(k_buffer_sizes[(switches >> 3) & 3]);

  Source source(memory_file(bytes));
  bool failed;
  std::string whole = read_whole(source.fd, format, failed);
  auto end = static_cast<std::int64_t>(whole.size());
  CompressedGeneration generation(source, format);
  std::int64_t start = std::min(std::max<std::int64_t>(position - k_bytes_before, 0), end);
  std::string before = generation.bytes_before(position);
  if (!agrees(before, whole.substr(start, std::min(position, end) - start), failed))
    fail("the bytes before the position are not the file's");
  std::int64_t from = from_start ? 0 : position;
  empty_output();
  CopyEnd copied;
  {
    QuietStreams quiet(output_file());
    copied = generation.copy_from(from, buffer, no_output);
  }
  std::string out = read_output();
  if (no_output ? !out.empty() : !agrees(out, whole.substr(std::min(from, end)), failed))
    fail("the copy is not the file's bytes from the position");
  if (copied.clean == failed) fail("the copy's end is not the file's");
  if (!failed && copied.position != end) fail("the copy ended elsewhere");
  if (!out.empty() && copied.position != from + static_cast<std::int64_t>(out.size()))
    fail("the copy's end is not where its bytes end");
  return 0;
}
