/*
 * Writes compressed data, whole or damaged, to real files and compares what the readers of rolled
 * logs make of it with the text that went in. `frame_of()` makes the frames, and Files puts them
 * in a scratch directory and opens them as a Source. `read_all()` drains a CompressedReader and
 * hands back the result of its last call, which tells an end from a failure. The EveryForm test
 * runs PlainGeneration and CompressedGeneration over one text and catches the copy by pointing the
 * descriptor `k_stdout` at a file.
 */
#include "engine/rolled/decompress.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "build_platform.h"
#include "engine/rolled/generation.h"
#include "platform/platform.h"
#include "tests/unit/maker.h"
#include "tests/unit/scratch_dir.h"

namespace skerrow {
namespace {

namespace fs = std::filesystem;

// Bytes deflate can hardly shrink, so that one member spans several reads of compressed input.
std::string noise(std::size_t n) {
  // The fixed seed gives the same bytes in every run, so a failure can be repeated.
  std::mt19937 bits(7);
  std::string out(n, '\0');
  for (char& c : out) c = static_cast<char>(bits());
  return out;
}

std::string gzip_members(const std::vector<std::string>& members) {
  std::string out;
  for (const std::string& m : members) out += frame_of(Compression::gzip, m);
  return out;
}

// Reads to the end, n bytes at a time; `last` gets the result of the call that came up short.
std::string read_all(CompressedReader& reader, std::size_t n, std::int64_t& last) {
  std::string out;
  std::vector<char> chunk(n);
  // Only a full chunk keeps the loop going. A short count, 0 or -1 ends it and stays in `last` for
  // the caller to judge.
  while ((last = reader.read(chunk.data(), n)) == static_cast<std::int64_t>(n))
    out.append(chunk.data(), n);
  if (last > 0) out.append(chunk.data(), static_cast<std::size_t>(last));
  return out;
}

// A fresh directory for the files a test reads and the output it captures.
class Files : public ScratchDir {
 protected:
  // googletest calls TearDown() even when SetUp() skipped. The fixtures below skip before
  // Files::SetUp() runs, so `dir_` is still empty then and there is nothing to remove.
  void TearDown() override {
    if (!dir_.empty()) ScratchDir::TearDown();
  }
  // An open file holding `bytes`.
  std::unique_ptr<Source> file(const std::string& bytes) {
    // The counter gives each call a name of its own, so a test that makes several files does not
    // write over one that is still open.
    fs::path path = dir_ / ("log." + std::to_string(++files_));
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before it is opened for reading.
    std::ofstream(path, std::ios::binary) << bytes;
    int fd = open_for_reading(path.string());
    // EXPECT_ and not ASSERT_, which can only be used in a function that returns void.
    EXPECT_NE(fd, -1);
    return std::make_unique<Source>(fd);
  }

