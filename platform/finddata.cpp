// The find data of host entries from their status: the attribute byte,
// the DOS time and date words and the size, as the find service shows
// them.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/internal.h"
#include "platform/platform.h"

namespace platform {

// Turns a host file's status into DOS find data. describeFile combines mayWrite, which weighs the
// mode bits against a cached identity, with convertTime, which packs local time into two words and
// remembers one result. Both caches last until reset.
const FileDescriber::Identity& FileDescriber::identity() {
  if (!identity_) {
    Identity& me = identity_.emplace(Identity{::geteuid(), {}});
    const int n = ::getgroups(0, nullptr);
    me.groups.resize(static_cast<std::size_t>(std::max(n, 0)));
    // The second call may fail or return fewer groups, so the vector is cut to what was really
    // filled in.
    if (n > 0)
      me.groups.resize(static_cast<std::size_t>(std::max(::getgroups(n, me.groups.data()), 0)));
    me.groups.push_back(::getegid());
  }
  return *identity_;
}

bool FileDescriber::mayWrite(const struct stat& st) {
  const Identity& me = identity();
  if (me.uid == 0) return true;
  // The first class that fits decides alone: an owner with mode 0466 is refused though group and
  // others may write.
  if (st.st_uid == me.uid) return (st.st_mode & S_IWUSR) != 0;
  if (std::find(me.groups.begin(), me.groups.end(), st.st_gid) != me.groups.end())
    return (st.st_mode & S_IWGRP) != 0;
  return (st.st_mode & S_IWOTH) != 0;
}

void FileDescriber::convertTime(const struct timespec& when, std::uint16_t& time,
                                std::uint16_t& date) {
  const std::time_t seconds = when.tv_sec;
  // The flag is needed because 0 is itself a valid time.
  if (timeKnown_ && seconds_ == seconds) {
    time = time_;
    date = date_;
    return;
  }
  std::tm t{};
  if (!::localtime_r(&seconds, &t) || t.tm_year < 80) {
    t = std::tm{};
    t.tm_year = 80;
    t.tm_mday = 1;
  } else if (t.tm_year > 207) {
    // The year field has seven bits, so 1980 + 127 = 2107 is the last.
    t.tm_year = 207;
    t.tm_mon = 11;
    t.tm_mday = 31;
    t.tm_hour = 23;
    t.tm_min = 59;
    t.tm_sec = 59;
  }
  const int sec = std::min(t.tm_sec, 59);  // a leap second shows as 58
  // 13:45:31 gives 26624 + 1440 + 15 = 0x6DAF.
  time = static_cast<std::uint16_t>((t.tm_hour << 11) | (t.tm_min << 5) | (sec / 2));
  date = static_cast<std::uint16_t>(((t.tm_year - 80) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
  timeKnown_ = true;
  seconds_ = seconds;
  time_ = time;
  date_ = date;
}

void FileDescriber::describeFile(const struct stat& st, bool hidden, char& attrib,
                                 std::uint16_t& time, std::uint16_t& date, std::int32_t& size) {
  int bits = kArchive;
  if (!mayWrite(st)) bits |= kReadOnly;
  if (hidden) bits |= kHidden;
  attrib = static_cast<char>(bits);
  convertTime(st.st_mtim, time, date);
  // Clamped before the cast, so a 3 GiB file shows 2147483647, not a negative size.
  size = static_cast<std::int32_t>(std::min<off_t>(st.st_size, 0x7FFFFFFF));
}

void FileDescriber::reset() {
  identity_.reset();
  timeKnown_ = false;
}

}  // namespace platform
