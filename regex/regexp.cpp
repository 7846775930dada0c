// Regular expressions: the class and its matcher.
#include "regex/regexp.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "regex/internal.h"

namespace regex {

namespace {

bool isMember(const std::uint16_t* set, unsigned char c) { return (set[c >> 4] >> (c & 15)) & 1u; }

int itemWords(const std::uint16_t* w) { return *w == PAT_CLASS ? kClassItem : 1; }

// The words of the item at w, a repetition word included.
int stepWords(const std::uint16_t* w) { return isRepeat(*w) ? 1 + itemWords(w + 1) : itemWords(w); }

// The last literal that every match must consume (one not under "*" or
// "?"), or -1.
int requiredLiteral(const std::uint16_t* w) {
  int required = -1;
  bool optional = false;
  for (; *w != PAT_END; w += itemWords(w)) {
    if (*w < 0x100 && !optional) required = *w;
    optional = *w == PAT_STAR || *w == PAT_OPTIONAL;
  }
  return required;
}

// The longest run of literals that every match takes in a row. "c+" takes
// one c right after what precedes it, and its last c right before what
// follows; any other item that is no single literal ends a run.
std::string longestRun(const std::uint16_t* w) {
  std::string longest;
  std::string run;
  const auto close = [&] {
    if (run.size() > longest.size()) longest = run;
  };
  for (; *w != PAT_END; w += stepWords(w)) {
    if (*w < 0x100) {
      run += static_cast<char>(*w);
    } else if (*w == PAT_PLUS && w[1] < 0x100) {
      run += static_cast<char>(w[1]);
      close();
      run.assign(1, static_cast<char>(w[1]));
    } else {
      close();
      run.clear();
    }
  }
  close();
  return longest;
}

// The matcher. It gives exactly the match of plain backtracking, which the
// dialect defines: matchAt(i, p) walks the items from item i at position p;
// "?" takes its character when it can and never gives it back; "*" and "+"
// take their longest run and give back one character at a time, from the
// longest, until the rest of the pattern matches; the first start position
// from the left where item 0 matches is the match start.
//
// The result of matchAt(i, p), the end of the match or failure, depends on i
// and p alone: what came before is not looked at, and the one other input,
// the line start that "^" compares p with, is fixed for the search. Call it
// E(i, p), and N(p) = E(i + 1, p) for the item after i. Then, with n the
// length of the text and "c at p" meaning that p < n and the item's
// character test passes on the character at p:
//
//   end of the pattern   E(p) = p
//   a character item c   E(p) = c at p ? N(p + 1) : fail
//   "$"                  E(p) = p == n ? N(p) : fail
//   "^"                  E(p) = p == 0 ? N(p) : fail
//   c?                   E(p) = c at p ? N(p + 1) : N(p)
//   c*                   E(p) = c at p and E(p + 1) did not fail ? E(p + 1) : N(p)
//   c+                   E(p) = c at p ? S(p + 1) : fail, with S the E of c*
//
// The line for "c*": when c is at p, the run from p ends where the run from
// p + 1 ends, so backtracking from p tries the ends tried from p + 1, in the
// same order, and then p itself; the first that succeeds is the one from
// p + 1 if there is one, else N(p). When c is not at p, only p is tried.
// "c+" is c followed by "c*". The other lines restate matchAt.
//
// So one row of E for all positions is computed per item, from the last
// item to the first, each in place over the row of the item after it: "*"
// and "+" go leftward, since they look at the entry to the right just
// computed, the others rightward, since they look at the entry to the
// right before it changes. The leftmost start is the first position below
// n whose entry did not fail: time items x characters, memory one row,
// whatever the pattern. Positions left of the first place where the leading
// item can match are left out of every row, as no entry depends on one to
// its left and no match starts there; starts right of the last place of a
// literal every match takes are not looked at.
constexpr int kFail = -1;

struct Literal {
  unsigned char byte;
  bool operator()(unsigned char c) const { return c == byte; }
};

struct Any {
  bool operator()(unsigned char /*c*/) const { return true; }
};

struct InClass {
  const std::uint16_t* set;
  bool operator()(unsigned char c) const { return isMember(set, c); }
};

// One item's pass over row[lo..n]: on entry the row holds N, on return E.
template <typename Token>
void passOne(int* row, const unsigned char* text, int lo, int n, Token token) {
  for (int p = lo; p < n; ++p) row[p] = token(text[p]) ? row[p + 1] : kFail;
  row[n] = kFail;
}

template <typename Token>
void passOptional(int* row, const unsigned char* text, int lo, int n, Token token) {
  for (int p = lo; p < n; ++p)
    if (token(text[p])) row[p] = row[p + 1];
}

template <typename Token>
void passStar(int* row, const unsigned char* text, int lo, int n, Token token) {
  for (int p = n - 1; p >= lo; --p)
    if (row[p + 1] != kFail && token(text[p])) row[p] = row[p + 1];
}

template <typename Token>
void passPlus(int* row, const unsigned char* text, int lo, int n, Token token) {
  int star = row[n];  // S(p + 1) as p goes down
  row[n] = kFail;
  for (int p = n - 1; p >= lo; --p) {
    const int after = row[p];
    if (token(text[p])) {
      row[p] = star;
      if (star == kFail) star = after;
    } else {
      row[p] = kFail;
      star = after;
    }
  }
}

template <typename Token>
void passRepeated(std::uint16_t repeat, int* row, const unsigned char* text, int lo, int n,
                  Token token) {
  switch (repeat) {
    case PAT_STAR: passStar(row, text, lo, n, token); break;
    case PAT_PLUS: passPlus(row, text, lo, n, token); break;
    case PAT_OPTIONAL: passOptional(row, text, lo, n, token); break;
    default: passOne(row, text, lo, n, token); break;
  }
}

void passItem(const std::uint16_t* w, int* row, const unsigned char* text, int lo, int n) {
  const std::uint16_t repeat = isRepeat(*w) ? *w : 0;
  const std::uint16_t* item = repeat != 0 ? w + 1 : w;
  switch (*item) {
    case PAT_ANY: passRepeated(repeat, row, text, lo, n, Any{}); break;
    case PAT_CLASS: passRepeated(repeat, row, text, lo, n, InClass{item + 1}); break;
    case PAT_EOL: std::fill(row + lo, row + n, kFail); break;
    case PAT_BOL: std::fill(row + std::max(lo, 1), row + n + 1, kFail); break;
    default:
      passRepeated(repeat, row, text, lo, n, Literal{static_cast<unsigned char>(*item)});
      break;
  }
}

// The first position at or after 0 where the leading item can match, or n
// when there is none; 0 when the item need not match.
int firstLead(const std::uint16_t* w, const unsigned char* text, int n) {
  if (*w == PAT_STAR || *w == PAT_OPTIONAL) return 0;
  const std::uint16_t* lead = *w == PAT_PLUS ? w + 1 : w;
  if (*lead < 0x100) {
    const void* at = std::memchr(text, *lead, static_cast<std::size_t>(n));
    return at != nullptr ? static_cast<int>(static_cast<const unsigned char*>(at) - text) : n;
  }
  if (*lead == PAT_CLASS) {
    int p = 0;
    while (p < n && !isMember(lead + 1, text[p])) ++p;
    return p;
  }
  return 0;
}

// Plain backtracking within a budget of steps. Most lines are settled
// this way at once: a match at the first place its leading item allows, or
// no such place at all. When the steps run out the rows decide instead, so
// a line never costs more than that budget, its length plus 64 steps, and
// the rows. Both give the match of plain backtracking. Four times the
// budget only made the hard patterns slower, and the ordinary searches no
// faster.
class Backtracker {
 public:
  Backtracker(const std::uint16_t* words, const unsigned char* text, int n)
      : words_(words), text_(text), n_(n), budget_(stepBudget(n)), steps_(budget_) {}

