// The drive table and the directory resolved last, as a session holds
// them. Included only by platform/ and its tests.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/internal.h"

namespace platform {

// Each drive's host root (empty when it is not mounted) and current
// directory, and the current drive: read from DOSDRIVES and the start
// directory when made.
struct DriveTable {
  DriveTable();

  std::array<std::string, kDrives> root;
  std::array<std::string, kDrives> cwd;  // \ or \DIR\SUB
  int current = 2;                       // C:
};

// A level of a resolution: where the host path of the directory at that
// level ends, and the listing the next component was looked up in.
struct ResolvedStep {
  std::size_t hostEnd;
  std::uint32_t listing;
};

// The directory resolved last, so that opening the files of a directory
// just listed costs one lookup, and one below it resolves from where their
// ways part.
struct LastDirectory {
  std::string dos;
  std::string host;
  std::uint32_t listing = 0;
  std::uint64_t generation = 0;
  std::vector<std::string> components;
  std::vector<ResolvedStep> way;  // one step a component, the drive root's first
};

}  // namespace platform
