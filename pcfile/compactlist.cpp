// The files of one directory held compactly: found names and find data,
// sorted by name, an entry made for one file at a time.
#include "pcfile/pcfile.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "pcfile/internal.h"

namespace pcfile {

namespace {

// Sorts files ascending by a key computed once for each, then puts the
// files themselves in that order in place: a second block of files would
// double the memory a large directory takes.
template <class File, class Key, class KeyOf, class Less>
void sortByKeys(std::vector<File>& files, KeyOf keyOf, Less less) {
  std::vector<std::pair<Key, std::uint32_t>> keyed;
  keyed.reserve(files.size());
  for (std::size_t i = 0; i < files.size(); ++i)
    keyed.emplace_back(keyOf(files[i]), static_cast<std::uint32_t>(i));
  std::sort(keyed.begin(), keyed.end(),
            [&](const auto& a, const auto& b) { return less(a.first, b.first); });
  // Position k takes the file at keyed[k].second; each cycle of the
  // permutation is followed once, and a placed position points to itself.
  for (std::size_t start = 0; start < files.size(); ++start) {
    if (keyed[start].second == start) continue;
    const File first = files[start];
    std::size_t k = start;
    while (keyed[k].second != start) {
      const std::size_t from = keyed[k].second;
      files[k] = files[from];
      keyed[k].second = static_cast<std::uint32_t>(k);
      k = from;
    }
    files[k] = first;
    keyed[k].second = static_cast<std::uint32_t>(k);
  }
}

}  // namespace

CompactFileList::CompactFileList(const oPCDirectory& directory, std::string_view pattern) {
  const std::string path = searchPath(directory.getName().getCompleteName(), pattern);
  platform::ffblk record{};
  for (int status = platform::findfirst(path, kEveryFile & 0xFFFF, record); status == 0;
       status = platform::findnext(record)) {
    // As the enumeration does: the pattern resolved at the first match, and
    // a name that is not complete as it stands resolved at its own match,
    // where an unusable one raises.
    if (driveAndDir.empty()) driveAndDir = oFATEntryName(path).getDriveAndDir();
    const std::string_view found = foundName(record);
    std::string_view name;
    std::string_view extension;
    if (!splitFoundName(driveAndDir, found, name, extension))
      static_cast<void>(oFATEntryName(driveAndDir, found));
    if (record.ff_attrib & platform::kDirectory) continue;
    File file{};
    std::memcpy(file.name, found.data(), found.size());
    file.nameLength = static_cast<std::uint8_t>(found.size());
    file.attributes = record.ff_attrib;
    file.time = record.ff_ftime;
    file.date = record.ff_fdate;
    file.size = record.ff_fsize;
    files.push_back(file);
  }
}

void CompactFileList::sortByName() {
  // Files of one directory share its drive and directory, so the 12-column
  // name decides: worked out from the found name where that is complete as
  // it stands, else taken from the entry.
  using Column = std::array<char, 12>;
  const auto column = [&](const File& file) {
    Column text;
    text.fill(' ');
    std::string_view name;
    std::string_view extension;
    if (splitFoundName(driveAndDir, nameOf(file), name, extension)) {
      name.copy(text.data(), name.size());
      extension.copy(text.data() + 9, extension.size());
    } else {
      entry(static_cast<int>(&file - files.data())).getDisplayName().copy(text.data(), text.size());
    }
    return text;
  };
  // Unsigned bytes, as the entries' names compare.
  const auto less = [](const Column& a, const Column& b) {
    return std::memcmp(a.data(), b.data(), a.size()) < 0;
  };
  sortByKeys<File, Column>(files, column, less);
}

oPCFile CompactFileList::entry(int i) const {
  const File& file = files.at(static_cast<std::size_t>(i));
  platform::ffblk record{};
  std::memcpy(record.ff_name, file.name, file.nameLength);
  record.ff_attrib = file.attributes;
  record.ff_ftime = file.time;
  record.ff_fdate = file.date;
  record.ff_fsize = file.size;
  return oPCFile(driveAndDir, nameOf(file), record);
}

}  // namespace pcfile
