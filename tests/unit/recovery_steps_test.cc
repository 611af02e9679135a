// The steps of the recovery with -a, each on generations made for it: which one holds the
// recorded position, and what is printed after it, in which order.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "build_platform.h"
#include "engine/rolled/holder.h"
#include "engine/rolled/print_plan.h"
#include "engine/rolled/rolled_scan.h"
#include "tests/unit/maker.h"
#include "tests/unit/scratch_dir.h"

namespace skerrow {
namespace {

// The previous run, in nanoseconds: with a fraction of a second, so that it is a time to the
// nanosecond (a whole second may lie anywhere in its second).
constexpr std::int64_t k_since = 1'700'000'000'123'456'789;
constexpr std::int64_t k_looked = k_since + 1000;            // the log's last write as looked at

// A generation as a listing found it; times are nanoseconds after the previous run (negative:
// before it), a birth time of 0 stands for none kept.
struct Gen {
  const char* name;
  std::string bytes;
  std::int64_t written;
  std::int64_t made = 0;
  bool holds_record = false;
};

// A scratch directory with the current log "log" and a Rotation over it, whose record points at
// `position` with the check of `checked` (none when empty).
class Steps : public ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    settings.log_filename = path("log");
    settings.oldlog_dir = path();
    settings.oldlog_pat = "log";
    settings.all_rolled = 1;
    std::ofstream(path("log"), std::ios::binary) << log_bytes;
    log = std::make_unique<Source>(open_no_link(path("log"), false));
    log_status = status_of(log->fd);
    log_status.mtime_ns = k_looked;
  }
  // Windows removes no directory that holds an open file.
  void TearDown() override {
    log.reset();
    ScratchDir::TearDown();
  }
  // The previous run's record: another inode number, `position`, the check of `checked`.
  OffsetRecord record_at(std::int64_t position, const std::string& checked) const {
    return {log_status.inode + 1, position, position, tail_check(checked)};
  }
  Rotation rotation(std::int64_t position, const std::string& checked) {
    record = record_at(position, checked);
    return {settings, *log, log_status, record, buffer, none, none, {}, log_bytes};
  }
  std::vector<RolledFile> listed(const std::vector<Gen>& gens) const {
    std::vector<RolledFile> files;
    for (const Gen& g : gens) {
      bool gzip = g.bytes.starts_with("gz:");
      std::string bytes = gzip ? frame_of(Compression::gzip, g.bytes.substr(3)) : g.bytes;
      std::ofstream(path(g.name), std::ios::binary) << bytes;
      int fd = open_no_link(path(g.name), false);
      FileStatus st = status_of(fd);
      st.mtime_ns = k_since + g.written;
      st.birth_ns = g.made ? k_since + g.made : 0;
      auto source = std::make_unique<Source>(fd);
      source->end = st.size;
      files.push_back({g.name, st, std::move(source), compression_of(fd), g.holds_record});
    }
    return files;
  }

  std::string log_bytes = "c1\n";
  RunSettings settings;
  std::unique_ptr<Source> log;
  FileStatus log_status, none;
  OffsetRecord record;
  ReadBuffer buffer{4096};
};

struct NameCase {
  const char* name;
  const char* prefix;
  bool prefix_is_log;
  bool generation;
};

