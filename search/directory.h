// The search of the directories of a run: each directory's files read,
// scanned and reported, one file after the other or on several threads.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "pcfile/pcfile.h"
#include "platform/platform.h"
#include "search/report.h"
#include "search/scanner.h"
#include "search/state.h"

namespace search {

class ParallelSearch;
class ThreadStarter;

// Gives an entry listed without its find data the data of its file, just
// opened by reader, as the file's header in the report shows them.
void takeFindData(pcfile::oPCFile& entry, platform::TextFile& reader);

// The search of the directories of one run, with what it needs made once:
// the scanner, the sink and the reader, or the workers of a parallel run.
class DirectorySearch {
 public:
  // reportDiscarded: standard output is the null device and no action asks
  // anything, so the report is not written and a file is read only up to
  // its first match. threads: how many threads search, started by starter
  // (the host's threads where none is given).
  DirectorySearch(State& state, bool reportDiscarded, int threads = 1,
                  ThreadStarter* starter = nullptr);
  ~DirectorySearch();
  DirectorySearch(const DirectorySearch&) = delete;
  DirectorySearch& operator=(const DirectorySearch&) = delete;

  // Searches the files of one directory that match the wildcard's file
  // name and reports each matching file; called for the wildcard's
  // directory and, as the visitor of the tree walk, for those below.
  void searchDirectory(pcfile::oPCDirectory* directory);

  // Searches the directory and, with -r, those below it, and reports every
  // file before it returns or raises.
  void searchTree(const std::string& start);

 private:
  void searchFile(pcfile::oPCFile& entry);
  void walk(const std::string& start);
  // The debug line before the files of a directory.
  void announceDirectory();
  // True for a file that -b leaves out.
  [[nodiscard]] bool skipped(const pcfile::oPCFile& entry) const;

  State& state_;
  LineScanner scanner_;
  std::unique_ptr<FileSink> sink_;
  platform::TextFile reader_;
  // The entry of the file searched now, one file at a time, each made in
  // the room of the one before.
  std::optional<pcfile::oPCFile> entry_;
  std::unique_ptr<ParallelSearch> parallel_;
};

// 1 for the extensions of object and executable files (OBJ, EXE, LIB, DLL,
// any case; given without the dot), else 0.
[[nodiscard]] int isBinaryExtension(const std::string& extension);

}  // namespace search
