/*
 * Builds the scenes that the black-box tests run the program in, and encodes by hand the bytes
 * they expect, so that an expectation does not rest on the program's own output. A Workspace owns
 * a temporary directory; its run() starts the program there through spawn(). run_case() drives one
 * table row through it: lay out the files, write the previous record, snapshot, run, compare. The
 * build's platform.name picks the record's layout and which of a row's expectations apply.
 */
#include "harness.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>

#include "build_platform.h"

namespace skerrow::test {
namespace fs = std::filesystem;

namespace {
Program g_program;

std::string bytes64(std::uint64_t v, bool big_endian) {
  std::string s(8, '\0');
  for (int i = 0; i < 8; ++i) s[big_endian ? 7 - i : i] = static_cast<char>(v >> (8 * i));
  return s;
}

std::string little_endian(std::uint32_t v, int bytes) {
  std::string s;
  for (int i = 0; i < bytes; ++i) s += static_cast<char>(v >> (8 * i));
  return s;
}

// The caller makes sure that 8 bytes follow `at`. The cast to unsigned char keeps a byte of 0x80
// or more from spreading its sign over the higher bits.
std::uint64_t value64(const std::string& bytes, std::size_t at, bool big_endian) {
  std::uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= std::uint64_t{static_cast<unsigned char>(bytes[at + (big_endian ? 7 - i : i)])} << (8 * i);
  return v;
}
}  // namespace

// Wraps the data in stored blocks, without compressing it. 70000 bytes become a block of 65535
// whose first byte is 0 and a last one of 4465 whose first byte is 1. Empty data still gets one
// final block of length 0, hence the do loop.
std::string gzip_stored(const std::string& data) {
  std::uint32_t crc = 0xffffffff;
  for (unsigned char byte : data) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320 & (0 - (crc & 1)));
  }
  // The explicit length is needed: the header holds zero bytes, at the first of which a plain
  // literal would end.
  std::string out("\x1f\x8b\x08\0\0\0\0\0\0\xff", 10);
  std::size_t at = 0;
  do {
    std::size_t n = std::min<std::size_t>(data.size() - at, 65535);
    out += static_cast<char>(at + n == data.size());
    out += little_endian(static_cast<std::uint32_t>(n), 2) + little_endian(static_cast<std::uint32_t>(~n), 2);
    out += data.substr(at, n);
    at += n;
  } while (at < data.size());
  return out + little_endian(~crc, 4) + little_endian(static_cast<std::uint32_t>(data.size()), 4);
}

const Program& program() { return g_program; }
void set_program(Program p) { g_program = std::move(p); }

bool on_windows() { return platform.name == "windows"; }

const char* lacks_full_device() { return full_device() ? nullptr : "no device that is always full on Windows itself"; }

// Returns one of its arguments by reference: when they are temporaries, use or copy the result
// within the same expression.
const std::string& per_platform(const std::string& linux, const std::string& solaris,
                                const std::string& windows) {
  return on_windows() ? windows : platform.name == "solaris" ? solaris : linux;
}

std::string record_bytes(std::uint64_t inode, std::int64_t position, std::int64_t size,
                         std::uint64_t check) {
  auto pos = static_cast<std::uint64_t>(position), sz = static_cast<std::uint64_t>(size);
  if (platform.name == "linux") return bytes64(inode, false) + bytes64(pos, false) + bytes64(check, false) + bytes64(sz, false);
  if (platform.name == "solaris") return bytes64(inode, true) + bytes64(pos, true) + bytes64(sz, true);
  return bytes64(pos, false) + bytes64(sz, false);
}

// Hashes the last 64 bytes of the log, or all of a shorter one: for 100 bytes, those from 36 to
// 99. 0 stands for no check, so a hash that comes out as 0 is given as 1.
std::uint64_t expected_check(const std::string& log) {
  if (platform.name != "linux" || log.empty()) return 0;
  std::uint64_t hash = 0xcbf29ce484222325;
  for (std::size_t i = log.size() - std::min<std::size_t>(log.size(), 64); i < log.size(); ++i)
    hash = (hash ^ static_cast<unsigned char>(log[i])) * 0x100000001b3;
  return hash == 0 ? 1 : hash;
}