const NameCase k_name_cases[] = {
    {"app.log.1", "app.log", true, true},
    {"app.log.3.gz", "app.log", true, true},
    {"app.log-20261226", "app.log", true, true},
    {"app.log.2026-12-26.xz", "app.log", true, true},
    {"app.log-1766700000", "app.log", true, true},
    {"app.log_7", "app.log", true, true},
    {"app.log1", "app.log", true, true},
    {"app.log.1", "app.log.", false, true},
    {"app.log", "app.log", true, false},
    {"app.log", "app.log", false, true},
    {"app.log.offset", "app.log", true, false},
    {"app.log.swp", "app.log", true, false},
    {"app.log.lock", "app.log", true, false},
    {"app.log.zzz", "app.log", true, false},
    {"app.log.", "app.log", true, false},
    {"app.log-", "app.log", true, false},
    {"app.lo", "app.log", true, false},
    {"other.1", "app.log", true, false},
    // logrotate's `extension .log`: the rotation's mark goes before the extension.
    {"app.1.log", "app.log", true, true},
    {"app.2.log.gz", "app.log", true, true},
    {"app.3.log.zstd", "app.log", true, true},
    {"app-20270105.log", "app.log", true, true},
    {"app.log-20270105.log", "app.log", true, true},
    {"app.1.logs", "app.log", true, false},
    {"app.x.log", "app.log", true, false},
    {"app.log.log", "app.log", true, false},
    {"app.1.log", "app.log", false, false},  // a prefix given with -p is matched as it is
    {".1.bashrc", ".bashrc", true, false},
};

TEST(GenerationName, AsARotationNamesIt) {
  for (const NameCase& c : k_name_cases) {
    SCOPED_TRACE(std::string(c.name) + " with " + c.prefix);
    EXPECT_EQ(named_like_generation(c.name, c.prefix, c.prefix_is_log), c.generation);
  }
}

struct HolderCase {
  const char* name;
  std::vector<Gen> generations;  // in the order of rotation
  std::int64_t position;
  std::string checked;  // the bytes before the position that the record's check covers
  bool moved;
  const char* holder;  // nullptr: none
};

const std::vector<HolderCase> k_holder_cases = {
    {"moved_log_by_identity", {{"log.2", "a1\na2\n", -5, -9, false}, {"log.1", "x\n", 5, -8, true}}, 3, "a1\n", true,
     "log.1"},
    {"check_first_made_since",
     {{"log.3", "a1\n", -5, -9}, {"log.2", "a1\na2\n", 5, 2}, {"log.1", "a1\na2\nb1\n", 7, 6}}, 3, "a1\n", false,
     "log.2"},
    // Made before the offset file's time (restored from a copy): the last rotated.
    {"check_older_last_rotated", {{"log.2", "a1\n", -7, -9}, {"log.1", "a1\na2\n", -5, -8}}, 3, "a1\n", false,
     "log.1"},
    {"check_recognises_none", {{"log.1", "b1\nb2\n", 5, 2}}, 3, "a1\n", false, nullptr},
    // A check of a header line every new log begins with recognises both: the older generation,
    // last written before the previous run, was compressed since; the one written since holds it.
    {"check_of_a_header_written_since_first",
     {{"log.3", "h1\nz1\n", -5, 2}, {"log.2", "h1\nb1\n", 5, 3}}, 3, "h1\n", false, "log.2"},
    {"no_check_first_new_since", {{"log.2", "a1\n", -5, -9}, {"log.1", "a1\na2\n", 5, 2}}, 0, "", false, "log.1"},
    // After a move a plain file made since is a later generation, never the holder.
    {"no_check_moved_plain_is_later", {{"log.1", "a1\na2\n", 5, 2}}, 0, "", true, nullptr},
    // Taken by its times, a file holds the position only where its bytes go on to it: one that ends
    // before it is a later generation, the one holding the position deleted since.
    {"no_check_ending_at_the_position", {{"log.1", "h1\nb1\n", 5, 2}}, 6, "", false, "log.1"},
    {"no_check_ending_before_the_position", {{"log.1", "h1\nb2\n", 5, 2}}, 9, "", false, nullptr},
};

// A row's name, for the rows of a table run one test each.
auto row_name = [](const auto& info) { return std::string(info.param.name); };

class FindHolder : public Steps, public testing::WithParamInterface<HolderCase> {};

TEST_P(FindHolder, Row) {
  const HolderCase& c = GetParam();
  if (!c.checked.empty() && !has_check(platform.record)) GTEST_SKIP() << "no check in this build's record";
  std::vector<RolledFile> files = listed(c.generations);
  Holder holder = find_holder(record_at(c.position, c.checked), log_status, files, c.moved, k_since);
  if (!c.holder) EXPECT_FALSE(holder.found(files));
  else if (holder.found(files)) EXPECT_EQ(files[holder.at].name, c.holder);
  else ADD_FAILURE() << "no holder found";
}

