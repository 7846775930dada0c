// Options of the find service beyond the DOS attribute bits, for searches
// that need less than a DOS search gives: passed in findfirst's mask.
#pragma once

namespace platform {

// In the mask of a search, that it needs no find data of the regular files
// it finds; in a record it found, that the file's time, date, size and
// read-only bit are not known (the file, once opened, tells them:
// TextFile::findData).
constexpr int kWithoutFindData = 0x80;
// In the mask of a search, that it wants the directories alone; the files
// it would find are passed over.
constexpr int kDirectoriesOnly = 0x40;

}  // namespace platform
