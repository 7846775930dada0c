// DOS 8.3 names for host entries: a valid name kept as it is, the others
// given aliases of the NAME~N.EXT form, all from the host names of one
// directory alone.
#include "platform/internal.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace platform {

namespace {

constexpr std::size_t kNameChars = 8;
constexpr std::size_t kExtChars = 3;
constexpr std::size_t kAliasBase = 6;

constexpr std::array<bool, 256> kShortNameChars = [] {
  std::array<bool, 256> table{};
  for (int c = 'A'; c <= 'Z'; ++c) table[static_cast<std::size_t>(c)] = true;
  for (int c = '0'; c <= '9'; ++c) table[static_cast<std::size_t>(c)] = true;
  for (const char c : std::string_view("!#$%&'()-@^_`{}~"))
    table[static_cast<unsigned char>(c)] = true;
  return table;
}();

bool isShortNameChar(unsigned char c) { return kShortNameChars[c]; }

// The length of the valid UTF-8 sequence of more than one byte that starts
// text, or 0 when none does: no overlong form, no surrogate, nothing past
// U+10FFFF.
std::size_t utf8Length(std::string_view text) {
  const auto byte = [&](std::size_t i) {
    return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u;
  };
  const auto follows = [&](std::size_t i) { return (byte(i) & 0xC0) == 0x80; };
  const unsigned lead = byte(0);
  if (lead >= 0xC2 && lead <= 0xDF) return follows(1) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    const unsigned second = byte(1);
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F)) return 0;
    return follows(1) && follows(2) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    const unsigned second = byte(1);
    if ((lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F)) return 0;
    return follows(1) && follows(2) && follows(3) ? 4 : 0;
  }
  return 0;
}

// The characters of an alias part, at most limit of them, into out: upper
// case, blanks and dots dropped, one underscore for each character outside
// the DOS set: a valid multi-byte UTF-8 character counts once, any other
// byte outside the set once each. Returns how many.
std::size_t aliasPart(std::string_view text, char* out, std::size_t limit) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size() && n < limit; ++i) {
    const auto c = static_cast<unsigned char>(upperAscii(text[i]));
    if (c == ' ' || c == '.') continue;
    if (c >= 0x80) {
      const std::size_t length = utf8Length(text.substr(i));
      if (length > 1) i += length - 1;
    }
    out[n++] = isShortNameChar(c) ? static_cast<char>(c) : '_';
  }
  return n;
}

// A DOS name (at most 12 characters) as a key of a NameTable.
struct NameKey {
  std::uint64_t low = 0, high = 0;

  NameKey() = default;
  explicit NameKey(std::string_view text) {
    if (text.empty()) return;
    std::memcpy(&low, text.data(), std::min<std::size_t>(text.size(), 8));
    if (text.size() > 8)
      std::memcpy(&high, text.data() + 8, std::min<std::size_t>(text.size() - 8, 8));
  }
  bool operator==(const NameKey&) const = default;
  // Every byte of the name reaches the low bits that pick a slot: names
  // that differ in their last characters only (F0000001.TXT, F0000002.TXT)
  // must not crowd into one run of slots.
  [[nodiscard]] std::size_t hash() const {
    std::uint64_t h = low + high * 0x9E3779B97F4A7C15ULL;
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDULL;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ULL;
    return static_cast<std::size_t>(h ^ (h >> 33));
  }
};

// The names of one directory and what belongs to each: open addressing in
// one block, sized once for as many keys as it is to take. A slot is free
// while its key is empty: a name never is, and its first byte is never 0.
template <typename Value>
class NameTable {
 public:
  explicit NameTable(std::size_t keys) {
    std::size_t capacity = 16;
    while (capacity < 2 * keys) capacity *= 2;
    slots_.resize(capacity);
  }