  Backtracker(const Backtracker&) = delete;
  Backtracker& operator=(const Backtracker&) = delete;

  // The steps taken so far.
  [[nodiscard]] long stepsTaken() const { return budget_ - steps_; }

  // The leftmost match starting in [lo, hi), or false when the steps ran
  // out first.
  bool search(int lo, int hi, Match& found) {
    const std::uint16_t* w = words_;
    const std::uint16_t* lead = *w == PAT_PLUS ? w + 1 : w;
    const bool skip = *w != PAT_STAR && *w != PAT_OPTIONAL && (*lead < 0x100 || *lead == PAT_CLASS);
    for (int p = lo; p < hi; ++p) {
      if (skip && !token(lead, p)) continue;
      const int end = matchAt(p, w);
      if (steps_ < 0) return false;
      if (end != kFail) {
        found = {p, end - p};
        return true;
      }
      if (*w == PAT_BOL) break;
    }
    found = {-1, 0};
    return true;
  }

 private:
  // The end of the match of the items from w at p, or kFail; kFail too
  // once the steps have run out.
  int matchAt(int p, const std::uint16_t* w) {
    if (--steps_ < 0) return kFail;
    for (;;) {
      const std::uint16_t word = *w;
      if (word == PAT_END) return p;
      if (word == PAT_STAR || word == PAT_PLUS) return matchRepeat(p, w);
      if (word == PAT_OPTIONAL) {
        if (token(w + 1, p)) ++p;
        w += stepWords(w);
      } else if (word == PAT_EOL) {
        return p == n_ ? p : kFail;
      } else if (word == PAT_BOL) {
        if (p != 0) return kFail;
        ++w;
      } else {
        if (!token(w, p)) return kFail;
        ++p;
        w += itemWords(w);
      }
    }
  }