INSTANTIATE_TEST_SUITE_P(Steps, FindHolder, testing::ValuesIn(k_holder_cases), row_name);

struct PlanCase {
  const char* name;
  std::vector<Gen> generations;  // in the order of rotation
  int holder;                    // its index; -1 for none, -2 the first, found by its times alone
  std::int64_t position;
  std::vector<std::string> printed;  // "NAME@FROM" in the order of printing
  bool lost;
  bool rotated_since_look;
  bool log_moved = false;  // since the look: its name leads to another file
};

const std::vector<PlanCase> k_plan_cases = {
    {"holder_then_later_whole",
     {{"log.3", "z\n", -9, -20}, {"log.2", "a1\na2\n", 5, -8}, {"log.1", "b1\n", 7, 6}}, 1, 3,
     {"log.2@3", "log.1@0"}, false, false},
    // Made before the holder though written after it: another log, app.log.err.
    {"made_before_holder_passed_over", {{"log.1", "a1\na2\n", 5, -8}, {"log.err", "e\n", 9, -10}}, 0, 3,
     {"log.1@3"}, false, false},
    // A copy of the log made after the run looked at it, which then moved the log: left with the
    // log for the next run, and so is what was rotated after it.
    {"copy_after_the_look_left",
     {{"log.3", "a1\na2\n", 5, -8}, {"log.2", "c1\nc2\n", 2000, 6}, {"log.1", "d1\n", 2100, 7}}, 0, 3,
     {"log.3@3"}, false, true, true},
    // gzip keeps the log's time.
    {"gzip_of_the_log_after_the_look_left", {{"log.2", "a1\na2\n", 5, -8}, {"log.1.gz", "gz:c1\n", 1000, 2000}},
     0, 3, {"log.2@3"}, false, true, true},
    // Last written after the look, but not a copy of the log (a touch), or the log not moved.
    {"touched_after_the_look_printed", {{"log.2", "a1\na2\n", 5, -8}, {"log.1", "b1\n", 2000, 6}}, 0, 3,
     {"log.2@3", "log.1@0"}, false, false, true},
    // A copy of the log that holds more than the log does now: the log was written anew since.
    {"copy_beyond_the_log_left", {{"log.2", "a1\na2\n", 5, -8}, {"log.1", "c1\nc2\n", 2000, 6}}, 0, 3,
     {"log.2@3"}, false, true},
    // A copy that the log still holds (copytruncate under way) is printed by the log.
    {"copy_still_in_the_log_passed_over", {{"log.2", "a1\na2\n", 5, -8}, {"log.1", "c1\n", 2000, 6}}, 0, 3,
     {"log.2@3"}, false, false},
    // Last written before the log was, and the log holds other bytes there: an older generation
    // that began as the log does.
    {"older_copy_printed", {{"log.2", "a1\na2\n", 5, -8}, {"log.1", "c1\nz9\n", 500, 6}}, 0, 3,
     {"log.2@3", "log.1@0"}, false, false},
    // Taken by its times alone (no check at position 0), a gzip file of the log made after the
    // look: not printed, and the log is left with it.
    {"holder_by_time_copy_of_the_log_left", {{"log.1.gz", "gz:c1\n", 1000, 2000}}, -2, 0, {}, false, true, true},
    // A compressed file that begins with the log's first line, a header every new log gets, but
    // holds other bytes after it: an older generation, printed.
    {"gzip_sharing_the_first_line_printed",
     {{"log.2", "a1\na2\n", 5, -8}, {"log.1.gz", "gz:c1\nz9\n", 500, 6}}, 0, 3, {"log.2@3", "log.1.gz@0"}, false,
     false},
    // One that the log holds whole, uncompressed, is a copy of it: the log prints those bytes.
    {"gzip_copy_still_in_the_log_passed_over", {{"log.2", "a1\na2\n", 5, -8}, {"log.1.gz", "gz:c1\n", 500, 6}},
     0, 3, {"log.2@3"}, false, false},
    {"no_holder_new_since_whole", {{"log.2", "z\n", -9, -20}, {"log.1", "b1\n", 7, 6}}, -1, 3, {"log.1@0"}, true,
     false},
    // At position 0 with nothing made before the previous run and written since: nothing lost.
    {"no_holder_at_0_nothing_lost", {{"log.1", "b1\n", 7, 6}}, -1, 0, {"log.1@0"}, false, false},
};

