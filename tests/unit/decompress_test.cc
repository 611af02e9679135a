#include "engine/rolled/decompress.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <utility>
#include <string>
#include <vector>

#include "build_platform.h"
#include "engine/copy.h"
#include "platform/platform.h"
#include "tests/unit/maker.h"
#include "tests/unit/scratch_dir.h"

namespace skerrow {
namespace {

struct Format {
  const char* name;
  Compression compression;
};

const Format k_formats[] = {
    {"gzip", Compression::gzip},
    {"xz", Compression::xz},
    {"lzma", Compression::lzma},
    {"zstd", Compression::zstd},
    {"bzip2", Compression::bzip2},
};

// Bytes no format can shrink much, so that one frame spans several reads of compressed input.
std::string noise(std::size_t n) {
  std::mt19937 bits(11);
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(bits());
  return out;
}

// Every format's reader on the same table of files: each is read whole, n bytes at a time, and
// gives the bytes it holds with a clean end, or (a failure) what comes before the fault, if
// anything, and then only -1.
class Decompress : public ScratchDir, public testing::WithParamInterface<Format> {
 protected:
  void SetUp() override {
    if (!build_reads(GetParam().compression)) GTEST_SKIP() << "this build does not read " << GetParam().name;
    ScratchDir::SetUp();
  }
  void TearDown() override {
    if (!dir_.empty()) ScratchDir::TearDown();
  }
  std::string frame(std::string_view bytes) const { return frame_of(GetParam().compression, bytes); }

  struct Read {
    std::string bytes;
    bool failed;
    std::string fault;
  };
  Read read_whole(const std::string& file, std::size_t n) {
    std::filesystem::path path = dir_ / ("log." + std::to_string(++files_));
    std::ofstream(path, std::ios::binary) << file;
    Source source(open_for_reading(path.string()));
    EXPECT_NE(source.fd, -1);
    CompressedReader reader(decoder_for(GetParam().compression), source.fd);
    Read got;
    std::vector<char> chunk(n);
    std::int64_t last;
    while ((last = reader.read(chunk.data(), n)) > 0) got.bytes.append(chunk.data(), static_cast<std::size_t>(last));
    got.failed = reader.failed();
    got.fault = reader.fault();
    EXPECT_EQ(got.fault.empty(), !got.failed);
    EXPECT_EQ(last, got.failed ? -1 : 0);
    char byte;
    EXPECT_EQ(reader.read(&byte, 1), got.failed ? -1 : 0);
    EXPECT_EQ(reader.position(), static_cast<std::int64_t>(got.bytes.size()));
    return got;
  }