  // The "*" or "+" at w, and the rest after it, from p: the item's longest
  // run, given back one character at a time until the rest matches.
  int matchRepeat(int p, const std::uint16_t* w) {
    const std::uint16_t* item = w + 1;
    if (*w == PAT_PLUS) {
      if (!token(item, p)) return kFail;
      ++p;
    }
    const int least = p;
    p = runEnd(item, p);
    steps_ -= p - least;
    const std::uint16_t* rest = item + itemWords(item);
    if (*rest == PAT_END) return p;
    // A literal that the item does not take can only stand where the run
    // ends: every other end of it is followed by the item's character.
    const std::uint16_t next = *rest;
    if (next < 0x100 && !takes(item, static_cast<unsigned char>(next)))
      return p < n_ && text_[p] == next ? matchAt(p, rest) : kFail;
    return giveBack(least, p, rest);
  }

  // The end of the run of the item at w from p.
  int runEnd(const std::uint16_t* w, int p) const {
    if (*w == PAT_ANY) return n_;
    while (token(w, p)) ++p;
    return p;
  }

  // The first match of the rest at w from the ends p, p - 1, ... least of a
  // run, or kFail. The run's steps pay for the positions a literal next
  // skips.
  int giveBack(int least, int p, const std::uint16_t* rest) {
    const std::uint16_t next = *rest;
    for (;; --p) {
      if (next >= 0x100 || (p < n_ && text_[p] == next)) {
        const int end = matchAt(p, rest);
        if (end != kFail || steps_ < 0) return end;
      }
      if (p == least) return kFail;
    }
  }

  // Whether the one-character item at w matches at p.
  bool token(const std::uint16_t* w, int p) const { return p < n_ && takes(w, text_[p]); }

  // Whether the one-character item at w takes the character c.
  static bool takes(const std::uint16_t* w, unsigned char c) {
    switch (*w) {
      case PAT_ANY: return true;
      case PAT_CLASS: return isMember(w + 1, c);
      // No character equals the word of an anchor.
      default: return c == *w;
    }
  }

