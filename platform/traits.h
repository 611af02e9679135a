// What differs between the platforms skerrow is built for, as plain values.
#pragma once

#include <string_view>

namespace skerrow {

// How one offset record lies on disk: field order is fixed (inode, position, size), each field
// is stored at its platform width in the platform's byte order.
struct RecordLayout {
  int length;          // bytes in the whole record
  bool big_endian;
  bool has_inode;      // false: the record starts with the position
  int position_width;  // 16 on Linux (8 bytes of offset, 8 of conversion state), else 8
};

// Labels of the copied/smaller recovery's messages, which the Windows build numbers apart.
struct CopiedLabels {
  int begin, entry_status, directory, found, path, open;
};

// Exit statuses of the rolled-log errors.
struct RolledStatuses {
  int directory, entry_status, open;
};

struct PlatformTraits {
  std::string_view name;
  char separator;                 // of the path helpers and the derived names
  std::string_view offset_infix;  // between the log's directory and its name
  RecordLayout record;
  bool has_inodes;                // false: a rotation is seen by the size alone
  int size_width;                 // debug size of the file status's size field
  int position_width;             // debug size of the stream position type
  CopiedLabels copied;
  RolledStatuses rolled_status;
  bool newline_after_rolled;      // one LF follows the rest of a rolled log
  bool synopsis_ends_empty_line;
  std::string_view help_rotation;  // the rotation paragraph after "log and,"
  std::string_view help_build;
  bool help_ends_empty_line;
};

inline constexpr std::string_view k_inode_rotation =
    " if the inode has changed, looking for the old log with the"
    "\noriginal inode number in the <rolled_log_directory>. If the inode hasn't"
    "\nhasn't changed, and log is now smaller, looking for the old log, the most"
    "\nrecent file starting with same filename as [log_file].";

inline constexpr PlatformTraits k_linux{
    "linux", '/', "/offset.", {32, false, true, 16}, true, 8, 16,
    {457, 476, 488, 494, 506, 512}, {72, 72, 72}, false, true,
    k_inode_rotation, "\nComplied for *nix", true};

inline constexpr PlatformTraits k_solaris{
    "solaris", '/', "/offset.", {24, true, true, 8}, true, 8, 8,
    {457, 476, 488, 494, 506, 512}, {72, 72, 72}, false, true,
    k_inode_rotation, "\nComplied for *nix", true};

inline constexpr PlatformTraits k_windows{
    "windows", '\\', "\\offset.", {16, false, false, 8}, false, 8, 8,
    {621, 640, 652, 658, 670, 676}, {3, 3, 2}, true, false,
    " if the log is now smaller, looking for the rolled log in the"
    "\n<rolled_log_directory>, the most recent file starting with same filename"
    "\nas [log_file].",
    "\nComplied for DOS", false};

}  // namespace skerrow
