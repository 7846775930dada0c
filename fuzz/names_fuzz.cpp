// Fuzz target for the host layer's names: DOS names given to any set of
// host names are valid and distinct, and wildcards match as their fields
// say.
//
// Input: NUL-separated texts; the first is a wildcard, the others are the
// host names of one directory.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/internal.h"

namespace {

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "check failed: %s\n", what);
  std::abort();
}

std::string upper(std::string_view text) {
  std::string out(text);
  for (auto& c : out) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  return out;
}

void checkWildcard(std::string_view wildcard, const std::vector<std::string>& dosNames) {
  char pattern[platform::kWildcardField];
  platform::toFields(upper(wildcard), pattern);
  char any[platform::kWildcardField];
  platform::toFields("*.*", any);
  for (const auto& name : dosNames) {
    if (name.empty()) continue;
    check(platform::matches(any, name), "*.* matches every name");
    char own[platform::kWildcardField];
    platform::toFields(name, own);
    check(platform::matches(own, name), "a name matches itself");
    (void)platform::matches(pattern, name);
  }
  for (std::size_t i = 0; i < platform::kWildcardField; ++i) check(pattern[i] != '*', "no star left in fields");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> texts(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      texts.emplace_back();
    } else {
      texts.back() += static_cast<char>(data[i]);
    }
  }
  const std::string wildcard = texts.front();
  // Host names of one directory: distinct, not empty, in byte order.
  std::set<std::string> distinct(texts.begin() + 1, texts.end());
  distinct.erase("");
  const std::vector<std::string> hosts(distinct.begin(), distinct.end());
  const std::vector<std::string_view> views(hosts.begin(), hosts.end());

  const std::vector<std::string> dos = platform::assignShortNames(views);
  check(dos.size() == hosts.size(), "one DOS name per host name");
  std::set<std::string> seen;
  for (std::size_t i = 0; i < dos.size(); ++i) {
    if (dos[i].empty()) continue;
    check(platform::isValidShortName(dos[i]), "a valid DOS name");
    check(seen.insert(dos[i]).second, "distinct DOS names");
  }
  // A host name that is itself a DOS name keeps it, unless an earlier one
  // differing only in case took it.
  std::set<std::string> direct;
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    const std::string own = upper(hosts[i]);
    if (!platform::isValidShortName(own)) continue;
    if (direct.insert(own).second) check(dos[i] == own, "a DOS name stays itself");
  }
  checkWildcard(wildcard, dos);
  return 0;
}
