// How the engine's lines are spelled: a label, " - " and a text, with names as they are.
#pragma once

#include <string>
#include <string_view>

namespace skerrow {

inline std::string line(std::string_view kind, int number, std::string_view text,
                        std::string_view value = {}, std::string_view tail = "\n") {
  std::string out(kind);
  out += ' ';
  out += std::to_string(number);
  out += " - ";
  out += text;
  out += value;
  out += tail;
  return out;
}

}  // namespace skerrow
