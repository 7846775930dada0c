// Reading a host directory into a snapshot: its names in byte order, their
// DOS names, each entry's kind and find data. Included only by platform/
// and its tests.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "platform/internal.h"
#include "platform/snapshot.h"

namespace platform {

class OpenedFiles;

// A directory opened to be read, with the clock tick the read starts in
// and its status; invalid when it is no directory or cannot be read.
[[nodiscard]] UniqueFd openToRead(const std::string& hostDir, struct timespec& started,
                                  struct stat& st);

// Reads directories into snapshots, one at a time: a reader serves one
// thread. Given the pool of opened files, a read for a search of files
// opens those files on the way (OpenedFiles tells their life).
class ListingReader {
 public:
  explicit ListingReader(OpenedFiles* opened = nullptr) : opened_(opened) {}

  // Fills s, whose way and host are set, from the open directory dirFd
  // with status st; started is the clock tick the read began in. Without
  // dotEntries, what "." and ".." show is left out (a walk shows neither).
  // False when something failed that a read at another time might not
  // meet.
  bool fill(int dirFd, const struct stat& st, const struct timespec& started, Snapshot& s,
            const FilesToOpen* toOpen, bool dotEntries = true);

  // As when first used: who we are and the time zone are asked again.
  void reset() { describer_.reset(); }

  FileDescriber& describer() { return describer_; }

 private:
  struct Span;

  bool statAt(int dirFd, const char* name, struct stat& st);
  bool status(int dirFd, const char* name, bool open, std::uint32_t i, struct stat& es);
  void readNames(int dirFd, std::string& hostNames, std::vector<Span>& spans);
  static std::vector<std::string_view> sortByHostName(std::string_view all,
                                                      std::vector<Span>& spans);
  void describeEntries(int dirFd, Snapshot& s, const std::vector<Span>& spans,
                       const std::vector<std::string_view>& names, const FilesToOpen* toOpen);
  void describe(Entry& e, std::string_view name, const struct stat& es,
                const std::vector<DirectoryId>& way);
  static void sortByDosName(Listing& l);
  void describeDirectory(int dirFd, const struct stat& st, Snapshot& s);

  std::vector<char> dents_;  // the host's directory records
  FileDescriber describer_;
  OpenedFiles* opened_;
  bool doubt_ = false;  // a failure a read at another time might not meet
};

}  // namespace platform
