// The actions on a matching file: copy, edit and command, each asked for
// at the console.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "pcfile/pcfile.h"
#include "search/state.h"

namespace search {

// What the actions on one matching file work from.
struct ActionInputs {
  const pcfile::oFATEntryName& file;  // the matching file
  std::int32_t firstMatchLine;        // %l
  std::int32_t firstMatchColumn;      // %c
};

// The actions on a matching file (copy, edit, command), each when its
// setting is non-empty; run after its count line while the file is open.
void runActions(const ActionInputs& inputs);

// True when any action is set: each one asks about every matching file.
[[nodiscard]] bool hasActions(const State& settings);

// True when the command action takes the line of a file's first match
// (%l, in either case).
[[nodiscard]] bool usesFirstMatchLine(const State& settings);

// A placeholder of a command template ("%f") and the text that takes its
// place.
struct Placeholder {
  std::string_view name;
  std::string value;
};

// Replaces every occurrence of the placeholders, found without regard to
// case, in one pass from left to right; inserted text is never looked at
// again, so a value holding a placeholder stays as it is. Where two could
// start at the same place, the earlier one in the table wins.
void replacePlaceholder(std::string& command, std::span<const Placeholder> placeholders);

}  // namespace search
