// The files a listing opened while it was read: kept, handed over, closed
// together.
//
// Linux-only call: close_range (the files closed a run at a time).
#include "platform/openedfiles.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

namespace platform {

OpenedFiles::OpenedFiles() {
  // A part of the descriptors the process may have, so that what else it
  // opens never runs short.
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return;
  const auto usable = static_cast<std::size_t>(limit.rlim_cur);
  bound_ = std::min<std::size_t>(bound_, usable > 64 ? (usable - 64) / 2 : 0);
}

bool OpenedFiles::take(std::uint32_t entry, UniqueFd& fd, std::int64_t& size) {
  const auto at = std::lower_bound(files_.begin(), files_.end(), entry,
                                   [](const File& f, std::uint32_t i) { return f.entry < i; });
  if (at == files_.end() || at->entry != entry || !at->fd.valid()) return false;
  fd = std::move(at->fd);
  size = at->size;
  return true;
}

void OpenedFiles::closeAll() {
  for (auto& f : files_)
    if (f.fd.valid()) closing_.push_back(f.fd.release());
  for (auto& fd : finished_) closing_.push_back(fd.release());
  files_.clear();
  finished_.clear();
  listing_ = 0;
  std::sort(closing_.begin(), closing_.end());
  for (std::size_t i = 0; i < closing_.size();) {
    std::size_t j = i + 1;
    while (j < closing_.size() && closing_[j] == closing_[j - 1] + 1) ++j;
    const auto first = static_cast<unsigned>(closing_[i]);
    const auto last = static_cast<unsigned>(closing_[j - 1]);
    if (j - i == 1 || ::close_range(first, last, 0) != 0)
      for (std::size_t k = i; k < j; ++k) ::close(closing_[k]);
    i = j;
  }
  closing_.clear();
}

}  // namespace platform
