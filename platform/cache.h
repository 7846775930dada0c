// The cache of directory snapshots of a session: each host directory read
// once and read again only when it changed. Included only by platform/ and
// its tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/openedfiles.h"
#include "platform/reader.h"
#include "platform/snapshot.h"

namespace platform {

// The snapshots of the directories a session has listed, most recently
// used first, at most so many of them and so many entries in all. A
// pointer to a listing stays valid until the next call that may read or
// drop one. The generation grows whenever a snapshot is replaced or
// dropped as stale, so that a resolution remembered through one can tell
// that it may be out of date. Used on the thread of its session.
class ListingCache {
 public:
  // The listing of a directory, read again when it changed since (the host
  // is asked); null when it cannot be read. With toOpen, a listing read now
  // opens those files (OpenedFiles).
  const Listing* list(const std::string& hostDir, const FilesToOpen* toOpen = nullptr);
  // The same without asking the host whether a listing held changed.
  const Listing* cached(const std::string& hostDir);
  const Listing* byId(std::uint32_t id);
  // The snapshot that holds a listing given out, with its way.
  const Snapshot* snapshotOf(const Listing& listing) const;

  bool takeOpened(const Listing& listing, const Entry& entry, UniqueFd& fd, std::int64_t& size);
  void returnOpened(UniqueFd fd) { opened_.giveBack(std::move(fd)); }
  bool describeLater(const Listing& listing, const Entry& entry);

  // Marks every snapshot as stale (after the layer changed the tree).
  void invalidate();
  [[nodiscard]] std::uint64_t generation() const { return generation_; }

 private:
  std::list<Snapshot>::iterator read(const std::string& hostDir, const FilesToOpen* toOpen);
  std::vector<DirectoryId> wayTo(const std::string& hostDir, DirectoryId self);
  void evict();

  std::list<Snapshot> lru_;  // most recently used first
  std::unordered_map<std::string, std::list<Snapshot>::iterator> byPath_;
  std::unordered_map<std::uint32_t, std::list<Snapshot>::iterator> byId_;
  OpenedFiles opened_;
  ListingReader reader_{&opened_};
  std::size_t cachedEntries_ = 0;
  std::uint32_t nextId_ = 1;
  std::uint64_t generation_ = 0;
};

}  // namespace platform
