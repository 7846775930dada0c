// Helpers for the byte string: std::string and std::string_view hold the
// program's text, one byte per character, with the operations it relies on.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace foundation {

// Raised by checked access at or past the end of a text. It is not an
// oxException: the top level reports it as an unknown exception.
class StringIndexError : public std::out_of_range {
 public:
  StringIndexError(std::size_t index, std::size_t length);
};

// The character at i; raises StringIndexError at or past the end.
[[nodiscard]] char charAt(std::string_view text, std::size_t i);

// Position of what in text at or after start, exact; -1 when not found.
// An empty what is found at start; one that does not fit is not found.
[[nodiscard]] int indexOf(std::string_view text, std::string_view what, std::size_t start = 0);

// As indexOf, with both sides compared through tolower.
[[nodiscard]] int indexNoCase(std::string_view text, std::string_view what,
                              std::size_t start = 0);

// The text without blanks (the blank character only) at both ends.
[[nodiscard]] std::string strip(std::string_view text);

// Upper-cases a to z only, in place or as a copy.
void upperInPlace(std::string& text);
[[nodiscard]] std::string toUpper(std::string_view text);

// The byte upper-cased, a to z only.
[[nodiscard]] constexpr unsigned char upperByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

}  // namespace foundation
