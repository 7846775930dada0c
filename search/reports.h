// The reports of the files in flight of a run on several threads: each
// held in memory until its file's turn, all of them together within one
// budget.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <streambuf>
#include <string>

namespace search {

// What the reports in flight may hold together, shared by the threads
// that write them; taken and given back in granules, so that the threads
// seldom meet on it.
class ReportBudget {
 public:
  explicit ReportBudget(std::size_t bytes) : free_(bytes) {}

  // Takes bytes, all or none; false where so many are not free.
  [[nodiscard]] bool take(std::size_t bytes);
  void giveBack(std::size_t bytes) { free_.fetch_add(bytes, std::memory_order_relaxed); }

 private:
  std::atomic<std::size_t> free_;
};

// The report of one file: held until the file's turn, as long as it is at
// most bound and the budget has room for it; past that, the file waits for
// its turn and then writes the report straight out, as it is found.
class ReportBuffer final : public std::streambuf {
 public:
  // The granule the budget is taken in.
  static constexpr std::size_t kGranule = std::size_t{32} * 1024;

  // waitForTurn: blocks until the file is the next to be emitted (true)
  // or the run stops (false).
  ReportBuffer(ReportBudget& budget, std::size_t bound, std::function<bool()> waitForTurn)
      : budget_(budget), bound_(bound), waitForTurn_(std::move(waitForTurn)) {}
  ~ReportBuffer() override { release(); }
  ReportBuffer(const ReportBuffer&) = delete;
  ReportBuffer& operator=(const ReportBuffer&) = delete;

  // Before the next file: nothing held, nothing streaming.
  void reset();
  // For a file searched at its turn: everything goes straight out.
  void stream() { streaming_ = true; }
  // Writes out what is held (on the emitting thread, or on the thread of
  // the file once it streams) and gives its budget back.
  void writeOut();

 protected:
  std::streamsize xsputn(const char* text, std::streamsize count) override;
  int_type overflow(int_type c) override;
  // A line end flushes a report that goes straight out as it would
  // standard output's.
  int sync() override;

 private:
  [[nodiscard]] bool makeRoom(std::size_t size);
  void release();

  ReportBudget& budget_;
  std::size_t bound_;
  std::function<bool()> waitForTurn_;
  std::string held_;
  std::size_t taken_ = 0;  // of the budget, for held_
  bool streaming_ = false;
  bool dropping_ = false;  // the run ends: the rest is not wanted
};

}  // namespace search
