// The files of one directory held compactly: found names and find data,
// sorted by name, an entry made for one file at a time.
#include "pcfile/pcfile.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "pcfile/internal.h"
#include "platform/walk.h"

namespace pcfile {

namespace {

// A 12-column name as two numbers that order as its bytes do, unsigned,
// and the place of its file.
struct ColumnKey {
  std::uint64_t head;  // columns 1 to 8
  std::uint32_t tail;  // columns 9 to 12
  std::uint32_t file;

  bool operator<(const ColumnKey& other) const {
    return head != other.head ? head < other.head : tail < other.tail;
  }
};

ColumnKey columnKey(const std::array<char, 12>& column, std::uint32_t file) {
  ColumnKey key{0, 0, file};
  for (std::size_t i = 0; i < 8; ++i)
    key.head = key.head << 8 | static_cast<unsigned char>(column[i]);
  for (std::size_t i = 8; i < 12; ++i)
    key.tail = key.tail << 8 | static_cast<unsigned char>(column[i]);
  return key;
}

// Sorts files ascending by the key made once for each, then puts the files
// themselves in that order in place: a second block of files would double
// the memory a large directory takes.
template <class File, class KeyOf>
void sortByKeys(std::vector<File>& files, KeyOf keyOf) {
  std::vector<ColumnKey> keys;
  keys.reserve(files.size());
  for (std::size_t i = 0; i < files.size(); ++i)
    keys.push_back(keyOf(files[i], static_cast<std::uint32_t>(i)));
  std::sort(keys.begin(), keys.end());
  // Position k takes the file keys[k].file; each cycle of the permutation
  // is followed once, and a placed position points to itself.
  for (std::size_t start = 0; start < files.size(); ++start) {
    if (keys[start].file == start) continue;
    const File first = files[start];
    std::size_t k = start;
    while (keys[k].file != start) {
      const std::size_t from = keys[k].file;
      files[k] = files[from];
      keys[k].file = static_cast<std::uint32_t>(k);
      k = from;
    }
    files[k] = first;
    keys[k].file = static_cast<std::uint32_t>(k);
  }
}

}  // namespace

CompactFileList::CompactFileList(const oPCDirectory& directory, std::string_view pattern) {
  const std::string path = searchPath(directory.getName().getCompleteName(), pattern);
  forEachFound(path, kEveryFile | platform::kWithoutFindData, driveAndDir,
               [&](const platform::ffblk& record, std::string_view found, bool asItStands,
                   std::string_view name) { add(record, found, asItStands, name, kNoEntry); });
}

CompactFileList::CompactFileList(std::string driveAndDir, const platform::WalkDirectory* directory,
                                 std::string_view pattern)
    : driveAndDir(std::move(driveAndDir)) {
  if (!directory) return;
  forEachFoundIn(*directory, pattern, kEveryFile | platform::kWithoutFindData, this->driveAndDir,
                 [&](const platform::ffblk& record, std::string_view found, bool asItStands,
                     std::string_view name) {
                   add(record, found, asItStands, name,
                       platform::WalkDirectory::foundEntry(record));
                 });
}

void CompactFileList::add(const platform::ffblk& record, std::string_view found, bool asItStands,
                          std::string_view name, std::uint32_t entry) {
  if (record.ff_attrib & platform::kDirectory) return;
  File file{};
  file.baseLength = asItStands ? static_cast<std::uint8_t>(name.size()) : kResolved;
  std::memcpy(file.name, found.data(), found.size());
  file.nameLength = static_cast<std::uint8_t>(found.size());
  file.attributes = record.ff_attrib;
  file.time = record.ff_ftime;
  file.date = record.ff_fdate;
  file.size = hasFindData(file) ? record.ff_fsize : 0;
  file.entry = entry;
  files.push_back(file);
}

void CompactFileList::sortByName() {
  // Files of one directory share its drive and directory, so the 12-column
  // name decides: the found name's own parts where it is complete as it
  // stands (its extension after the dot that ends the name), else the
  // entry's.
  sortByKeys(files, [&](const File& file, std::uint32_t i) {
    std::array<char, 12> column;
    column.fill(' ');
    if (file.baseLength != kResolved) {
      const std::string_view found = nameOf(file);
      found.copy(column.data(), file.baseLength);
      if (found.size() > file.baseLength + 1u)
        found.substr(file.baseLength + 1u).copy(column.data() + 9, 3);
    } else {
      entry(static_cast<int>(i)).getDisplayName().copy(column.data(), column.size());
    }
    return columnKey(column, i);
  });
}

platform::ffblk CompactFileList::findRecord(const File& file) {
  platform::ffblk record{};
  std::memcpy(record.ff_name, file.name, file.nameLength);
  record.ff_attrib = file.attributes;
  record.ff_ftime = file.time;
  record.ff_fdate = file.date;
  record.ff_fsize = file.size;
  return record;
}

oPCFile CompactFileList::entry(int i) const {
  const File& file = files.at(static_cast<std::size_t>(i));
  if (!hasFindData(file)) return oPCFile(driveAndDir, nameOf(file));
  return oPCFile(driveAndDir, nameOf(file), findRecord(file));
}

void CompactFileList::makeEntry(int i, std::optional<oPCFile>& into) const {
  const File& file = files.at(static_cast<std::size_t>(i));
  const platform::ffblk record = findRecord(file);
  const platform::ffblk* data = hasFindData(file) ? &record : nullptr;
  // An entry there already is made anew in its own room: its names need no
  // memory of their own then.
  if (into)
    into->assignFound(driveAndDir, nameOf(file), data,
                      file.baseLength != kResolved ? file.baseLength : std::string_view::npos);
  else if (data)
    into.emplace(driveAndDir, nameOf(file), *data);
  else
    into.emplace(driveAndDir, nameOf(file));
}

}  // namespace pcfile
