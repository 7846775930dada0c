// The reports of the files in flight: held within one budget until their
// turn, or written straight out once they outgrow it.
#include "search/reports.h"

#include <iostream>

#include "foundation/console.h"

namespace search {

namespace {

// What a file whose report goes straight out collects between writes.
constexpr std::size_t kStreamChunk = std::size_t{64} * 1024;
// A report's room is kept for the next file up to this much; more is
// given back to the heap, so that the rooms kept stay within the budget.
constexpr std::size_t kKeptRoom = ReportBuffer::kGranule;

}  // namespace

bool ReportBudget::take(std::size_t bytes) {
  std::size_t free = free_.load(std::memory_order_relaxed);
  do {
    if (free < bytes) return false;
  } while (!free_.compare_exchange_weak(free, free - bytes, std::memory_order_relaxed));
  return true;
}

void ReportBuffer::reset() {
  release();
  streaming_ = false;
  dropping_ = false;
}

void ReportBuffer::release() {
  held_.clear();
  if (held_.capacity() > kKeptRoom) std::string().swap(held_);
  budget_.giveBack(taken_);
  taken_ = 0;
}

void ReportBuffer::writeOut() {
  std::cout.write(held_.data(), static_cast<std::streamsize>(held_.size()));
  release();
}

std::streamsize ReportBuffer::xsputn(const char* text, std::streamsize count) {
  const auto size = static_cast<std::size_t>(count);
  if (!makeRoom(size)) return 0;
  held_.append(text, size);
  return count;
}

ReportBuffer::int_type ReportBuffer::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char byte = traits_type::to_char_type(c);
  return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
}

int ReportBuffer::sync() {
  if (streaming_ && foundation::getLineFlush()) {
    writeOut();
    std::cout.flush();
  }
  return 0;
}

bool ReportBuffer::makeRoom(std::size_t size) {
  if (dropping_) return false;
  if (streaming_) {
    if (held_.size() + size > kStreamChunk) writeOut();
    return true;
  }
  const std::size_t wanted = held_.size() + size;
  if (wanted <= taken_) return true;
  if (wanted <= bound_) {
    const std::size_t more = (wanted - taken_ + kGranule - 1) / kGranule * kGranule;
    if (budget_.take(more)) {
      taken_ += more;
      // Room for exactly what was taken: a string that grows on its own
      // takes up to twice what it holds.
      held_.reserve(taken_);
      return true;
    }
  }
  if (!waitForTurn_()) {
    dropping_ = true;
    return false;
  }
  streaming_ = true;
  writeOut();
  return true;
}

}  // namespace search
