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
constexpr std::size_t kShortName = kNameChars + 1 + kExtChars;
constexpr std::size_t kAliasBase = 6;
constexpr unsigned kLastAliasNumber = 999999;

constexpr std::array<bool, 256> kShortNameChars = [] {
  std::array<bool, 256> table{};
  for (int c = 'A'; c <= 'Z'; ++c) table[static_cast<std::size_t>(c)] = true;
  for (int c = '0'; c <= '9'; ++c) table[static_cast<std::size_t>(c)] = true;
  for (const char c : std::string_view("!#$%&'()-@^_`{}~"))
    table[static_cast<unsigned char>(c)] = true;
  return table;
}();

bool isShortNameChar(unsigned char c) { return kShortNameChars[c]; }

// What the lead byte of a UTF-8 sequence of more than one byte allows: its
// length and the range of the byte after it; length 0 for any other byte.
struct Utf8Lead {
  std::size_t length;
  unsigned lowSecond;
  unsigned highSecond;
};

Utf8Lead utf8Lead(unsigned lead) {
  if (lead < 0xC2 || lead > 0xF4) return {0, 0, 0};
  if (lead <= 0xDF) return {2, 0x80, 0xBF};
  // No overlong form, no surrogate, nothing past U+10FFFF.
  if (lead <= 0xEF) return {3, lead == 0xE0 ? 0xA0u : 0x80u, lead == 0xED ? 0x9Fu : 0xBFu};
  return {4, lead == 0xF0 ? 0x90u : 0x80u, lead == 0xF4 ? 0x8Fu : 0xBFu};
}

// The length of the valid UTF-8 sequence of more than one byte that starts
// text, or 0 when none does.
std::size_t utf8Length(std::string_view text) {
  if (text.empty()) return 0;
  const Utf8Lead lead = utf8Lead(static_cast<unsigned char>(text[0]));
  if (lead.length == 0 || text.size() < lead.length) return 0;
  const auto second = static_cast<unsigned char>(text[1]);
  if (second < lead.lowSecond || second > lead.highSecond) return 0;
  for (std::size_t i = 2; i < lead.length; ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 0;
  return lead.length;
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

// The two parts of the aliases of a host name, side by side: up to six
// characters of its name (an underscore when none is left), then its
// extension with the dot, when it has one.
class AliasParts {
 public:
  explicit AliasParts(std::string_view host) {
    while (!host.empty() && host.front() == '.') host.remove_prefix(1);
    const auto dot = host.rfind('.');
    baseLength_ = aliasPart(host.substr(0, dot), text_, kAliasBase);
    if (baseLength_ == 0) text_[baseLength_++] = '_';
    length_ = baseLength_;
    if (dot == std::string_view::npos) return;
    const std::size_t ext = aliasPart(host.substr(dot + 1), text_ + baseLength_ + 1, kExtChars);
    if (ext == 0) return;
    text_[baseLength_] = '.';
    length_ += 1 + ext;
  }

  // Both parts together, which all the aliases of the name share.
  [[nodiscard]] NameKey key() const { return NameKey(std::string_view(text_, length_)); }

  // The alias with number, in out: the base, cut so that it and "~number"
  // fit in the eight name characters, then the "~number" and the extension.
  std::string_view alias(unsigned number, char (&out)[kShortName]) const {
    char tail[8] = {'~'};
    const auto [end, error] = std::to_chars(tail + 1, tail + sizeof tail, number);
    (void)error;
    const auto tailLength = static_cast<std::size_t>(end - tail);
    const std::size_t keep = std::min(baseLength_, kNameChars - tailLength);
    const std::size_t extLength = length_ - baseLength_;
    std::memcpy(out, text_, keep);
    std::memcpy(out + keep, tail, tailLength);
    std::memcpy(out + keep + tailLength, text_ + baseLength_, extLength);
    return {out, keep + tailLength + extLength};
  }

 private:
  char text_[kAliasBase + 1 + kExtChars];
  std::size_t baseLength_ = 0;
  std::size_t length_ = 0;
};

// The host name in upper case into name; false when that is no DOS name.
bool directName(std::string_view host, std::string& name) {
  if (host.size() > kShortName) return false;
  name.assign(host);
  for (auto& c : name) c = upperAscii(c);
  return isValidShortName(name);
}

// The first alias of parts that no entry has taken yet, taken now, into
// name; name stays empty when every number is taken. The numbers go on
// from where the last alias of the same parts stopped: names are only ever
// taken, so a number found taken stays taken.
void takeAlias(const AliasParts& parts, NameTable<unsigned>& nextNumber, NameTable<NoValue>& taken,
               std::string& name) {
  unsigned& next = *nextNumber.insert(parts.key()).first;
  if (next == 0) next = 1;
  for (; next <= kLastAliasNumber; ++next) {
    char buffer[kShortName];
    const std::string_view alias = parts.alias(next, buffer);
    if (taken.insert(NameKey(alias)).second) {
      name.assign(alias);
      ++next;
      return;
    }
  }
}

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
  std::vector<std::string> names(hostNames.size());
  // Each entry takes one name at most, so the tables never fill up.
  NameTable<NoValue> taken(hostNames.size());
  // Direct names first, so that no alias can take a later entry's own name.
  for (std::size_t i = 0; i < hostNames.size(); ++i) {
    if (!directName(hostNames[i], names[i]) || !taken.insert(NameKey(names[i])).second)
      names[i].clear();
  }
  // The next number to try for each base and extension. Only the entries
  // left without a name have a base, mostly few of a large directory.
  const auto aliased = static_cast<std::size_t>(
      std::count_if(names.begin(), names.end(), [](const std::string& n) { return n.empty(); }));
  NameTable<unsigned> nextNumber(aliased);
  for (std::size_t i = 0; i < hostNames.size(); ++i)
    if (names[i].empty()) takeAlias(AliasParts(hostNames[i]), nextNumber, taken, names[i]);
  return names;
}

}  // namespace platform
