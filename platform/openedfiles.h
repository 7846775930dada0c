// The pool of the files a listing opens while it is read, for the reader
// of a search to take over. Included only by platform/ and its tests.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/internal.h"

namespace platform {

// The files a listing opens while it is read, and the one place their life
// is told.
//
// A search for files alone (findfirst without the directory bit) is, as a
// rule, followed by reading the files it shows. So the listing of its
// directory, when it has to be read for such a search, is read with the
// search's pattern and mask (FilesToOpen) and opens each regular file the
// search will show, up to a bound, taking the file's find data from the open
// file rather than by its name. The files are held here. When the caller
// then opens one of them by its DOS name (TextFile::open), it takes the
// descriptor over (take) instead of opening the file again, and gives it
// back once read (giveBack). Read or not, taken or not, all of them are
// closed together, runs of descriptors that follow each other in one call,
// when the next listing that opens files is read, when the listing that
// opened them is replaced or dropped, or when the layer itself changes the
// tree. Only one listing holds files at any time. The pool belongs to the
// listing cache of a session and is used on its thread.
class OpenedFiles {
 public:
  OpenedFiles();
  ~OpenedFiles() { closeAll(); }
  OpenedFiles(const OpenedFiles&) = delete;
  OpenedFiles& operator=(const OpenedFiles&) = delete;

  // Closes what is held; from now on the files kept are those of listing.
  void holdFor(std::uint32_t listing) {
    closeAll();
    listing_ = listing;
  }
  // The listing whose files are held, 0 for none.
  [[nodiscard]] std::uint32_t listing() const { return listing_; }
  [[nodiscard]] bool hasRoom() const { return files_.size() < bound_; }

  // Keeps the file of an entry; entries come in ascending order.
  void keep(std::uint32_t entry, UniqueFd fd, off_t size) {
    files_.push_back(File{entry, std::move(fd), size});
  }

  // Hands over the file of an entry of the listing held, with its size when
  // opened; false when it holds none for the entry.
  bool take(std::uint32_t entry, UniqueFd& fd, std::int64_t& size);

  void giveBack(UniqueFd fd) { finished_.push_back(std::move(fd)); }

  void closeAll();

 private:
  struct File {
    std::uint32_t entry;  // index in Listing::entries
    UniqueFd fd;          // invalid once taken
    off_t size;
  };
  std::size_t bound_ = 512;
  std::vector<File> files_;         // in order of entries
  std::vector<UniqueFd> finished_;  // taken, and given back once read
  std::vector<int> closing_;        // room for closeAll
  std::uint32_t listing_ = 0;
};

}  // namespace platform
