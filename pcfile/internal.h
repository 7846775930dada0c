// Helpers shared by the file-system model's sources and its tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/ptrarray.h"
#include "pcfile/pcfile.h"
#include "platform/findoptions.h"
#include "platform/platform.h"
#include "platform/walk.h"

namespace pcfile {

// The module named in the reports of the exceptions raised here.
inline constexpr const char* kModule = "PCFILE";

// The name of a find record, without its terminator.
[[nodiscard]] inline std::string_view foundName(const platform::ffblk& record) {
  const std::string_view name(record.ff_name, sizeof record.ff_name);
  return name.substr(0, name.find('\0'));
}

// The name and extension of a name the find service gave (found) in a
// directory already resolved (driveAndDir), when the two together are a
// complete name as they stand; false when the name needs the resolution.
bool splitFoundName(std::string_view driveAndDir, std::string_view found, std::string_view& name,
                    std::string_view& extension);

// True for "." or ".." found in the directory driveAndDir (resolved, below
// a drive root): the directory itself or the one above, always a usable
// name.
bool isDotEntryBelowRoot(std::string_view driveAndDir, std::string_view found);

// The complete name of such an entry; false for any other name or place,
// which takes the whole resolution.
bool resolveDotEntry(std::string_view driveAndDir, std::string_view found, std::string& resolved);

// Calls visit(record, found, asItStands, name) for each match that first
// and next give (findfirst and findnext, or a walk's directory's), named
// as the enumeration names them: in the directory driveAndDir (resolved
// already, or resolved from path at the first match), a name that is not
// complete as it stands resolved at its own match, where an unusable one
// raises. name is the found name's base where it is complete as it stands.
template <class First, class Next, class Visit>
void forEachMatch(std::string_view path, std::string& driveAndDir, First first, Next next,
                  Visit visit) {
  platform::ffblk record{};
  for (int status = first(record); status == 0; status = next(record)) {
    if (driveAndDir.empty()) driveAndDir = oFATEntryName(path).getDriveAndDir();
    const std::string_view found = foundName(record);
    std::string_view name;
    std::string_view extension;
    const bool asItStands = splitFoundName(driveAndDir, found, name, extension);
    if (!asItStands && !isDotEntryBelowRoot(driveAndDir, found))
      static_cast<void>(oFATEntryName(driveAndDir, found));
    visit(record, found, asItStands, name);
  }
}

// The same for a search of path with the find service.
template <class Visit>
void forEachFound(std::string_view path, int mask, std::string& driveAndDir, Visit visit) {
  forEachMatch(
      path, driveAndDir,
      [&](platform::ffblk& record) { return platform::findfirst(path, mask, record); },
      [](platform::ffblk& record) { return platform::findnext(record); }, visit);
}

// The same for a search of a walk's directory named driveAndDir.
template <class Visit>
void forEachFoundIn(const platform::WalkDirectory& directory, std::string_view wildcard, int mask,
                    std::string& driveAndDir, Visit visit) {
  forEachMatch(
      driveAndDir, driveAndDir,
      [&](platform::ffblk& record) { return directory.findFirst(wildcard, mask, record); },
      [&](platform::ffblk& record) { return directory.findNext(record); }, visit);
}

// The size column of listings: 13 columns, right-aligned, with separators.
[[nodiscard]] std::string sizeColumn(std::int32_t size);

// A number as the listings' summaries write it: no width, with separators.
[[nodiscard]] std::string countText(std::int32_t n);

// The search path of pattern inside the directory named complete: a
// backslash between them unless complete already ends in one (a root).
[[nodiscard]] std::string searchPath(std::string_view complete, std::string_view pattern);

// A 32-bit signed sum that wraps like the DOS long it stands for.
[[nodiscard]] inline std::int32_t addWrapping(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// Sorts the elements of list ascending by a key computed once per element,
// so that a sort of many entries does not rebuild texts or re-read
// directories for every comparison.
template <class T, class KeyOf>
void sortByKey(foundation::PtrArray<T>& list, KeyOf keyOf) {
  using Key = decltype(keyOf(std::declval<T>()));
  std::vector<std::pair<Key, T>> keyed;
  keyed.reserve(static_cast<std::size_t>(list.getCount()));
  for (int i = 0; i < list.getCount(); ++i) keyed.emplace_back(keyOf(list[i]), list[i]);
  std::sort(keyed.begin(), keyed.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (int i = 0; i < list.getCount(); ++i) list.getItems()[i] = keyed[static_cast<std::size_t>(i)].second;
}

// The three sort keys of entries. The name key is the drive and directory
// followed by the 12-column name; the date key the date text, then the time
// text; both compare as unsigned bytes, a prefix first.
// The name key without putting its two parts together: entries of one
// list share their directory, so the names decide, and only keys whose
// directories differ in length are joined to be compared.
struct NameKey {
  std::string_view driveAndDir;  // into the entry's name, which outlives the sort
  std::string name;              // the 12-column name

  bool operator<(const NameKey& other) const {
    if (driveAndDir.size() == other.driveAndDir.size()) {
      const int c = driveAndDir.compare(other.driveAndDir);
      return c != 0 ? c < 0 : name < other.name;
    }
    return std::string(driveAndDir) + name < std::string(other.driveAndDir) + other.name;
  }
};
template <class Entry>
[[nodiscard]] NameKey nameKey(Entry* e) {
  return {e->getName().driveAndDirView(), e->getDisplayName()};
}
template <class Entry>
[[nodiscard]] std::int32_t sizeKey(Entry* e) {
  return e->getSize();
}
template <class Entry>
[[nodiscard]] std::pair<std::string, std::string> dateKey(Entry* e) {
  return {e->getDate(), e->getTime()};
}

}  // namespace pcfile
