// The process's descriptors as the host counts them, and a thread's own
// table of them.
#include "platform/descriptors.h"

#include <dirent.h>
#include <sched.h>
#include <sys/resource.h>

namespace platform {

std::size_t freeDescriptors() {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return std::size_t{1} << 20;
  // Those open now, counted in the host's own list of them (which takes one
  // more while it is read); where there is none, the three standard ones.
  std::size_t open = 3;
  if (DIR* const fds = ::opendir("/proc/self/fd")) {
    open = 0;
    while (const dirent* e = ::readdir(fds))
      if (e->d_name[0] != '.') ++open;
    ::closedir(fds);
    open = open > 0 ? open - 1 : 0;
  }
  const auto most = static_cast<std::size_t>(limit.rlim_cur);
  return most > open ? most - open : 0;
}

bool ownDescriptorTable() {
#if defined(__SANITIZE_THREAD__)
  // The thread checker takes a descriptor's number for one object in every
  // thread, and would see the same number in two tables as a race.
  return false;
#else
  return ::unshare(CLONE_FILES) == 0;
#endif
}

}  // namespace platform
