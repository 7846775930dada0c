// The DOS find service over the cached listings. A search keeps all of its
// state in the record's reserved bytes (listing id, next index, mask,
// pattern), so a search given up half way holds nothing.
//
// Order of the matches: "." and ".." first (not in a drive root), then the
// entries in byte order of their host names. A search goes on over the
// snapshot it started with; one left waiting while hundreds of other
// directories are listed finds its snapshot dropped and ends.
#include "platform/platform.h"

#include <cstring>

#include "platform/internal.h"
#include "platform/reader.h"
#include "platform/walkstate.h"

namespace platform {

void toFields(std::string_view text, char out[kWildcardField]) {
  std::memset(out, ' ', kWildcardField);
  std::string_view name = text;
  std::string_view ext;
  if (text != "." && text != "..") {
    const auto dot = text.rfind('.');
    if (dot != std::string_view::npos) {
      name = text.substr(0, dot);
      ext = text.substr(dot + 1);
    }
  }
  const auto fill = [](std::string_view part, char* field, std::size_t width) {
    for (std::size_t i = 0; i < part.size() && i < width; ++i) {
      if (part[i] == '*') {
        std::memset(field + i, '?', width - i);
        return;
      }
      field[i] = part[i];
    }
  };
  fill(name, out, 8);
  fill(ext, out + 8, 3);
}

bool fieldsMatch(const char pattern[kWildcardField], const char fields[kWildcardField]) {
  for (std::size_t i = 0; i < kWildcardField; ++i)
    if (pattern[i] != '?' && pattern[i] != fields[i]) return false;
  return true;
}

bool matches(const char pattern[kWildcardField], std::string_view name) {
  char fields[kWildcardField];
  toFields(name, fields);
  return fieldsMatch(pattern, fields);
}

namespace {

constexpr std::size_t kField = kWildcardField;

// The reserved bytes of ffblk as this layer uses them.
#pragma pack(push, 1)
struct SearchState {
  std::uint32_t listing;
  std::uint32_t next;  // 0 ".", 1 "..", then entry index + 2
  std::uint8_t mask;
  char pattern[kField];
  std::uint8_t spare;
};
#pragma pack(pop)
static_assert(sizeof(SearchState) == sizeof(ffblk::ff_reserved));

// The listing id of the searches of a walk's directories, which are no
// listings of the cache.
constexpr std::uint32_t kWalkListing = 0xFFFFFFFF;

bool admitted(int attrib, int mask) {
  return (attrib & (kHidden | kSystem | kDirectory) & ~mask) == 0;
}

void fill(ffblk& blk, std::string_view name, char attrib, std::uint16_t time, std::uint16_t date,
          std::int32_t size) {
  blk.ff_attrib = attrib;
  blk.ff_ftime = time;
  blk.ff_fdate = date;
  blk.ff_fsize = size;
  std::memset(blk.ff_name, 0, sizeof blk.ff_name);
  std::memcpy(blk.ff_name, name.data(), std::min(name.size(), sizeof blk.ff_name - 1));
}

// Whether a search shows an entry of its listing; find data the listing
// left out are looked at now, unless the search wants none.
bool shows(const Listing& listing, const Entry& e, const SearchState& state) {
  if ((state.mask & kDirectoriesOnly) != 0 && e.kind != EntryKind::kDirectory) return false;
  if (e.kind == EntryKind::kOther || !admitted(e.attrib, state.mask) ||
      !fieldsMatch(state.pattern, e.fields))
    return false;
  return (e.attrib & kWithoutFindData) == 0 || (state.mask & kWithoutFindData) != 0 ||
         describeLater(listing, e);
}

// The search state for a wildcard (upper-cased here) and mask.
SearchState startState(std::uint32_t listing, std::string_view wildcard, int mask, bool dots) {
  SearchState state{};
  state.listing = listing;
  state.next = dots ? 0 : 2;
  state.mask = static_cast<std::uint8_t>(mask);
  std::string upper(wildcard);
  for (auto& c : upper) c = upperAscii(c);
  toFields(upper, state.pattern);
  return state;
}

// The next match of the search in blk over listing (null when it is gone).
int advanceIn(const Listing* listing, ffblk& blk) {
  SearchState state;
  std::memcpy(&state, blk.ff_reserved, sizeof state);
  int found = -1;
  while (listing && found < 0 && state.next < listing->entries.size() + 2) {
    const auto index = state.next++;
    if (index < 2) {
      const std::string_view name = index == 0 ? "." : "..";
      if (admitted(listing->dirAttrib, state.mask) && matches(state.pattern, name)) {
        fill(blk, name, listing->dirAttrib, index == 0 ? listing->dotTime : listing->dotDotTime,
             index == 0 ? listing->dotDate : listing->dotDotDate, 0);
        found = 0;
      }
      continue;
    }
    const Entry& e = listing->entries[index - 2];
    if (!shows(*listing, e, state)) continue;
    fill(blk, e.dos, e.attrib, e.time, e.date, e.size);
    found = 0;
  }
  if (found < 0) state.listing = 0;
  std::memcpy(blk.ff_reserved, &state, sizeof state);
  return found;
}

int advance(ffblk& blk) {
  SearchState state;
  std::memcpy(&state, blk.ff_reserved, sizeof state);
  return advanceIn(state.listing ? listingById(state.listing) : nullptr, blk);
}

}  // namespace

bool resolveSearchDirectory(std::string_view pattern, std::string& dir, std::string_view& wildcard) {
  // The last component is the wildcard; the rest names the directory.
  std::size_t cut = pattern.size() >= 2 && pattern[1] == ':' ? 2 : 0;
  for (std::size_t i = cut; i < pattern.size(); ++i)
    if (pattern[i] == '\\' || pattern[i] == '/') cut = i + 1;
  wildcard = pattern.substr(cut);
  if (wildcard.empty()) return false;
  // "X\" names what "X\." does, and without the dot a complete name (a
  // subdirectory the walk lists) needs no resolving; "D:" and "" name the
  // current directory, which takes the dot.
  std::string_view dirPart = pattern.substr(0, cut);
  const bool trailing =
      dirPart.size() > 1 && dirPart.back() != ':' && dirPart[dirPart.size() - 2] != ':';
  if (trailing) dirPart.remove_suffix(1);
  if (fullpath(trailing ? std::string(dirPart) : std::string(dirPart) + ".", dir) != 0)
    return false;
  // The directory part with its leading and trailing backslash.
  const std::size_t dirLength = dir.size() - 2 + (dir.size() == 3 ? 0 : 1);
  return dirLength <= static_cast<std::size_t>(kMaxDir);
}

int findfirst(std::string_view pattern, int mask, ffblk& blk) {
  std::memset(blk.ff_reserved, 0, sizeof blk.ff_reserved);
  std::string dir;
  std::string_view wildcard;
  if (!resolveSearchDirectory(pattern, dir, wildcard)) return -1;
  SearchState state = startState(0, wildcard, mask, dir.size() != 3);  // a drive root has no dots

  // The files of a search for files alone are read next, as a rule: a
  // listing read for one opens them right away.
  std::string host;
  const Listing* listing = nullptr;
  const FilesToOpen toOpen{state.pattern, mask};
  if (!lookupDirectory(dir, host, listing, true, (mask & kDirectory) == 0 ? &toOpen : nullptr))
    return -1;
  state.listing = listing->id;
  std::memcpy(blk.ff_reserved, &state, sizeof state);
  return advance(blk);
}

int findnext(ffblk& blk) { return advance(blk); }

// A walk's directory is searched as findfirst searches one, over its own
// snapshot. Its files are shown without their find data, which no one may
// add to it: the file, once opened, tells them.
int WalkDirectory::findFirst(std::string_view wildcard, int mask, ffblk& blk) const {
  const SearchState state = startState(kWalkListing, wildcard, mask | kWithoutFindData, false);
  std::memcpy(blk.ff_reserved, &state, sizeof state);
  return findNext(blk);
}

int WalkDirectory::findNext(ffblk& blk) const {
  SearchState state;
  std::memcpy(&state, blk.ff_reserved, sizeof state);
  return advanceIn(state.listing == kWalkListing ? &state_->snapshot.listing : nullptr, blk);
}

std::uint32_t WalkDirectory::foundEntry(const ffblk& blk) {
  SearchState state;
  std::memcpy(&state, blk.ff_reserved, sizeof state);
  // next stands behind the match: entry index + 3.
  return state.next - 3;
}

}  // namespace platform
