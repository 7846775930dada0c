// Helpers shared by the file-system model's sources and its tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/ptrarray.h"

namespace pcfile {

// The module named in the reports of the exceptions raised here.
inline constexpr const char* kModule = "PCFILE";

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
template <class Entry>
[[nodiscard]] std::string nameKey(Entry* e) {
  const std::string_view dir = e->getName().driveAndDirView();
  const std::string display = e->getDisplayName();
  std::string key;
  key.reserve(dir.size() + display.size());
  key.append(dir);
  key += display;
  return key;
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
