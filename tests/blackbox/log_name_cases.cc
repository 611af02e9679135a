// What the log's name may lead to, when root runs on logs that others can write: a symbolic link
// only where its owner may point at the file, never a device; and which file the name is: one
// made after the previous run is a new log, whatever inode number it was given.
#include <filesystem>
#include <utility>

#include "build_platform.h"
#include "harness.h"

namespace skerrow::test {
namespace {
using test::PrintTo;  // shows a case by its name

constexpr unsigned k_other_user = 4242;  // the owner of the log directory, not root
const std::string k_secret = "root:$y$j9T$only-root-may-read-this:\n";
const std::string k_mine = "the owner's own log\n";

std::string refused(const std::string& log, const std::string& target) {
  return "ERROR 748 - " + log + " is a symbolic link that its owner may not point at " + target +
         "; nothing was printed.\n";
}
std::string device(const std::string& log) {
  return "ERROR 749 - " + log + " is a device, not a log; nothing was printed.\n";
}

struct NameCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> links = {};  // name -> target, made in order
  std::vector<std::string> given = {};  // files and links that belong to the other user
  std::string log = {};
  std::string out = {}, err = {};
  int status = 0;
  const char* printed = nullptr;  // the file the record names after a run that printed it
};

// Each run starts with a record of another log, which a refused run leaves as it was.
const std::vector<NameCase> k_name_cases = {
    {.name = "link_planted_to_a_root_file", .links = {{"app.log", "secret"}}, .given = {"app.log"},
     .log = "app.log", .err = refused("app.log", "secret"), .status = 77},
    {.name = "link_planted_to_a_device", .links = {{"app.log", "/dev/null"}}, .given = {"app.log"},
     .log = "app.log", .err = refused("app.log", "/dev/null"), .status = 77},
    // In a chain the message names the first link that may not point where the chain leads, and
    // where it leads, each as the chain was walked from the log's name.
    {.name = "chain_through_a_planted_link", .links = {{"top", "app.log"}, {"app.log", "secret"}},
     .given = {"app.log"}, .log = "top", .err = refused("app.log", "secret"), .status = 77},
    {.name = "chain_from_a_planted_link", .links = {{"top", "app.log"}, {"app.log", "secret"}},
     .given = {"top"}, .log = "top", .err = refused("top", "secret"), .status = 77},
    {.name = "chain_planted_in_the_middle", .links = {{"top", "./mid"}, {"mid", "app.log"}, {"app.log", "secret"}},
     .given = {"mid"}, .log = "top", .err = refused("./mid", "./secret"), .status = 77},
    {.name = "chain_of_two_planted_links", .links = {{"top", "mid"}, {"mid", "app.log"}, {"app.log", "secret"}},
     .given = {"mid", "app.log"}, .log = "top", .err = refused("mid", "secret"), .status = 77},
    {.name = "link_of_root", .links = {{"app.log", "secret"}}, .log = "app.log", .out = k_secret,
     .printed = "secret"},
    {.name = "link_of_the_owner_to_its_own_file", .links = {{"app.log", "mine"}}, .given = {"app.log", "mine"},
     .log = "app.log", .out = k_mine, .printed = "mine"},
    {.name = "chain_of_root_and_the_owner", .links = {{"top", "app.log"}, {"app.log", "mine"}},
     .given = {"app.log", "mine"}, .log = "top", .out = k_mine, .printed = "mine"},
    {.name = "device_as_the_log", .log = "/dev/null", .err = device("/dev/null"), .status = 65},
    {.name = "device_through_a_link_of_root", .links = {{"app.log", "/dev/null"}}, .log = "app.log",
     .err = device("app.log"), .status = 65},
    // The runner gives the program the null device as standard input.
    {.name = "device_as_standard_input", .log = "/dev/stdin", .err = device("/dev/stdin"), .status = 65},
};

class LogName : public testing::TestWithParam<NameCase> {};
TEST_P(LogName, LeadsOnlyToALog) {
  const NameCase& c = GetParam();
  if (on_windows()) GTEST_SKIP() << "no symbolic links of other users or device names here";
  Workspace w;
  w.write("secret", k_secret);
  std::filesystem::permissions(w.path("secret"), std::filesystem::perms::owner_read);
  w.write("mine", k_mine);
  for (const auto& [name, target] : c.links) std::filesystem::create_symlink(target, w.path(name));
  for (const std::string& name : c.given)
    if (!w.give_to(name, k_other_user)) GTEST_SKIP() << "only root gives a file to another user";
  const std::string other_record = record_bytes(0, 0, 0);
  w.write("rec", other_record);

  Result r = w.run({"-l", c.log, "-o", "rec"});
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.err, c.err);
  EXPECT_EQ(r.status, c.status);
  auto length = static_cast<std::int64_t>(c.out.size());
  EXPECT_EQ(w.read("rec"), c.printed ? w.record({c.printed, length, length}) : other_record);
  EXPECT_EQ(w.read("secret"), k_secret);
}
INSTANTIATE_TEST_SUITE_P(Names, LogName, testing::ValuesIn(k_name_cases), CaseName());

// A log made after the offset file was last written has been rotated in since, even where it was
// given the recorded inode number again: it is printed from its start. The offset file's time
// stands for the previous run's; the log's birth time is the system's.
struct NewLogCase {
  const char* name;
  bool offset_file_older;  // written before the log was made
  std::string out;
};
const std::string k_new_log = "d39\nd40\nd41\n";
const std::vector<NewLogCase> k_new_log_cases = {
    {"made_after_the_previous_run", true, k_new_log},
    {"made_before_the_previous_run", false, "d40\nd41\n"},
};

class NewLog : public testing::TestWithParam<NewLogCase> {};
TEST_P(NewLog, IsPrintedFromItsStart) {
  const NewLogCase& c = GetParam();
  Workspace w;
  if (!platform.has_inodes) GTEST_SKIP() << "no inode numbers in this build: a rotation is seen by the size alone";
  if (!w.keeps_birth_times()) GTEST_SKIP() << "the file system keeps no birth times";
  w.write("log", k_new_log);
  // The record of the log that had this inode number before, read up to its fourth byte.
  w.write("offset.log", w.record({"log", 4, 4}));
  if (c.offset_file_older) w.set_mtime("offset.log", 1000000000);

  Result r = w.run({"log"});
  EXPECT_EQ(r.out, c.out);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(w.read("offset.log"), w.record({"log", 12, 12}));
}
INSTANTIATE_TEST_SUITE_P(Names, NewLog, testing::ValuesIn(k_new_log_cases), CaseName());

}  // namespace
}  // namespace skerrow::test