  int files_ = 0;
};

TEST_P(Decompress, ReadsEveryFrameAndEndsCleanly) {
  const std::string text = "one\ntwo\nthree\n";
  const std::string big = noise(300 * 1024);
  struct Case {
    const char* name;
    std::string file;
    std::string want;
    std::size_t n;
  };
  const Case cases[] = {
      {"whole_file", frame(text), text, 4096},
      {"a_byte_at_a_time", frame(text), text, 1},
      {"beyond_one_read_of_input", frame(big) + frame("tail\n"), big + "tail\n", 4096},
      {"several_frames", frame("one\n") + frame("") + frame("two\n"), "one\ntwo\n", 4096},
      {"several_frames_a_byte_at_a_time", frame("one\n") + frame("two\n"), "one\ntwo\n", 1},
      {"trailing_zeros", frame(text) + std::string(512, '\0'), text, 4096},
      {"zeros_beyond_one_read_of_input", frame(text) + std::string(200 * 1024, '\0'), text, 4096},
      {"garbage_after_the_end", frame(text) + "garbage", text, 4096},
      {"zeros_then_a_frame", frame(text) + std::string(4, '\0') + frame(text), text, 4096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Read got = read_whole(c.file, c.n);
    EXPECT_EQ(got.bytes, c.want);
    EXPECT_FALSE(got.failed);
  }
}

TEST_P(Decompress, GivesWhatComesBeforeAFault) {
  const std::string text = "one\ntwo\nthree\n";
  const std::string big = noise(200 * 1024);
  const std::string one = frame(text), large = frame(big);
  std::string flipped = large;
  flipped[flipped.size() / 2] ^= 0x55;
  struct Case {
    const char* name;
    std::string file;
    // What the reader may yield before -1, or a prefix of it; none where damaged bytes may come
    // out before the format's check finds the damage.
    std::optional<std::string> readable;
  };
  const Case cases[] = {
      {"empty_file", "", ""},
      {"not_compressed", text, ""},
      {"cut_inside_a_frame", large.substr(0, large.size() / 2), big},
      {"cut_before_the_end", one.substr(0, one.size() - 1), text},
      {"damaged_inside_a_frame", flipped, std::nullopt},
      {"second_frame_cut", one + one.substr(0, one.size() / 2), text + text},
      {"magic_number_alone", one + std::string(magic_of(GetParam().compression)), text},
      {"garbage_in_front", "garbage" + one, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Read got = read_whole(c.file, 4096);
    if (c.readable) {
      EXPECT_TRUE(c.readable->starts_with(got.bytes));
    }
    EXPECT_TRUE(got.failed);
  }
}

// A frame that asks for more memory than the reader grants fails before anything comes out of it.
TEST_P(Decompress, RefusesAFrameAskingTooMuchMemory) {
  std::string file = frame_asking_too_much(GetParam().compression, "one\ntwo\nthree\n");
  if (file.empty()) GTEST_SKIP() << "data of this format cannot ask for more memory than is granted";
  Read got = read_whole(file, 4096);
  EXPECT_EQ(got.bytes, "");
  EXPECT_TRUE(got.failed);
}

// A failure says why, and where in the file: what WARNING 742 shows.
TEST_P(Decompress, SaysWhyAndWhereItStopped) {
  const std::string name(name_of(GetParam().compression));
  const std::string big = noise(200 * 1024);
  const std::string large = frame(big);
  std::string flipped = large;
  flipped[flipped.size() / 2] ^= 0x55;
  const std::string cut = large.substr(0, large.size() / 2);
  const std::string one = frame("one\n");
  EXPECT_EQ(read_whole(cut, 4096).fault, name + " data cut short at byte " + std::to_string(cut.size()));
  EXPECT_EQ(read_whole(one + one.substr(0, 3), 4096).fault,
            name + " data cut short at byte " + std::to_string(one.size() + 3));
  std::string damaged = read_whole(flipped, 4096).fault;
  EXPECT_TRUE(damaged.starts_with("corrupt " + name + " data at byte ")) << damaged;
  // The memory that the frame asks: the window; the dictionary (1 GiB, and 1 GiB 8 MiB where the
  // maker's lzma header keeps the default dictionary's low bytes) and the decoder's state.
  const char* needs = GetParam().compression == Compression::zstd ? "a zstd window of 256 MiB"
                      : GetParam().compression == Compression::xz ? "xz data that needs 1025 MiB"
                                                                  : "lzma data that needs 1033 MiB";
  std::string too_much = frame_asking_too_much(GetParam().compression, "one\n");
  if (!too_much.empty()) {
    EXPECT_EQ(read_whole(too_much, 4096).fault, std::string(needs) + ", more than the 128 MiB this run allows");
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, Decompress, testing::ValuesIn(k_formats),
                         [](const auto& i) { return std::string(i.param.name); });

// Skippable frames hold nothing of the log, wherever they stand: first (pzstd), between frames
// or last; a file that begins with one is told as zstd.
TEST(DecompressZstd, PassesOverSkippableFrames) {
  if (!k_has_zstd) GTEST_SKIP() << "this build does not read zstd";
  const std::string skippable("\x5a\x2a\x4d\x18\x03\0\0\0abc", 11);
  const std::string file = skippable + frame_of(Compression::zstd, "one\n") + skippable + skippable +
                           frame_of(Compression::zstd, "two\n") + skippable;
  std::filesystem::path path = std::filesystem::temp_directory_path() / "skerrow-unit-skippable.zst";
  std::ofstream(path, std::ios::binary) << file;
  {
    Source source(open_for_reading(path.string()));  // closed before the file is removed (Windows)
    EXPECT_EQ(compression_of(source.fd), Compression::zstd);
    CompressedReader reader(decoder_for(Compression::zstd), source.fd);
    char bytes[100];
    EXPECT_EQ(std::string(bytes, static_cast<std::size_t>(reader.read(bytes, sizeof bytes))), "one\ntwo\n");
    EXPECT_FALSE(reader.failed());
  }
  std::filesystem::remove(path);
}

// Windows up to the zstd tool's default limit (128 MiB: --long=27, --ultra -22) are read, as a
// frame written from a pipe asks for its level's whole window; one above it is refused.
TEST(DecompressZstd, ReadsEveryWindowUpTo128MiB) {
  if (!k_has_zstd) GTEST_SKIP() << "this build does not read zstd";
  std::filesystem::path path = std::filesystem::temp_directory_path() / "skerrow-unit-window.zst";
  for (int window_log : {21, 23, 27, 28}) {
    SCOPED_TRACE(window_log);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << zstd_frame("one\ntwo\n", window_log);
    Source source(open_for_reading(path.string()));
    CompressedReader reader(decoder_for(Compression::zstd), source.fd);
    char bytes[100];
    std::int64_t got = reader.read(bytes, sizeof bytes);
    if (window_log <= 27) {
      EXPECT_EQ(std::string(bytes, static_cast<std::size_t>(std::max<std::int64_t>(got, 0))), "one\ntwo\n");
      EXPECT_EQ(reader.fault(), "");
    } else {
      EXPECT_EQ(got, -1);
      EXPECT_EQ(reader.fault(), "a zstd window of 256 MiB, more than the 128 MiB this run allows");
    }
  }
  std::filesystem::remove(path);
}

// A frame of one of zstd's early versions (magic 27 b5 2f fd, which libzstd would still decode,
// with no bound on its window) is not read: nothing comes out of it, whatever the room.
TEST(DecompressZstd, LeavesFramesOfEarlyVersionsUnread) {
  if (!k_has_zstd) GTEST_SKIP() << "this build does not read zstd";
  const std::string file("\x27\xb5\x2f\xfd\x24\x0e\x75\x10\x00ttee\n", 14);
  std::filesystem::path path = std::filesystem::temp_directory_path() / "skerrow-unit-early.zst";
  std::ofstream(path, std::ios::binary) << file;
  for (std::size_t room : {std::size_t{1}, std::size_t{65536}}) {
    SCOPED_TRACE(room);
    Source source(open_for_reading(path.string()));
    CompressedReader reader(decoder_for(Compression::zstd), source.fd);
    std::vector<char> bytes(room);
    EXPECT_EQ(reader.read(bytes.data(), bytes.size()), -1);
    EXPECT_EQ(reader.fault(), "a frame of an early zstd version, which this run does not read");
  }
  std::filesystem::remove(path);
}

TEST(DecompressSizes, ShownInTheLargestUnitThatKeepsThemShort) {
  const std::pair<std::uint64_t, const char*> cases[] = {
      {0, "0 bytes"},          {1023, "1023 bytes"},          {1024, "1 KiB"},
      {1536, "1536 bytes"},    {10241, "11 KiB"},             {std::uint64_t{128} << 20, "128 MiB"},
      {std::uint64_t{2} << 30, "2 GiB"}, {(std::uint64_t{1} << 30) + 1, "1025 MiB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(size_text(bytes), text) << bytes;
}

// Where a build lacks a format's library, no reader is made and every file reads as corrupt.
class DecompressBuild : public testing::TestWithParam<Format> {};

TEST_P(DecompressBuild, AFormatWithoutItsLibraryIsNeverRead) {
  const Format& f = GetParam();
  if (build_reads(f.compression)) GTEST_SKIP() << "this build reads the format";
  EXPECT_EQ(decoder_for(f.compression), nullptr);
  CompressedReader reader(decoder_for(f.compression), -1);
  char byte;
  EXPECT_EQ(reader.read(&byte, 1), -1);
  EXPECT_TRUE(reader.failed());
}

INSTANTIATE_TEST_SUITE_P(Formats, DecompressBuild, testing::ValuesIn(k_formats),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace skerrow