  // The value of key, made when the key is new; second tells whether it was.
  std::pair<Value*, bool> insert(const NameKey& key) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = key.hash() & mask;; i = (i + 1) & mask) {
      Slot& slot = slots_[i];
      if (slot.key == NameKey()) {
        slot.key = key;
        return {&slot.value, true};
      }
      if (slot.key == key) return {&slot.value, false};
    }
  }

 private:
  struct Slot {
    NameKey key;
    [[no_unique_address]] Value value{};
  };
  std::vector<Slot> slots_;
};

// The value of a table that is a set of names only.
struct NoValue {};

}  // namespace

bool isValidShortName(std::string_view text) {
  const auto dot = text.find('.');
  const auto name = text.substr(0, dot);
  if (name.empty() || name.size() > kNameChars) return false;
  if (dot != std::string_view::npos) {
    const auto ext = text.substr(dot + 1);
    if (ext.empty() || ext.size() > kExtChars) return false;
    if (!std::all_of(ext.begin(), ext.end(),
                     [](char c) { return isShortNameChar(static_cast<unsigned char>(c)); }))
      return false;
  }
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return isShortNameChar(static_cast<unsigned char>(c)); });
}

std::vector<std::string> assignShortNames(const std::vector<std::string_view>& hostNames) {
  constexpr std::size_t kShortName = kNameChars + 1 + kExtChars;
  std::vector<std::string> names(hostNames.size());
  // Each entry takes one name at most, so the tables never fill up.
  NameTable<NoValue> taken(hostNames.size());
  // Direct names first, so that no alias can take a later entry's own name.
  for (std::size_t i = 0; i < hostNames.size(); ++i) {
    if (hostNames[i].size() > kShortName) continue;
    std::string candidate(hostNames[i]);
    for (auto& c : candidate) c = upperAscii(c);
    if (isValidShortName(candidate) && taken.insert(NameKey(candidate)).second)
      names[i] = std::move(candidate);
  }
  // The next number to try for each base and extension: names are only ever
  // taken here, so a number found taken stays taken. Only the entries left
  // without a name have a base, mostly few of a large directory.
  const auto aliased = static_cast<std::size_t>(
      std::count_if(names.begin(), names.end(), [](const std::string& n) { return n.empty(); }));
  NameTable<unsigned> nextNumber(aliased);
  for (std::size_t i = 0; i < hostNames.size(); ++i) {
    if (!names[i].empty()) continue;
    auto host = hostNames[i];
    while (!host.empty() && host.front() == '.') host.remove_prefix(1);
    const auto dot = host.rfind('.');
    char base[kAliasBase];
    std::size_t baseLength = aliasPart(host.substr(0, dot), base, kAliasBase);
    if (baseLength == 0) base[baseLength++] = '_';
    char suffix[1 + kExtChars] = {'.'};
    std::size_t suffixLength =
        dot == std::string_view::npos ? 0 : aliasPart(host.substr(dot + 1), suffix + 1, kExtChars);
    if (suffixLength > 0) ++suffixLength;  // with its dot
    char key[kAliasBase + 1 + kExtChars];
    std::memcpy(key, base, baseLength);
    std::memcpy(key + baseLength, suffix, suffixLength);
    unsigned& next =
        *nextNumber.insert(NameKey(std::string_view(key, baseLength + suffixLength))).first;
    if (next == 0) next = 1;
    for (; next <= 999999; ++next) {
      char candidate[kShortName];
      char tail[8] = {'~'};
      const auto [end, error] = std::to_chars(tail + 1, tail + sizeof tail, next);
      (void)error;
      const auto tailLength = static_cast<std::size_t>(end - tail);
      const std::size_t keep = std::min(baseLength, kNameChars - tailLength);
      std::memcpy(candidate, base, keep);
      std::memcpy(candidate + keep, tail, tailLength);
      std::memcpy(candidate + keep + tailLength, suffix, suffixLength);
      const std::string_view name(candidate, keep + tailLength + suffixLength);
      if (taken.insert(NameKey(name)).second) {
        names[i].assign(name);
        ++next;
        break;
      }
    }
  }
  return names;
}

}  // namespace platform