class PlanPrinting : public Steps, public testing::WithParamInterface<PlanCase> {};

TEST_P(PlanPrinting, Row) {
  const PlanCase& c = GetParam();
  if (c.log_moved && !platform.has_inodes)
    GTEST_SKIP() << "no inode numbers in this build: a moved log is not told by its name";
  bool gzip = std::any_of(c.generations.begin(), c.generations.end(),
                          [](const Gen& g) { return g.bytes.starts_with("gz:"); });
  if (gzip && !k_has_gzip) GTEST_SKIP() << "this build has no zlib: gzip data is never read";
  if (c.log_moved) std::filesystem::rename(path("log"), path("log.moved"));
  Snapshot snapshot{listed(c.generations), std::nullopt};
  std::size_t at = c.holder == -1 ? snapshot.files.size() : static_cast<std::size_t>(std::max(c.holder, 0));
  Holder holder{at, nullptr, c.holder == -2};
  PrintPlan plan = plan_printing(rotation(c.position, ""), snapshot, holder, k_since);
  std::vector<std::string> printed;
  for (std::size_t i = 0; i < plan.files.size(); ++i)
    printed.push_back(plan.files[i]->name + "@" + std::to_string(plan.parts[i].from));
  EXPECT_EQ(printed, c.printed);
  EXPECT_EQ(plan.lost, c.lost);
  EXPECT_EQ(plan.log_rotated_since_look, c.rotated_since_look);
}

INSTANTIATE_TEST_SUITE_P(Steps, PlanPrinting, testing::ValuesIn(k_plan_cases), row_name);

// A header line at the top of every new log, longer than the bytes a check covers.
const std::string k_header = "date,time,host,process,level,request,status,bytes,duration,message\n";

struct ListingCase {
  const char* name;
  std::vector<std::pair<const char*, std::string>> files;  // name and bytes; "gz:" gzips them
  std::vector<std::string> listed;                          // sorted
};

const std::vector<ListingCase> k_listing_cases = {
    {"only_rotation_names", {{"log.1", "a\n"}, {"log.offset", "o\n"}, {"log.zzz", "z\n"}, {"other.1", "x\n"}},
     {"log.1"}},
    // gzip under way: what it holds so far begins the original, which is read.
    {"gzip_being_made_from_original", {{"log.1", "a1\na2\n"}, {"log.1.gz", "gz:a1\n"}}, {"log.1"}},
    // A rotation renamed the files while they were listed: the plain file is the next generation.
    {"gzip_beside_a_later_plain_file", {{"log.1", "b1\n"}, {"log.1.gz", "gz:a1\na2\n"}}, {"log.1", "log.1.gz"}},
    // The same where every file begins with one header line longer than a check covers: what
    // follows it tells them apart.
    {"gzip_beside_a_later_plain_file_one_header",
     {{"log.1", k_header + "b1\n"}, {"log.1.gz", "gz:" + k_header + "a1\na2\n"}}, {"log.1", "log.1.gz"}},
    // Any suffix logrotate's compressext gives: the magic number tells the format.
    {"gzip_named_gzip_being_made_from_original", {{"log.1", "a1\na2\n"}, {"log.1.gzip", "gz:a1\n"}}, {"log.1"}},
    // Too little written yet to hold a magic number: being made.
    {"compression_just_begun", {{"log.1", "a1\na2\n"}, {"log.1.zstd", "\x28\xb5"}}, {"log.1"}},
};

