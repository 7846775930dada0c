// The files of one directory that match a pattern, with their listing,
// totals and sorts.
#include "pcfile/pcfile.h"

#include <limits>
#include <memory>
#include <ostream>
#include <vector>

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

// The files are gathered first and the block made as large as growing it
// step by step for each would leave it, in one go: in a directory of many
// files the steps would copy the block over and over.
int oFileList::fill(std::string_view path, std::int32_t attributes) {
  std::vector<std::unique_ptr<oPCFile>> found;
  for (oPCFATEntryList search(path, attributes); search.getStatus() == 0; search.advance()) {
    // A mask that lets directories through still lists files only.
    if (dynamic_cast<oPCFile*>(search.getItem()) == nullptr) continue;
    found.emplace_back(static_cast<oPCFile*>(search.returnItem().release()));
  }
  reserveSteps(static_cast<int>(found.size()));
  for (auto& file : found) insert(file.release());
  return static_cast<int>(found.size());
}

void oFileList::reserveSteps(int more) {
  const char* const context = "PtrArray::insert( void * )";
  if (more > std::numeric_limits<int>::max() - count) foundation::allocationFailed(context);
  if (count + more <= maxSize) return;
  const int steps = (count + more - maxSize + growBy - 1) / growBy;
  if (steps > (std::numeric_limits<int>::max() - maxSize) / growBy)
    foundation::allocationFailed(context);
  const int size = maxSize + steps * growBy;
  oPCFile** block = allocate(size, context);
  copySlots(items, count, block);
  delete[] items;
  items = block;
  maxSize = size;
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
