// The sub-directories of one directory and the walk of the tree below it.
#include "pcfile/pcfile.h"

#include <ostream>

#include "foundation/console.h"
#include "pcfile/internal.h"

namespace pcfile {

namespace {

// Neither the directory's own entry nor its parent's.
bool isBelow(const oPCDirectory& entry) { return !entry.isCurrentDir() && !entry.isParentDir(); }

// The search path of everything inside the directory of entry.
std::string contentsOf(const oPCDirectory& entry) {
  return searchPath(entry.getName().getCompleteName(), "*.*");
}

}  // namespace

oDirectoryList::oDirectoryList(std::string_view path) { fill(path); }

int oDirectoryList::insert(oPCDirectory* item) { return PtrArray::insert(item); }

void oDirectoryList::print(std::ostream& out) {
  for (int i = 0; i < getCount(); ++i) {
    oPCDirectory* dir = at(i);
    out << dir->getDisplayName() << " <DIR>        " << dir->getDate() << ' ' << dir->getTime()
        << ' ' << dir->getAttributes();
    foundation::endLine(out);
  }
}

std::int32_t oDirectoryList::totalBytes() {
  std::int32_t total = 0;
  for (int i = 0; i < getCount(); ++i) {
    oPCDirectory* dir = at(i);
    if (!isBelow(*dir)) continue;
    total = addWrapping(total, dir->getSize());
    oDirectoryList below(contentsOf(*dir));
    total = addWrapping(total, below.totalBytes());
  }
  return total;
}

std::int32_t oDirectoryList::fileCount() {
  std::int32_t total = 0;
  oDirectoryList subdirs;
  oFileList files;
  for (int i = 0; i < getCount(); ++i) {
    if (!isBelow(*at(i))) continue;
    fillFromDirectory(*at(i), subdirs, "*.*");
    total = addWrapping(total, subdirs.fileCount());
    subdirs.deleteAll();
  }
  // A directory's own files are counted through its "." entry, so a root,
  // which has none, leaves its files out.
  for (int i = 0; i < getCount(); ++i) {
    if (!at(i)->isCurrentDir()) continue;
    total = addWrapping(total, fillFromDirectory(*at(i), files, "*.*"));
    files.deleteAll();
  }
  return total;
}

int oDirectoryList::fill(std::string_view path) {
  // Only directories get an entry, so the find service passes the files
  // over: a found file name is complete as it stands (an 8.3 name in a
  // directory of at most 65 characters), so naming it could raise nothing.
  int added = 0;
  std::string driveAndDir;
  forEachFound(path, (kEveryEntry & 0xFFFF) | platform::kDirectoriesOnly, driveAndDir,
               [&](const platform::ffblk& record, std::string_view found, bool, std::string_view) {
                 if ((record.ff_attrib & platform::kDirectory) == 0) return;
                 auto dir = std::make_unique<oPCDirectory>(driveAndDir, found, record);
                 insert(dir.get());
                 dir.release();
                 ++added;
               });
  return added;
}

oDirectoryList& oDirectoryList::sortByName() {
  sortByKey(*this, nameKey<oPCDirectory>);
  return *this;
}

oDirectoryList& oDirectoryList::sortBySize() {
  sortByKey(*this, sizeKey<oPCDirectory>);
  return *this;
}

oDirectoryList& oDirectoryList::sortByDate() {
  sortByKey(*this, dateKey<oPCDirectory>);
  return *this;
}

void oDirectoryList::walk(void (*visit)(oPCDirectory*)) {
  walkWith(std::function<void(oPCDirectory*)>(visit));
}

void oDirectoryList::walkWith(const std::function<void(oPCDirectory*)>& visit) {
  for (int i = 0; i < getCount(); ++i) {
    oPCDirectory* dir = at(i);
    if (!isBelow(*dir)) continue;
    visit(dir);
    // Listed only after visit returns, so what visit creates is walked too;
    // one list per level of depth is alive at a time.
    oDirectoryList below(contentsOf(*dir));
    below.walkWith(visit);
  }
}

int fillFromDirectory(const oPCDirectory& directory, oDirectoryList& list,
                      std::string_view pattern) {
  return list.fill(searchPath(directory.getName().getCompleteName(), pattern));
}

}  // namespace pcfile