TEST_F(Steps, ListGenerations) {
  if (!k_has_gzip) GTEST_SKIP() << "this build has no zlib: gzip data is never read";
  for (const ListingCase& c : k_listing_cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [name, bytes] : c.files) {
      bool gzip = bytes.starts_with("gz:");
      std::ofstream(path(name), std::ios::binary) << (gzip ? frame_of(Compression::gzip, bytes.substr(3)) : bytes);
    }
    {
      Snapshot snapshot = list_generations(rotation(3, ""), RotationCase::copied, k_since);
      std::vector<std::string> listed;
      for (const RolledFile& f : snapshot.files) listed.push_back(f.name);
      std::sort(listed.begin(), listed.end());
      EXPECT_EQ(listed, c.listed);
      EXPECT_TRUE(snapshot.settled);
    }  // closed before they are removed
    for (const auto& [name, bytes] : c.files) std::filesystem::remove(path(name));
  }
}

struct TieCase {
  const char* first;   // rotated first, by its name
  const char* second;
  const char* prefix;
};

// Generations with the same times, as a clock that ticks coarser than rotations come gives them:
// the digits the rotation put in the names order them.
const TieCase k_tie_cases[] = {
    {"app.log.12", "app.log.3", "app.log"},
    {"app.log.2.gz", "app.log.1", "app.log"},
    {"app.2.log.gz", "app.1.log", "app.log"},
    {"app.log-20270104", "app.log-20270105", "app.log"},
    {"app.log-1799000000", "app.log-1799000001.gz", "app.log"},
};

TEST(RotationOrder, SameTimesOrderedByName) {
  for (const TieCase& c : k_tie_cases) {
    SCOPED_TRACE(std::string(c.first) + " before " + c.second);
    FileStatus same;
    same.mtime_ns = k_since;
    RolledFile first{c.first, same, nullptr, Compression::none, false, rotation_mark(c.first, c.prefix, true)};
    RolledFile second{c.second, same, nullptr, Compression::none, false, rotation_mark(c.second, c.prefix, true)};
    EXPECT_TRUE(rotated_before(first, second));
    EXPECT_FALSE(rotated_before(second, first));
  }
}

struct RunTimeCase {
  const char* name;
  std::int64_t since;  // the previous run's time
  std::int64_t time;   // a file's
  bool before, after;
};

constexpr std::int64_t k_second = 1'000'000'000;
const std::int64_t k_now = now_ns() / k_second * k_second;

// The previous run's time is evidence only where it is sane: not later than now, and to the
// nanosecond only where it has a fraction of a second.
const RunTimeCase k_run_time_cases[] = {
    {"fine_before", k_since, k_since - 1, true, false},
    {"fine_after", k_since, k_since + 1, false, true},
    {"fine_same", k_since, k_since, false, false},
    {"whole_second_same_second", k_now - 60 * k_second, k_now - 60 * k_second + k_second / 2, false, false},
    {"whole_second_next_second", k_now - 60 * k_second, k_now - 59 * k_second, false, true},
    {"whole_second_file_time_in_its_second", k_since, k_since / k_second * k_second, false, false},
    {"whole_second_file_time_before", k_since, k_since / k_second * k_second - k_second, true, false},
    // The clock stepped back since the previous run: nothing is placed against it.
    {"later_than_now", k_now + 3600 * k_second + 1, k_now - 3600 * k_second, false, false},
};

TEST(RunTimeEvidence, SaneTimesOnly) {
  for (const RunTimeCase& c : k_run_time_cases) {
    SCOPED_TRACE(c.name);
    RunTime since(c.since);
    EXPECT_EQ(since.before(c.time), c.before);
    EXPECT_EQ(since.after(c.time), c.after);
  }
}

}  // namespace
}  // namespace skerrow
