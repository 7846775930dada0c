// The texts of the program's report, for the tests of the built binary.
#pragma once

#include <cstddef>
#include <string>

namespace support {

// The spinner's output for n searched files.
inline std::string spinner(int n) {
  static const char* const kFrames[] = {"|\b", "/\b", "-\b", "\\\b"};
  std::string out;
  for (int i = 0; i < n; ++i) out += kFrames[i % 4];
  return out;
}

// A count with thousands separators, at most two of them: 2147,483,647.
inline std::string withSeparators(unsigned long long n) {
  std::string digits = std::to_string(n);
  if (n > 999) digits.insert(digits.size() - 3, ",");
  if (n > 999999) digits.insert(digits.size() - 7, ",");
  return digits;
}

// A size with thousands separators, right-aligned in 13 columns.
inline std::string sizeColumn(unsigned long long size) {
  const std::string digits = withSeparators(size);
  return std::string(13 - digits.size(), ' ') + digits;
}

// The header line of a matching file; when is the date and time text, such
// as " 03/07/95  6:05p".
inline std::string header(const std::string& name, unsigned long long size, const std::string& when) {
  const std::string pad =
      name.size() <= 47 ? std::string(47 - name.size(), '.') : "\n" + std::string(47, '.');
  return name + pad + sizeColumn(size) + when + "\n";
}

// The report of one matching file: the blank line, the header, the lines
// (each "   " and the text) and the count line.
inline std::string fileReport(const std::string& name, unsigned long long size, const std::string& when,
                              const std::string& lines, int count) {
  return " \n" + header(name, size, when) + lines + "   < " + std::to_string(count) +
         " lines matched your selection >\n";
}

// The totals; the matched count right-aligned under the searched one.
inline std::string totals(unsigned long long matched, unsigned long long searched) {
  const std::string searchedText = withSeparators(searched);
  std::string matchedText = withSeparators(matched);
  if (matchedText.size() < searchedText.size())
    matchedText.insert(0, searchedText.size() - matchedText.size(), ' ');
  return " \nTotal files matched:  " + matchedText + "\nTotal files searched: " + searchedText + "\n";
}

}  // namespace support
