// The search driver: program entry and options, the search of one
// directory with its report, and the actions on matching files.
#pragma once

namespace search {

// Runs the program on its argument vector (argc entries, then a null one),
// setting the process up first (platform::startUp); returns the exit
// status: 0 when a file matched, 1 when none did, 2 after the usage text.
// A failure ends the program with status 3.
[[nodiscard]] int run(int argc, char** argv);

}  // namespace search