  int files_ = 0;
};

class Gzip : public Files {
 protected:
  void SetUp() override {
    if (!k_has_gzip) GTEST_SKIP() << "this build has no zlib: gzip data is never read";
    Files::SetUp();
  }
};

TEST(GzipBuild, EveryFileIsCorruptWithoutZlib) {
  if (k_has_gzip) GTEST_SKIP() << "this build reads gzip data through zlib";
  // No file is needed, hence the descriptor -1: the very first read has to fail.
  CompressedReader reader(decoder_for(Compression::gzip), -1);
  char byte;
  EXPECT_EQ(reader.read(&byte, 1), -1);
  EXPECT_TRUE(reader.failed());
}

TEST_F(Gzip, ReadsEveryMemberInOrder) {
  struct Case {
    const char* name;
    std::vector<std::string> members;
    // Bytes asked for in each read. In all_at_once this is 614400, more than the 307205 bytes
    // there are, so a single call must cross the member boundary and come back short.
    std::size_t n;
  };
  const std::string big = noise(300 * 1024);
  const Case cases[] = {
      {"one_member", {"one\ntwo\n"}, 4096},
      {"empty_member", {""}, 4096},
      {"members_with_an_empty_one", {"one\n", "", "two\nthree\n"}, 4096},
      {"a_byte_at_a_time", {"one\n", "two\n"}, 1},
      {"count_ends_on_member_end", {"four", "four"}, 4},
      {"beyond_one_read_of_input", {big, "tail\n"}, 4096},
      {"all_at_once", {big, "tail\n"}, 2 * big.size()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string want;
    for (const std::string& m : c.members) want += m;
    auto source = file(gzip_members(c.members));
    CompressedReader reader(decoder_for(Compression::gzip), source->fd);
    std::int64_t last;
    EXPECT_EQ(read_all(reader, c.n, last), want);
    // The call that ends the loop returns the remainder. Eight bytes read 4 at a time end with 0,
    // since the data stops just where a chunk does; read 4096 at a time they end with 8.
    EXPECT_EQ(last, want.size() % c.n == 0 ? 0 : static_cast<std::int64_t>(want.size() % c.n));
    char byte;
    // The end is lasting: another read gives 0 again, and the position stays at the count of
    // decompressed bytes.
    EXPECT_EQ(reader.read(&byte, 1), 0);
    EXPECT_FALSE(reader.failed());
    EXPECT_EQ(reader.position(), static_cast<std::int64_t>(want.size()));
  }
}

// Corrupt data gives what came before the fault, if anything, and then only -1.
TEST_F(Gzip, TellsCorruptDataFromTheEnd) {
  const std::string text = "one\ntwo\nthree\n";
  const std::string member = frame_of(Compression::gzip, text);
  const std::string big = noise(200 * 1024);
  // Counts from the end because a gzip member closes with a 4-byte CRC and then a 4-byte length: 8
  // hits the first byte of the CRC, 1 the last byte of the length.
  auto flipped = [&](std::size_t from_end) {
    std::string bytes = member;
    bytes[bytes.size() - from_end] ^= 1;
    return bytes;
  };
  struct Case {
    const char* name;
    std::string bytes;
    std::string readable;  // what the reader may yield before -1, or a prefix of it
  };
  const Case cases[] = {
      {"empty_file", "", ""},
      {"not_gzip", "one\ntwo\n", ""},
      {"header_only", member.substr(0, 10), ""},
      {"trailer_cut", member.substr(0, member.size() - 1), text},
      {"cut_in_the_middle", frame_of(Compression::gzip, big).substr(0, 100 * 1024), big},
      {"wrong_check", flipped(8), text},
      {"wrong_length", flipped(1), text},
      {"second_member_cut", member + member.substr(0, 12), text + text},
      {"second_member_magic_only", member + "\x1f\x8b", text},
      {"lone_first_magic_byte", member + "\x1f", text},
      {"garbage_in_front", "garbage" + member, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto source = file(c.bytes);
    CompressedReader reader(decoder_for(Compression::gzip), source->fd);
    std::int64_t last;
    std::string got = read_all(reader, 4096, last);
    // A prefix is enough, as how much comes out before the fault is found is left to the reader.
    EXPECT_TRUE(c.readable.starts_with(got));
    EXPECT_TRUE(reader.failed());
    // With no bytes yielded, the first call must itself have returned -1; a 0 would pass for an
    // empty log. After some bytes, `last` may also be a short count, and the failure shows in the
    // next read.
    if (got.empty()) {
      EXPECT_EQ(last, -1);
    }
    char byte;
    EXPECT_EQ(reader.read(&byte, 1), -1);
  }
}

// After a complete member, bytes that begin no member end the data as its end would: zero
// bytes that pad the file, or trailing garbage, hold nothing of the log.
TEST_F(Gzip, EndsCleanlyBeforeBytesThatBeginNoMember) {
  const std::string text = "one\ntwo\nthree\n";
  const std::string member = frame_of(Compression::gzip, text);
  const std::string big = noise(100 * 1024);
  struct Case {
    const char* name;
    std::string bytes;
    std::string want;
    std::size_t n;
  };
  // Two cases mark the limits of the rule. A member behind zero padding is not looked for, so its
  // text is absent from `want`. A first magic byte followed by other bytes ends the data cleanly,
  // whereas the same byte as the last of the file counts as corrupt in the test above.
  const Case cases[] = {
      {"one_zero_byte", member + std::string(1, '\0'), text, 4096},
      {"zero_padding", member + std::string(512, '\0'), text, 4096},
      {"zeros_beyond_one_read_of_input", member + std::string(200 * 1024, '\0'), text, 4096},
      {"zeros_after_two_members", member + member + std::string(30, '\0'), text + text, 5},
      {"zeros_after_a_big_member", frame_of(Compression::gzip, big) + std::string(10, '\0'), big, 4096},
      {"garbage", member + "garbage", text, 4096},
      {"garbage_a_byte_at_a_time", member + "garbage", text, 1},
      {"zeros_then_a_member", member + std::string(4, '\0') + member, text, 4096},
      {"first_magic_byte_then_garbage", member + "\x1fgarbage", text, 4096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto source = file(c.bytes);
    CompressedReader reader(decoder_for(Compression::gzip), source->fd);
    std::int64_t last;
    EXPECT_EQ(read_all(reader, c.n, last), c.want);
    char byte;
    EXPECT_EQ(reader.read(&byte, 1), 0);
    EXPECT_FALSE(reader.failed());
    EXPECT_EQ(reader.position(), static_cast<std::int64_t>(c.want.size()));
  }
}

TEST_F(Gzip, RewindStartsAgain) {
  auto source = file(gzip_members({"one\n", "two\n"}));
  CompressedReader reader(decoder_for(Compression::gzip), source->fd);
  char bytes[6];
  // Six of the eight bytes end inside the second member, so rewind() has to drop a half-read
  // member as well as go back to the first.
  ASSERT_EQ(reader.read(bytes, sizeof bytes), 6);
  ASSERT_TRUE(reader.rewind());
  EXPECT_EQ(reader.position(), 0);
  std::int64_t last;
  EXPECT_EQ(read_all(reader, 3, last), "one\ntwo\n");
}

// While it lives, standard output goes to a file.
class CapturedOutput {
 public:
  explicit CapturedOutput(const fs::path& path) : path_(path) {
    fs::remove(path);
    // Text still in the stdio buffer would otherwise be flushed later, into the file.
    std::fflush(stdout);
    // Keeps the real standard output reachable, because dup2() below closes what `k_stdout` stood
    // for.
    saved_ = dup(k_stdout);
    std::FILE* file = std::fopen(path.string().c_str(), "wb");
    dup2(fileno(file), k_stdout);
    // Closes just the extra descriptor; `k_stdout` still refers to the open file.
    std::fclose(file);
  }
  ~CapturedOutput() { restore(); }
  // Ends the capture and returns what was written.
  std::string bytes() {
    restore();
    std::ifstream in(path_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

 private:
  void restore() {
    // Runs once from bytes() and again from the destructor. -1 marks the output as already
    // restored, so the second call does nothing.
    if (saved_ == -1) return;
    dup2(saved_, k_stdout);
    close(saved_);
    saved_ = -1;
  }
  fs::path path_;
  int saved_;
};

struct Form {
  const char* name;
  Compression compression;
};

const Form k_forms[] = {{"plain", Compression::none}, {"gzip", Compression::gzip}, {"xz", Compression::xz},
                        {"lzma", Compression::lzma},  {"zstd", Compression::zstd}, {"bzip2", Compression::bzip2}};

class EveryForm : public Files, public testing::WithParamInterface<Form> {
 protected:
  void SetUp() override {
    Compression format = GetParam().compression;
    if (format != Compression::none && !build_reads(format)) GTEST_SKIP() << "this build does not read the format";
    Files::SetUp();
  }
};

// The plain and every compressed form of the same rolled log give the same bytes before any
// position and the same copy from any position, whatever was looked at before.
TEST_P(EveryForm, GenerationsAgreeOnEveryPosition) {
  const Compression format = GetParam().compression;
  std::string text;
  for (int i = 0; i < 20; ++i) text += "line " + std::to_string(100 + i) + "\n";  // 180 bytes
  const auto size = static_cast<std::int64_t>(text.size());
  struct Case {
    const char* name;
    // `check_at` is the position whose preceding bytes are asked for, `from` is where the copy
    // starts.
    std::int64_t check_at, from;
    std::int32_t buffer;
    bool no_output;
  };
  const Case cases[] = {
      {"whole", 0, 0, 4096, false},
      {"inside_the_first_64", 10, 10, 4096, false},
      {"on_the_member_boundary", 70, 70, 3, false},
      {"checked_then_from_the_start", 100, 0, 4096, false},
      {"from_behind_the_check", 150, 20, 7, false},
      {"at_the_end", size, size, 4096, false},
      {"past_the_end", size + 30, size + 30, 4096, false},
      {"negative", -5, -5, 4096, false},
      {"no_output", 100, 100, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The compressed forms are two frames split after byte 70, in the middle of a line, so
    // positions on both sides of the boundary and on it are covered.
    auto source = file(format == Compression::none
                           ? text
                           : frame_of(format, text.substr(0, 70)) + frame_of(format, text.substr(70)));
    std::unique_ptr<Generation> generation;
    if (format != Compression::none) generation = std::make_unique<CompressedGeneration>(*source, format);
    else generation = std::make_unique<PlainGeneration>(*source);
    // The window is counted back from the position as asked, and only then are both ends clamped.
    // For 210 in a log of 180 bytes it ends at 180 and is up to 30 bytes shorter; for -5 both ends
    // are 0 and it is empty.
    std::int64_t start = std::clamp<std::int64_t>(c.check_at - k_bytes_before, 0, size);
    std::int64_t check_end = std::clamp<std::int64_t>(c.check_at, 0, size);
    EXPECT_EQ(generation->bytes_before(c.check_at), text.substr(start, check_end - start));
    ReadBuffer buffer(c.buffer);
    // Capture starts after the check above, whose failure message would otherwise land in the
    // file.
    CapturedOutput output(dir_ / "out");
    // Uses the generation that has just answered bytes_before(). With a check at 150 and a copy
    // from 20, a compressed one has to go back.
    CopyEnd end = generation->copy_from(c.from, buffer, c.no_output);
    auto from = static_cast<std::size_t>(std::clamp<std::int64_t>(c.from, 0, size));
    EXPECT_EQ(output.bytes(), c.no_output ? "" : text.substr(from));
    // The position is that of the end of the log even when nothing is printed or the copy was
    // asked to start past the end.
    EXPECT_EQ(end.position, size);
    EXPECT_TRUE(end.clean);
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, EveryForm, testing::ValuesIn(k_forms),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(Gzip, CopyOfCorruptDataIsNotClean) {
  const std::string text = noise(50 * 1024);
  const std::string member = frame_of(Compression::gzip, text);
  // Cuts off just the 4-byte length, so all the compressed data is there and only the incomplete
  // trailer makes the copy unclean.
  auto source = file(member.substr(0, member.size() - 4));
  CompressedGeneration generation(*source, Compression::gzip);
  ReadBuffer buffer(4096);
  CapturedOutput output(dir_ / "out");
  CopyEnd end = generation.copy_from(0, buffer, false);
  std::string printed = output.bytes();
  EXPECT_FALSE(end.clean);
  // The position counts the bytes that were really printed, also when the copy breaks off.
  EXPECT_EQ(end.position, static_cast<std::int64_t>(printed.size()));
  EXPECT_TRUE(text.starts_with(printed));
}

}  // namespace
}  // namespace skerrow
