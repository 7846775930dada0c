// Fuzz target for the regular expressions: any pattern compiles to a status,
// and a compiled pattern gives a sound result on any text, the same as plain
// backtracking gives wherever that finishes in reasonable time.
//
// Input: one byte n, then min(n, rest) bytes of pattern, then the text. The
// text is cut to one more than the longest line the search reads, so that
// the edge of the matcher's memory is reached too.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "regex/internal.h"
#include "regex/regexp.h"

namespace {

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "check failed: %s\n", what);
  std::abort();
}

// The compiled words form whole items ended by the end word.
void checkWords(const std::uint16_t* w) {
  int k = 0;
  while (k < regex::Regexp::kWords && w[k] != regex::PAT_END) {
    const std::uint16_t word = w[k];
    check(word < 0x100 || word == regex::PAT_EOL || word == regex::PAT_STAR ||
              word == regex::PAT_PLUS || word == regex::PAT_ANY ||
              word == regex::PAT_OPTIONAL || word == regex::PAT_CLASS ||
              word == regex::PAT_BOL,
          "known word");
    check(word != regex::PAT_BOL || k == 0, "start anchor first");
    k += word == regex::PAT_CLASS ? 17 : 1;
  }
  check(k < regex::Regexp::kWords, "end word within the array");
}

void checkSearch(const regex::Regexp& re, std::string_view text, int start) {
  int length = -1;
  const int pos = re.index(text, length, start);
  const int size = static_cast<int>(text.size());
  if (pos < 0) {
    check(pos == -1 && length == 0, "no match has length 0");
    return;
  }
  check(pos >= start && pos <= size && length >= 0 && pos + length <= size, "match within text");
  int again = -1;
  check(re.index(text, again, start) == pos && again == length, "same result twice");
}

// The plain matcher's steps after which a case is left uncompared.
constexpr long kPlainSteps = 20000;

void checkAgainstPlain(const regex::Regexp& re, std::string_view text, int start) {
  const std::optional<regex::Match> plain = regex::plainIndex(re.words(), text, start, kPlainSteps);
  if (!plain) return;
  int length = -1;
  const int pos = re.index(text, length, start);
  check(pos == plain->start && length == plain->extent, "same match as plain backtracking");
  const regex::Match rows = regex::rowsIndex(re.words(), text, start);
  check(rows.start == plain->start && rows.extent == plain->extent, "rows match as plain backtracking");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t patternSize = data[0] < size - 1 ? data[0] : size - 1;
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string_view pattern = input.substr(0, patternSize);
  std::string_view text = input.substr(patternSize);
  if (text.size() > regex::Regexp::kMaxLine + 1) text = text.substr(0, regex::Regexp::kMaxLine + 1);

  const regex::Regexp re(pattern);
  const int status = re.getStatus();
  check(status == 0 || status == 1 || status == 3, "known status");
  if (status != 0) {
    int length = 0;
    bool raised = false;
    try {
      (void)re.index(text, length);
    } catch (const regex::RegexpError&) {
      raised = true;
    }
    check(raised, "bad pattern raises at first use");
    return 0;
  }
  checkWords(re.words());
  const int end = static_cast<int>(text.size());
  for (const int start : {0, 1, end / 2, end, end + 1}) {
    checkSearch(re, text, start);
    checkAgainstPlain(re, text, start);
  }

  const regex::Match first = re.firstMatch(text);
  const regex::Regexp copy(re);
  const regex::Match copied = copy.firstMatch(text);
  check(first.start == copied.start && first.extent == copied.extent, "copy matches alike");
  return 0;
}
