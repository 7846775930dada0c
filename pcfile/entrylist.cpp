// The enumeration of a DOS search pattern through the find service.
#include "pcfile/pcfile.h"

#include "foundation/exception.h"
#include "pcfile/internal.h"

namespace pcfile {

oPCFATEntryList::oPCFATEntryList(std::string_view pattern, std::int32_t attributes)
    : pattern(pattern), attributes(attributes) {
  advance();
}

oPCFATEntryList::~oPCFATEntryList() = default;

int oPCFATEntryList::advance() {
  if (!findData) {
    findData = std::make_unique<platform::ffblk>();
    status = platform::findfirst(pattern, attributes & 0xFFFF, *findData);
  } else if (status == 0) {
    status = platform::findnext(*findData);
  }
  // An exhausted search stays exhausted: the record is not handed back to
  // the find service once it has reported the end.
  current.reset();
  if (status != 0) return 0;

  // The pattern is resolved at the first match and kept for the rest of the
  // enumeration. The program never changes the current drive or directory
  // while it runs, so this names every entry exactly as resolving the
  // pattern anew for each match would, without a resolution per entry.
  if (driveAndDir.empty()) driveAndDir = oFATEntryName(pattern).getDriveAndDir();
  const std::string_view found = foundName(*findData);
  if (findData->ff_attrib & platform::kDirectory) {
    current = std::make_unique<oPCDirectory>(driveAndDir, found, *findData);
  } else {
    current = std::make_unique<oPCFile>(driveAndDir, found, *findData);
  }
  return 1;
}

oPCFATEntry* oPCFATEntryList::getItem() const {
  if (!findData || status != 0) {
    throw foundation::oxException("oPCFATEntryList::getItem()", "Pointing before first entry",
                                  kModule);
  }
  if (!current) {
    throw foundation::oxException("oPCFATEntryList::getItem()", "Pointer already returned",
                                  kModule);
  }
  return current.get();
}

std::unique_ptr<oPCFATEntry> oPCFATEntryList::returnItem() {
  if (!findData || status != 0) {
    throw foundation::oxException("oPCFATEntryList::returnItem()", "Pointing before first entry",
                                  kModule);
  }
  if (!current) {
    throw foundation::oxException("oPCFATEntryList::returnItem()", "Pointer already returned",
                                  kModule);
  }
  return std::move(current);
}

const platform::ffblk& oPCFATEntryList::getFFBLK() const {
  if (!findData || status != 0) {
    throw foundation::oxException("oPCFATEntryList::getFFBLK()", "Pointing before first entry",
                                  kModule);
  }
  return *findData;
}

bool isDirectoryName(std::string_view name) {
  const oPCFATEntryList search(name, kEveryEntry);
  return search.getStatus() == 0 && search.getItem()->isDirectory() != 0;
}

}  // namespace pcfile
