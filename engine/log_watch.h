// Telling, with -a, whether the log was truncated or written anew in place while the run copied
// it, so that a run that may have printed lines cut or lost says so.
#pragma once

#include <cstdint>
#include <string>

#include "engine/copy.h"
#include "platform/platform.h"

namespace skerrow {

// Keeps the log's bytes around the copy's start position as they are before the copy: those
// before it that the record's check covers, and as many after it. It watches only with -a and
// only a regular log, which can be read at a position without taking bytes from a writer.
class LogWatch {
 public:
  // Reads the bytes through the log's descriptor; the caller positions the log afterwards.
  LogWatch(Source& log, const FileStatus& status, bool all_rolled, std::int64_t start);
  // After the copy: when the same bytes, read again, are not those any more (the log was cut
  // below them or rewritten), says WARNING 744 with the log's name. Moves the log's position.
  void say_if_rewritten(const std::string& log_name) const;

 private:
  Source& log_;
  bool watching_;
  std::int64_t from_ = 0;
  std::string bytes_;
};

}  // namespace skerrow
