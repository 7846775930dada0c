// The directories of a walk on several threads, as the walk of one thread
// names and orders them.
#include "pcfile/pcfile.h"

#include <utility>

#include "pcfile/internal.h"
#include "platform/walk.h"

namespace pcfile {

namespace {

// What a search there can find: nothing where the directory part, its
// backslashes included, is longer than DOS allows.
bool searchable(std::string_view driveAndDir) {
  return driveAndDir.size() - 2 <= static_cast<std::size_t>(platform::kMaxDir);
}

}  // namespace

WalkedDirectory::WalkedDirectory(std::string_view driveAndDir, std::string_view pattern,
                                 platform::WalkLister& lister)
    : WalkedDirectory(std::string(driveAndDir),
                      searchable(driveAndDir) ? lister.start(driveAndDir) : nullptr, pattern) {}

WalkedDirectory::WalkedDirectory(std::string driveAndDir,
                                 std::unique_ptr<platform::WalkDirectory> host,
                                 std::string_view pattern)
    : driveAndDir_(std::move(driveAndDir)),
      host_(std::move(host)),
      files_(driveAndDir_, host_ ? host_.get() : nullptr, pattern) {
  files_.sortByName();
  if (!host_) return;
  // Named as oDirectoryList names them: each found name in this directory,
  // resolved where it is not complete as it stands.
  std::string name = driveAndDir_;
  forEachFoundIn(
      *host_, "*.*", (kEveryEntry & 0xFFFF) | platform::kDirectoriesOnly, name,
      [&](const platform::ffblk& record, std::string_view found, bool asItStands,
          std::string_view) {
        if ((record.ff_attrib & platform::kDirectory) == 0) return;
        std::string below = asItStands ? driveAndDir_ + std::string(found)
                                       : oFATEntryName(driveAndDir_, found).getCompleteName();
        below_.push_back(Below{searchPath(below, ""), platform::WalkDirectory::foundEntry(record)});
      });
  bytes_ = host_->bytes() + files_.bytes() + below_.size() * sizeof(Below);
}

WalkedDirectory::~WalkedDirectory() = default;

std::unique_ptr<WalkedDirectory> WalkedDirectory::below(std::size_t i, std::string_view pattern,
                                                        platform::WalkLister& lister,
                                                        bool& lacking) const {
  lacking = false;
  const Below& dir = below_.at(i);
  std::unique_ptr<platform::WalkDirectory> host;
  if (searchable(dir.driveAndDir)) host = lister.below(*host_, dir.entry, lacking);
  return std::unique_ptr<WalkedDirectory>(
      new WalkedDirectory(dir.driveAndDir, std::move(host), pattern));
}

}  // namespace pcfile
