// How the engine's lines are spelled: a label, " - " and a text, with names shown so that no
// byte of theirs can end the line or reach the terminal as a control.
#pragma once

#include <string>
#include <string_view>

namespace skerrow {

// A name as a message shows it: each byte 0x01-0x1F and 0x7F as a backslash escape ("\t" and
// "\n" for tab and newline, three octal digits for the others), every other byte as given, so
// that a name without control bytes, a backslash or a Windows path included, shows unchanged.
inline std::string name_text(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (char c : name) {
    auto byte = static_cast<unsigned char>(c);
    if ((byte == 0 || byte >= 0x20) && byte != 0x7F) {
      out += c;
    } else if (byte == '\t') {
      out += "\\t";
    } else if (byte == '\n') {
      out += "\\n";
    } else {
      out += '\\';
      out += static_cast<char>('0' + (byte >> 6));
      out += static_cast<char>('0' + ((byte >> 3) & 7));
      out += static_cast<char>('0' + (byte & 7));
    }
  }
  return out;
}

// A line that names a file, a directory or an argument: `name` is shown by name_text.
inline std::string line(std::string_view kind, int number, std::string_view text,
                        std::string_view name = {}, std::string_view tail = "\n") {
  std::string out(kind);
  out += ' ';
  out += std::to_string(number);
  out += " - ";
  out += text;
  out += name_text(name);
  out += tail;
  return out;
}

}  // namespace skerrow
