// Byte string helpers.
#include "foundation/bytes.h"

#include <cctype>
#include <string>

namespace foundation {

namespace {

// Gives the message its text before the base class is built, since std::out_of_range takes it in
// its constructor.
std::string indexMessage(std::size_t index, std::size_t length) {
  return "[INDEX] Index (" + std::to_string(index) + ") out of range [0->" +
         std::to_string(length) + "]";
}

}  // namespace

StringIndexError::StringIndexError(std::size_t index, std::size_t length)
    : std::out_of_range(indexMessage(index, length)) {}

char charAt(std::string_view text, std::size_t i) {
  if (i >= text.size()) throw StringIndexError(i, text.size());
  return text[i];
}

int indexOf(std::string_view text, std::string_view what, std::size_t start) {
  // A start equal to the length passes, so an empty what is still found at the very end:
  // indexOf("abc", "", 3) gives 3.
  if (start > text.size()) return -1;
  const auto pos = text.find(what, start);
  return pos == std::string_view::npos ? -1 : static_cast<int>(pos);
}

int indexNoCase(std::string_view text, std::string_view what, std::size_t start) {
  // The start test must come first: the subtraction is unsigned and would wrap to a huge value for
  // a start past the end.
  if (start > text.size() || what.size() > text.size() - start) return -1;
  const auto lower = [](char c) {
    // tolower accepts only unsigned char values and EOF, so a negative char has to be converted
    // first.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  };
  for (std::size_t i = start; i + what.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < what.size() && lower(text[i + k]) == lower(what[k])) ++k;
    if (k == what.size()) return static_cast<int>(i);
  }
  return -1;
}

std::string strip(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(' ');
  // For "  ab " first is 2 and last is 3, so 3 - 2 + 1 = 2 characters are kept.
  return std::string(text.substr(first, last - first + 1));
}

void upperInPlace(std::string& text) {
  for (auto& c : text) c = static_cast<char>(upperByte(static_cast<unsigned char>(c)));
}

std::string toUpper(std::string_view text) {
  std::string copy(text);
  upperInPlace(copy);
  return copy;
}

}  // namespace foundation
