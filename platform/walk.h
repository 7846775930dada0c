// Listing a tree on several threads: the directories of a walk, each
// listed once on whatever thread lists it, searched as the find service
// searches a directory, and the files they show opened by their host
// paths. Nothing here holds a descriptor past the call that opened it, so
// each thread of a walk may have a descriptor table of its own
// (descriptors.h). For the search of a tree on several threads; the
// services of platform.h serve everything else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/platform.h"

namespace platform {

class ListingReader;
class WalkLister;

// One directory of a walk, listed once: what the find service would show
// in it, in the same order and with the same DOS names and find data, but
// for "." and "..", which it never shows. It does not change once listed,
// so any number of threads may search it and open its files at once.
class WalkDirectory {
 public:
  ~WalkDirectory();
  WalkDirectory(const WalkDirectory&) = delete;
  WalkDirectory& operator=(const WalkDirectory&) = delete;

  // A search of the directory for wildcard (the last component of a
  // findfirst pattern) with the attribute mask, as findfirst and findnext
  // make it; the search's state is in blk alone. 0 on a match, -1 at the
  // end.
  [[nodiscard]] int findFirst(std::string_view wildcard, int mask, ffblk& blk) const;
  [[nodiscard]] int findNext(ffblk& blk) const;
  // The entry of the match blk holds, for below and TextFile::openListed.
  [[nodiscard]] static std::uint32_t foundEntry(const ffblk& blk);
  // The memory it holds, about.
  [[nodiscard]] std::size_t bytes() const;

 private:
  friend class WalkLister;
  friend class TextFile;
  struct State;
  WalkDirectory();

  // The snapshot of its listing.
  std::unique_ptr<State> state_;
};

// Lists the directories of a walk; one lister serves one thread at a time.
class WalkLister {
 public:
  WalkLister();
  ~WalkLister();
  WalkLister(const WalkLister&) = delete;
  WalkLister& operator=(const WalkLister&) = delete;

  // The directory a complete DOS directory name names (D:\ or D:\SRC),
  // as findfirst would search it; null where findfirst would find nothing
  // there (no such directory, one that cannot be read, or a directory part
  // longer than kMaxDir). On the thread of the session.
  [[nodiscard]] std::unique_ptr<WalkDirectory> start(std::string_view dosDir);

  // The directory that the entry of parent (one its search showed as a
  // directory) leads to, listed on the calling thread: reached by its host
  // path, as the walk of one thread reaches it, and left out where it now
  // leads back onto the way. Null when it cannot be read, and then lacking
  // tells whether that was for want of a descriptor, which a later try may
  // have.
  [[nodiscard]] std::unique_ptr<WalkDirectory> below(const WalkDirectory& parent,
                                                     std::uint32_t entry, bool& lacking);

 private:
  std::unique_ptr<ListingReader> reader_;
};

}  // namespace platform
