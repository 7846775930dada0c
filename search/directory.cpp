// The search of one directory: each matching file is read and scanned, its
// report written and its actions run.
#include <iostream>
#include <string>

#include "foundation/bytes.h"
#include "foundation/console.h"
#include "pcfile/pcfile.h"
#include "search/actions.h"
#include "search/directory.h"
#include "search/parallel.h"

namespace search {

using foundation::endLine;

int isBinaryExtension(const std::string& extension) {
  const std::string upper = foundation::toUpper(extension);
  return upper == "OBJ" || upper == "EXE" || upper == "LIB" || upper == "DLL" ? 1 : 0;
}

void takeFindData(pcfile::oPCFile& entry, platform::TextFile& reader) {
  platform::ffblk record{};
  if (!entry.hasFindData() && reader.findData(record)) entry.setFindData(record);
}

DirectorySearch::DirectorySearch(State& state, bool reportDiscarded, int threads,
                                 ThreadStarter* starter)
    : state_(state),
      scanner_(state.searchString, state.ignoreCase != 0, state.regex.get(),
               wantedNumbers(state, reportDiscarded)),
      sink_(makeFileSink(state, reportDiscarded, std::cout)) {
  // A discarded report ends each file at its first match.
  reader_.setEarlyStops(reportDiscarded);
  if (threads <= 1) return;
  static ThreadStarter host;
  parallel_ =
      std::make_unique<ParallelSearch>(state, reportDiscarded, threads, starter ? *starter : host);
  // Where the host gave it no thread besides the walk, the walk of one
  // thread does the same with less.
  if (parallel_->threads() < 2) parallel_.reset();
}

DirectorySearch::~DirectorySearch() = default;

void DirectorySearch::searchTree(const std::string& start) {
  if (parallel_)
    parallel_->searchTree(start);
  else
    walk(start);
}

void DirectorySearch::walk(const std::string& start) {
  {
    pcfile::oPCDirectory directory(start);
    searchDirectory(&directory);
  }
  if (state_.recursive) {
    pcfile::oDirectoryList below(start + "*.*");
    below.walk([this](pcfile::oPCDirectory* directory) { searchDirectory(directory); });
  }
}

void DirectorySearch::searchDirectory(pcfile::oPCDirectory* directory) {
  // The list holds names and find data only, and each file's entry lives
  // while it is searched (in flight, in the file's slot).
  pcfile::CompactFileList files(*directory, state_.wildcard->getFileNameAndExt());
  files.sortByName();
  announceDirectory();
  for (int i = 0; i < files.getCount(); ++i) {
    files.makeEntry(i, entry_);
    if (!skipped(*entry_)) searchFile(*entry_);
  }
}

void DirectorySearch::announceDirectory() {
  if (!state_.debug) return;
  std::cout << "Searching for " << state_.searchString << endLine;
}

bool DirectorySearch::skipped(const pcfile::oPCFile& entry) const {
  return state_.skipBinary && isBinaryExtension(entry.getName().getExtension());
}

// Reads and reports one file; its actions run while it is still open.
void DirectorySearch::searchFile(pcfile::oPCFile& entry) {
  ++state_.filesSearched;
  if (state_.debug) std::cout << "Processing " << entry.getName().getCompleteName() << endLine;
  state_.activity.tick();

  if (!reader_.open(entry.getName().getCompleteName())) return;
  takeFindData(entry, reader_);
  sink_->beginFile(entry);
  scanner_.startFile();
  std::string_view piece;
  while (reader_.readText(piece) && scanner_.scan(piece, reader_.atEnd(), *sink_)) {
  }
  sink_->endFile();
  const FileMatches& found = sink_->found();
  if (found.matchedLines > 0) {
    ++state_.filesMatched;
    runActions(ActionInputs{entry.getName(), found.firstMatchLine, found.firstMatchColumn});
  }
  reader_.close();
}

}  // namespace search