  const std::uint16_t* words_;
  const unsigned char* text_;
  int n_;
  long budget_;
  long steps_;  // left of the budget
};

// The leftmost match in text[0..n), n > 0, starting in [lo, hi), by the
// rows alone; row has room for n + 1 entries.
Match searchRows(const std::uint16_t* words, const unsigned char* text, int n, int lo, int hi,
                 int* row) {
  const std::uint16_t* items[Regexp::kWords];
  int count = 0;
  for (const std::uint16_t* w = words; *w != PAT_END; w += stepWords(w)) items[count++] = w;
  for (int p = lo; p <= n; ++p) row[p] = p;
  for (int k = count - 1; k >= 0; --k) passItem(items[k], row, text, lo, n);
  for (int p = lo; p < hi; ++p)
    if (row[p] != kFail) return {p, row[p] - p};
  return {-1, 0};
}

// An empty text holds a match only for "$", "^" and "^$": the position
// after the last character is never tried as a start.
bool matchesEmpty(const std::uint16_t* w) {
  return w[0] == PAT_EOL || (w[0] == PAT_BOL && (w[1] == PAT_END || w[1] == PAT_EOL));
}

// The leftmost match in text[0..n), n > 0, starting in [lo, hi), by the
// rows alone, in a row of its own.
Match searchRows(const std::uint16_t* words, const unsigned char* text, int n, int lo, int hi) {
  if (n <= Regexp::kMaxLine) {
    int row[Regexp::kMaxLine + 1];
    return searchRows(words, text, n, lo, hi, row);
  }
  // Only texts longer than any line the search reads come here.
  std::vector<int> row(static_cast<std::size_t>(n) + 1);
  return searchRows(words, text, n, lo, hi, row.data());
}

// The leftmost match in text from start, whose required literal is
// required (or -1); backtracking first when quick is set, else only rows.
// Where the backtracking went, if it was tried, goes into trace when
// there is one.
Match search(const std::uint16_t* words, int required, std::string_view text, int start, bool quick,
             SearchTrace* trace = nullptr) {
  if (start < 0 || static_cast<std::size_t>(start) > text.size()) return {-1, 0};
  const auto* from = reinterpret_cast<const unsigned char*>(text.data()) + start;
  const std::size_t size = text.size() - static_cast<std::size_t>(start);
  if (size == 0) return matchesEmpty(words) ? Match{start, 0} : Match{-1, 0};
  const int n = static_cast<int>(size);
  // A match starts at or before the last place of a literal it must take.
  int hi = n;
  if (required >= 0) {
    const void* last = memrchr(from, required, size);
    if (last == nullptr) return {-1, 0};
    hi = static_cast<int>(static_cast<const unsigned char*>(last) - from) + 1;
  }
  const int lo = firstLead(words, from, n);
  if (lo >= hi) return {-1, 0};
  Match found{-1, 0};
  Backtracker backtracker(words, from, n);
  const bool settled = quick && backtracker.search(lo, hi, found);
  if (!settled) found = searchRows(words, from, n, lo, hi);
  if (trace != nullptr) *trace = {backtracker.stepsTaken(), !settled};
  if (found.start >= 0) found.start += start;
  return found;
}

}  // namespace

RegexpError::RegexpError()
    : std::runtime_error("[BADRE] Attempt to use invalid regular expression") {}

namespace {

// Null when the memory cannot be had; the array comes zeroed.
template <typename T>
std::unique_ptr<T[]> tryAllocate(std::size_t count) {
  try {
    return std::make_unique<T[]>(count);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

Regexp::Regexp(std::string_view pattern) : compiled_(tryAllocate<std::uint16_t>(kWords)) {
  // A missing array is reported through the status at the first use.
  status_ = compilePattern(pattern, compiled_.get());
  prepareMatcher();
}

Regexp::Regexp(const Regexp& other)
    : compiled_(tryAllocate<std::uint16_t>(kWords)), status_(compiled_ ? other.status_ : kNoArray) {
  if (compiled_ && other.compiled_)
    std::copy(other.compiled_.get(), other.compiled_.get() + kWords, compiled_.get());
  prepareMatcher();
}

Regexp::Regexp(Regexp&& other) noexcept
    : compiled_(std::move(other.compiled_)),
      status_(std::exchange(other.status_, kNoArray)),
      required_(std::exchange(other.required_, -1)) {}

Regexp& Regexp::operator=(Regexp&& other) noexcept {
  compiled_ = std::move(other.compiled_);
  status_ = std::exchange(other.status_, kNoArray);
  required_ = std::exchange(other.required_, -1);
  return *this;
}

Regexp& Regexp::operator=(const Regexp& other) {
  if (this != &other) {
    Regexp copy(other);
    *this = std::move(copy);
  }
  return *this;
}

Regexp::~Regexp() = default;

void Regexp::prepareMatcher() {
  if (status_ == kCompiled) required_ = requiredLiteral(compiled_.get());
}

int Regexp::index(std::string_view text, int& length, int start) const {
  if (status_ != kCompiled) throw RegexpError();
  const Match found = search(compiled_.get(), required_, text, start, true);
  length = found.extent;
  return found.start;
}

Match rowsIndex(const std::uint16_t* words, std::string_view text, int start) {
  return search(words, requiredLiteral(words), text, start, false);
}

Match tracedIndex(const std::uint16_t* words, std::string_view text, int start,
                  SearchTrace& trace) {
  trace = {};
  return search(words, requiredLiteral(words), text, start, true, &trace);
}

std::string Regexp::requiredRun() const {
  if (status_ != kCompiled) return {};
  return longestRun(compiled_.get());
}

Match Regexp::firstMatch(std::string_view text) const {
  int length = 0;
  const int start = index(text, length);
  return {start, length};
}

}  // namespace regex
