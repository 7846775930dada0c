// The files of one directory that match a pattern, with their listing,
// totals and sorts.
#include "pcfile/pcfile.h"

#include <ostream>

#include "foundation/console.h"
#include "foundation/fmtnum.h"
#include "pcfile/internal.h"

namespace pcfile {

std::string countText(std::int32_t n) {
  return foundation::oFormattedNumber(n, -1, 1, ' ', -1).getText();
}

std::string searchPath(std::string_view complete, std::string_view pattern) {
  std::string path(complete);
  if (path.empty() || path.back() != '\\') path += '\\';
  path += pattern;
  return path;
}

oFileList::oFileList(std::string_view path, std::int32_t attributes) { fill(path, attributes); }

int oFileList::insert(oPCFile* item) { return PtrArray::insert(item); }

void oFileList::print(std::ostream& out) {
  for (int i = 0; i < getCount(); ++i) {
    oPCFile* file = at(i);
    out << file->getDisplayName() << file->getDescription() << ' ' << file->getAttributes();
    foundation::endLine(out);
  }
  foundation::endLine(out);
  out << ' ' << countText(fileCount()) << " files containing " << countText(totalBytes())
      << " bytes;";
  foundation::endLine(out);
  foundation::endLine(out);
}

std::int32_t oFileList::totalBytes() {
  std::int32_t total = 0;
  for (int i = 0; i < getCount(); ++i) total = addWrapping(total, at(i)->getSize());
  return total;
}

std::int32_t oFileList::fileCount() { return getCount(); }

int oFileList::fill(std::string_view path, std::int32_t attributes) {
  int added = 0;
  for (oPCFATEntryList search(path, attributes); search.getStatus() == 0; search.advance()) {
    // A mask that lets directories through still lists files only.
    if (dynamic_cast<oPCFile*>(search.getItem()) == nullptr) continue;
    auto file = search.returnItem();
    insert(static_cast<oPCFile*>(file.release()));
    ++added;
  }
  return added;
}

oFileList& oFileList::sortByName() {
  sortByKey(*this, nameKey<oPCFile>);
  return *this;
}

oFileList& oFileList::sortBySize() {
  sortByKey(*this, sizeKey<oPCFile>);
  return *this;
}

oFileList& oFileList::sortByDate() {
  sortByKey(*this, dateKey<oPCFile>);
  return *this;
}

int fillFromDirectory(const oPCDirectory& directory, oFileList& list, std::string_view pattern) {
  return list.fill(searchPath(directory.getName().getCompleteName(), pattern), kEveryFile);
}

}  // namespace pcfile
