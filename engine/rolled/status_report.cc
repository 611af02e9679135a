#include "engine/rolled/status_report.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "build_platform.h"
#include "engine/console.h"
#include "engine/messages.h"
#include "engine/rolled/generation.h"
#include "engine/offset_record.h"

namespace skerrow {
namespace {

struct PrintedPart {
  std::string name;
  Compression format;
  std::int64_t from, to, bytes;
};

struct Report {
  std::string log, record;  // the values of their lines
  std::vector<std::string> rotation;
  std::vector<PrintedPart> printed;
  std::int64_t noted_count = 0;  // the output count when the last copy was noted
  std::string uncounted;         // the log whose bytes were not counted
  std::vector<std::string> lost;
};

std::optional<Report> report;

std::string_view format_name(Compression format) {
  return format == Compression::none ? "plain" : name_of(format);
}

// A number of at least `width` digits, zeros in front.
std::string digits(std::int64_t value, std::size_t width) {
  std::string text = std::to_string(value);
  return std::string(width - std::min(width, text.size()), '0') + text;
}

// Nanoseconds since the epoch as UTC in ISO 8601, to the nanosecond: 2027-01-05T03:40:12.000000000Z.
std::string utc_text(std::int64_t ns) {
  constexpr std::int64_t k_second = 1000000000, k_day = 86400;
  std::int64_t seconds = ns / k_second - (ns % k_second < 0 ? 1 : 0);
  std::int64_t fraction = ns - seconds * k_second;
  std::int64_t days = seconds / k_day - (seconds % k_day < 0 ? 1 : 0);
  std::int64_t of_day = seconds - days * k_day;
  // The civil date of a day count, in the proleptic Gregorian calendar.
  std::int64_t z = days + 719468;
  std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  std::int64_t day_of_era = z - era * 146097;
  std::int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  std::int64_t mp = (5 * day_of_year + 2) / 153;
  std::int64_t day = day_of_year - (153 * mp + 2) / 5 + 1;
  std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  std::int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
  return digits(year, 4) + "-" + digits(month, 2) + "-" + digits(day, 2) + "T" + digits(of_day / 3600, 2) + ":" +
         digits(of_day / 60 % 60, 2) + ":" + digits(of_day % 60, 2) + "." + digits(fraction, 9) + "Z";
}

// What the record's layout keeps, field by field, as it lies in the offset file.
std::string layout_text() {
  const RecordLayout& layout = platform.record;
  std::string text = std::to_string(layout.length) + " bytes, " + (layout.big_endian ? "big" : "little") +
                     "-endian: " + (layout.has_inode ? "inode, " : "") + "position, " +
                     (has_check(layout) ? "check, " : "") + "size";
  if (!layout.has_inode) text += "; no inode";
  if (!has_check(layout)) text += "; no check";
  return text;
}

// Whether the record's check describes the log's bytes before its position, read now.
std::string check_text(Source& log, const FileStatus& log_status, const OffsetRecord& record) {
  if (!has_check(platform.record)) return "no check in this layout";
  if (record.saved_check == 0 || record.saved_position <= 0) return "no check kept";
  if (!log_status.regular) return "check not compared with a log that is not a regular file";
  bool matches = tail_check(PlainGeneration(log).bytes_before(record.saved_position)) == record.saved_check;
  seek_source(log, 0);
  return matches ? "check matches the log" : "check does not match the log";
}

std::string record_text(Source& log, const FileStatus& log_status, const OffsetFile& offset_file,
                        const OffsetRecord* record) {
  std::string text = name_text(offset_file.path) + ", ";
  if (!record) return text + "none: a first run";
  text += "position " + std::to_string(record->saved_position);
  text += platform.record.has_inode ? ", inode " + std::to_string(record->saved_inode) : ", no inode in this layout";
  text += ", size " + std::to_string(record->saved_size);
  text += ", " + check_text(log, log_status, *record);
  return text + ", written " + utc_text(offset_file.stored.written_ns);
}

std::string printed_text(const PrintedPart& part) {
  return name_text(part.name) + ", " + std::string(format_name(part.format)) + ", from " + std::to_string(part.from) +
         " to " + std::to_string(part.to) + ", " + std::to_string(part.bytes) + " bytes";
}

void add(std::string& text, std::string_view key, std::string_view value) {
  text += key;
  text += ": ";
  text += value;
  text += '\n';
}

}  // namespace

StatusReporting::StatusReporting(bool on) {
  if (!on) return;
  report.emplace();
  count_output_instead(true);
}

StatusReporting::~StatusReporting() {
  report.reset();
  count_output_instead(false);
}

void note_log_and_record(const RunSettings& s, Source& log, const FileStatus& log_status,
                         const OffsetFile& offset_file, const OffsetRecord* record) {
  if (!report) return;
  std::string log_text = name_text(s.log_filename);
  log_text += platform.has_inodes ? ", inode " + std::to_string(log_status.inode) : ", no inode in this build";
  report->log = log_text + ", size " + std::to_string(log_status.size);
  report->record = record_text(log, log_status, offset_file, record);
}

void note_rotation(const std::string& text) {
  if (!report) return;
  for (const std::string& said : report->rotation)
    if (said == text) return;
  report->rotation.push_back(text);
}

void note_copy(std::string_view name, Compression format, std::int64_t from, std::int64_t to) {
  if (!report) return;
  std::int64_t count = output_count().value_or(0);
  std::int64_t bytes = count - report->noted_count;
  report->noted_count = count;
  if (to > from || bytes > 0) report->printed.push_back({std::string(name), format, from, to, bytes});
}

void note_uncounted(const std::string& log_name) {
  if (report) report->uncounted = log_name;
}

void note_lost(std::string_view text) {
  if (report) report->lost.emplace_back(text);
}

void warn(std::string_view line) {
  if (!report) return say(line);
  if (line.ends_with('\n')) line.remove_suffix(1);
  note_lost(line);
}

void print_status_report(const RunSettings& s) {
  if (!report) return;
  std::int64_t total = output_count().value_or(0);
  count_output_instead(false);
  std::string text;
  add(text, "log", report->log);
  add(text, "record", report->record);
  add(text, "record layout", layout_text());
  if (report->rotation.empty()) add(text, "rotation", "none since the last run");
  for (const std::string& rotation : report->rotation) add(text, "rotation", rotation);
  if (report->printed.empty()) add(text, "print", "nothing");
  for (const PrintedPart& part : report->printed) add(text, "print", printed_text(part));
  std::string total_text = std::to_string(total);
  if (!report->uncounted.empty())
    total_text += " and what " + name_text(report->uncounted) + " holds, which only a run that takes it counts";
  if (s.complete_lines) total_text += " (whole lines only)";
  add(text, "total", total_text);
  if (report->lost.empty()) add(text, "lost", "nothing");
  for (const std::string& lost : report->lost) add(text, "lost", lost);
  deliver(text);
}

}  // namespace skerrow