// The inverse of record_bytes(), telling a record by its exact length. On Linux a record whose
// check, bytes 16 to 23, is not zero gives nullopt too.
std::optional<RecordFields> record_fields(const std::string& b) {
  auto field = [&](std::size_t at, bool big_endian) { return static_cast<std::int64_t>(value64(b, at, big_endian)); };
  if (platform.name == "linux") {
    if (b.size() != 32 || b.compare(16, 8, std::string(8, '\0')) != 0) return std::nullopt;
    return RecordFields{value64(b, 0, false), field(8, false), field(24, false)};
  }
  if (platform.name == "solaris") {
    if (b.size() != 24) return std::nullopt;
    return RecordFields{value64(b, 0, true), field(8, true), field(16, true)};
  }
  if (b.size() != 16) return std::nullopt;
  return RecordFields{0, field(0, false), field(8, false)};
}

Workspace::Workspace() {
  static std::mt19937_64 names{std::random_device{}()};
  // create_directory() returns false for a directory that is already there, so a name in use leads
  // to another draw.
  do root_ = fs::temp_directory_path() / ("skerrow-test-" + std::to_string(names()));
  while (!fs::create_directory(root_));
  dir_ = root_ / "w";
  fs::create_directory(dir_);
}

Workspace::~Workspace() {
  // What was registered is released before the tree is removed. Removal errors are dropped, as a
  // destructor must not throw.
  for (const auto& release : release_) release();
  std::error_code ignored;
  fs::remove_all(root_, ignored);
}

void Workspace::write(const std::string& name, const std::string& bytes) const {
  std::ofstream(path(name), std::ios::binary | std::ios::trunc) << bytes;
}

void Workspace::append(const std::string& name, const std::string& bytes) const {
  std::ofstream(path(name), std::ios::binary | std::ios::app) << bytes;
}

std::string read_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Workspace::read(const std::string& name) const { return read_bytes(path(name)); }

bool Workspace::exists(const std::string& name) const {
  std::error_code ec;
  // The link itself is looked at, not its target, so a dangling link counts as existing.
  return fs::exists(fs::symlink_status(path(name), ec));
}

std::string Workspace::record(const Record& r) const {
  return record_bytes(r.inode_of ? inode(r.inode_of) : 0, r.position, r.size);
}

Result Workspace::run(std::vector<std::string> args, Spawn how) const {
  how.args = std::move(args);
  how.cwd = dir_;
  return spawn(how);
}

// GTEST_SKIP returns from this function only; a caller with steps after it would still run them.
void run_case(const Case& c) {
  if (c.needs_inodes && !platform.has_inodes)
    GTEST_SKIP() << "no inode numbers in this build: a rotation is seen by the size alone";
  Workspace w;
  for (const std::string& d : c.dirs) fs::create_directory(w.path(d));
  for (const auto& [name, bytes] : c.files) w.write(name, bytes);
  for (const auto& [name, target] : c.links) {
    std::error_code ec;
    fs::create_symlink(target, w.path(name), ec);
    if (ec == std::errc::function_not_supported)
      GTEST_SKIP() << "symbolic links cannot be made here";
  }
  for (const std::string& s : c.sockets)
    if (!w.make_socket(s)) GTEST_SKIP() << "no socket files on this system";
  for (const auto& [name, seconds] : c.mtimes) w.set_mtime(name, seconds);
  // Written after the files, since the record may take the inode number of one of them.
  if (c.offset_in) w.write(c.offset_file, w.record(*c.offset_in));
  bool offset_file_there = w.exists(c.offset_file);
  // By path, so that a name the system spells in another character set is still the same file.
  std::map<fs::path, std::string> before;
  std::error_code broken_link;
  for (const auto& entry : fs::directory_iterator(w.dir()))
    if (entry.is_regular_file(broken_link)) before[entry.path()] = read_bytes(entry.path());

  Result r = w.run(c.args);
  EXPECT_EQ(r.out, on_windows() ? c.windows_out.value_or(c.out) : c.out);
  EXPECT_EQ(r.err, on_windows() ? c.windows_err.value_or(c.err) : c.err);
  EXPECT_EQ(r.status, on_windows() ? c.windows_status.value_or(c.status) : c.status);
  for (const auto& [path, bytes] : before) {
    // The offset file may change only when the row expects a record; otherwise it is held to its
    // old bytes like the rest.
    bool may_change = path == w.path(c.offset_file) && c.offset_out;
    if (!may_change) {
      EXPECT_EQ(read_bytes(path), bytes) << path.filename().string() << " changed";
    }
  }
  if (c.offset_out) {
    EXPECT_EQ(w.read(c.offset_file), w.record(*c.offset_out)) << "offset record";
  } else if (!offset_file_there) {
    EXPECT_FALSE(w.exists(c.offset_file)) << "offset file made";
  }
}

}  // namespace skerrow::test
