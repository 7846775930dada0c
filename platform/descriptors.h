// The descriptors of the process: how many more it may open, and a table
// of its own for a thread that opens and closes many files.
#pragma once

#include <cstddef>

namespace platform {

// How many more descriptors the process may open now: its limit less those
// it holds (a large number where it has no limit).
[[nodiscard]] std::size_t freeDescriptors();

// Gives the calling thread a descriptor table of its own, a copy of the one
// it shared: what it opens and closes from then on takes no lock that the
// other threads take, which on many processors cost a search more time
// than its reads. A descriptor the thread opens is then its own, and one
// that another thread opens later is not in its table; so the threads of a
// search never pass a descriptor between them, and the three standard ones
// are open in every table. False where the host refuses: the thread goes
// on sharing the table, which serves as well, only slower.
bool ownDescriptorTable();

}  // namespace platform
