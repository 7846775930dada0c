// The finder of a fixed text.
#include <cstring>
#include <utility>

#include "search/finder.h"

namespace search {

using vectors::isUpperLetter;
using vectors::kNoPair;
using vectors::sameBytes;

Finder::Finder(std::string text, bool anyCase, VectorPath path)
    : text_(std::move(text)), anyCase_(anyCase), loops_(&vectors::loops(path)) {
  const std::size_t m = text_.size();
  skip_.fill(m);
  for (std::size_t i = 0; i + 1 < m; ++i) {
    const auto c = static_cast<unsigned char>(text_[i]);
    skip_[c] = m - 1 - i;
    if (anyCase_ && isUpperLetter(c)) skip_[c | 0x20U] = m - 1 - i;
  }
  // The vector loops compare the first and the last character, a letter
  // under -i with its case bit set on both sides.
  if (m > 0) {
    firstBit_ = caseBit(text_[0]);
    first_ = static_cast<char>(text_[0] | firstBit_);
    lastBit_ = caseBit(text_[m - 1]);
    last_ = static_cast<char>(text_[m - 1] | lastBit_);
  }
}

bool Finder::foldsCase(char c) const {
  return anyCase_ && isUpperLetter(static_cast<unsigned char>(c));
}

// The vector loops of the path, as far as a whole vector fits; at tells
// where they stopped.
std::size_t Finder::findVector(const char* begin, std::size_t size, std::size_t& at) const {
  const vectors::PairNeedle needle{.text = text_.data(),
                                   .size = text_.size(),
                                   .anyCase = anyCase_,
                                   .first = first_,
                                   .firstBit = firstBit_,
                                   .last = last_,
                                   .lastBit = lastBit_};
  return loops_->findPair(needle, begin, size, at);
}

std::size_t Finder::find(std::string_view line) const {
  const std::size_t m = text_.size();
  // Must come before the code below, where m - 1 would wrap around for an empty text.
  if (m == 0) return 0;
  if (line.size() < m) return kNotFound;
  const char* const begin = line.data();
  // A letter that folds case has two byte values to look for, which one memchr cannot do.
  if (m == 1 && !foldsCase(text_[0])) {
    const void* at = std::memchr(begin, text_[0], line.size());
    return at ? static_cast<std::size_t>(static_cast<const char*>(at) - begin) : kNotFound;
  }
  std::size_t at = 0;
  const std::size_t found = findVector(begin, line.size(), at);
  if (found != kNoPair) return found;
  const auto last = static_cast<unsigned char>(text_[m - 1]);
  while (at + m <= line.size()) {
    const auto c = static_cast<unsigned char>(begin[at + m - 1]);
    if ((c == last || (foldsCase(text_[m - 1]) && c == (last | 0x20U))) &&
        sameBytes(begin + at, text_.data(), m - 1, anyCase_))
      return at;
    // The skip depends on the line's byte under the text's end, matched or not. For "ABCD" in
    // "xxABCD", the B at 3 moves at from 0 to 2, where the text is found.
    at += skip_[c];
  }
  return kNotFound;
}

}  // namespace search
