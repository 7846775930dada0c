// DOS file names: resolution into a complete path and its parts.
#include "pcfile/pcfile.h"

#include <algorithm>
#include <array>
#include <ostream>

#include "foundation/exception.h"
#include "pcfile/internal.h"

namespace pcfile {

oFATEntryName::oFATEntryName(std::string_view name) : givenName(name) { expandFileName(); }

namespace {

// What a byte of a found name tells: nothing, that the resolution could
// change the name (a separator, a colon, lower case), or a dot.
enum FoundByte : unsigned char { kPlain, kChanges, kDot };

constexpr std::array<unsigned char, 256> kFoundBytes = [] {
  std::array<unsigned char, 256> table{};
  for (int c = 'a'; c <= 'z'; ++c) table[static_cast<std::size_t>(c)] = kChanges;
  table['\\'] = table['/'] = table[':'] = kChanges;
  table['.'] = kDot;
  return table;
}();

}  // namespace

bool splitFoundName(std::string_view driveAndDir, std::string_view found, std::string_view& name,
                    std::string_view& extension) {
  // Complete as it stands unless the found name could change in the
  // resolution (".", "..", a separator, lower case) or it runs too long;
  // and only a name and extension that need no cutting split as they are.
  // Every file of a listing passes here, so the name is looked at once.
  if (driveAndDir.size() < 3 || driveAndDir[1] != ':' || driveAndDir.back() != '\\' ||
      found.empty() || found.front() == '.' ||
      driveAndDir.size() + found.size() >= static_cast<std::size_t>(platform::kMaxPath))
    return false;
  std::size_t dot = std::string_view::npos;
  for (std::size_t i = 0; i < found.size(); ++i) {
    const unsigned char kind = kFoundBytes[static_cast<unsigned char>(found[i])];
    if (kind == kPlain) continue;
    if (kind == kChanges || dot != std::string_view::npos) return false;
    dot = i;
  }
  const std::size_t nameLength = std::min(dot, found.size());
  if (nameLength > 8 || found.size() - nameLength > 4) return false;
  name = found.substr(0, nameLength);
  extension = found.size() - nameLength > 1 ? found.substr(dot + 1) : std::string_view();
  return true;
}

bool isDotEntryBelowRoot(std::string_view driveAndDir, std::string_view found) {
  return (found == "." || found == "..") && driveAndDir.size() > 3 && driveAndDir[1] == ':' &&
         driveAndDir.back() == '\\';
}

bool resolveDotEntry(std::string_view driveAndDir, std::string_view found, std::string& resolved) {
  if (!isDotEntryBelowRoot(driveAndDir, found)) return false;
  std::size_t end = driveAndDir.size() - 1;
  if (found.size() == 2) {
    end = driveAndDir.rfind('\\', end - 1);
    if (end == 2) end = 3;  // the parent is the root
  }
  resolved.assign(driveAndDir.substr(0, end));
  return true;
}

oFATEntryName::oFATEntryName(std::string_view driveAndDir, std::string_view found) {
  assignFound(driveAndDir, found);
}

void oFATEntryName::assignFound(std::string_view driveAndDir, std::string_view found,
                                std::size_t nameLength) {
  givenName.assign(driveAndDir).append(found);
  std::string_view name;
  std::string_view ext;
  if (nameLength <= found.size()) {
    name = found.substr(0, nameLength);
    if (found.size() > nameLength + 1) ext = found.substr(nameLength + 1);
  } else if (!splitFoundName(driveAndDir, found, name, ext)) {
    std::string resolved;
    if (!resolveDotEntry(driveAndDir, found, resolved) || !takeUncut(resolved)) expandFileName();
    return;
  }
  completeName.assign(givenName);
  fileName.assign(name);
  extension.assign(ext);
  dirLength = static_cast<int>(driveAndDir.size()) - 2;
}

oFATEntryName::oFATEntryName(const oFATEntryName& other) : givenName(other.givenName) {
  expandFileName();
}

oFATEntryName& oFATEntryName::operator=(const oFATEntryName& other) {
  givenName = other.givenName;
  expandFileName();
  return *this;
}

bool oFATEntryName::operator==(const oFATEntryName& other) const {
  return completeName == other.completeName;
}

bool oFATEntryName::operator<(const oFATEntryName& other) const {
  // std::string compares its bytes as unsigned char.
  return completeName < other.completeName;
}

void oFATEntryName::expandFileName() {
  // The resolution upper-cases the name as it goes.
  std::string_view name = givenName;
  const bool isDriveRoot = name.size() == 3 && name[1] == ':';
  if (name.size() > 1 && !isDriveRoot && name.back() == '\\') name.remove_suffix(1);

  std::string resolved;
  if (platform::fullpath(name, resolved) != 0 || resolved.size() >= platform::kMaxPath ||
      resolved.size() < 3) {
    throw foundation::oxException("oFATEntryName::expandFileName()",
                                  "Invalid File Name Found: " + givenName, kModule);
  }

  // A last component whose name and extension need no cutting (every name
  // the find service gives) splits into the resolved text as it stands.
  if (takeUncut(resolved)) return;

  platform::PathParts parts;
  platform::fnsplit(resolved, parts);
  // A resolved name always has a drive and a directory; the fallbacks keep
  // the invariants should the splitting ever disagree.
  const char drive = parts.drive.empty() ? resolved[0] : parts.drive[0];
  if (parts.directory.empty()) parts.directory.push_back('\\');
  // The directory is the path to the entry: cut to the DOS limit it would
  // name another place, so a longer one (a deep host tree) is kept whole.
  const std::size_t lastSeparator = resolved.find_last_of('\\');
  if (lastSeparator != std::string::npos && lastSeparator >= 2 &&
      lastSeparator - 1 > parts.directory.size()) {
    parts.directory = resolved.substr(2, lastSeparator - 1);
  }

  // Commit only now, so that a failed resolution leaves the parts as they were.
  completeName.assign(1, drive);
  completeName += ':';
  completeName += parts.directory;
  completeName += parts.name;
  completeName += parts.extension;
  fileName = std::move(parts.name);
  extension = parts.extension.empty() ? std::string() : parts.extension.substr(1);
  dirLength = static_cast<int>(parts.directory.size());
}

bool oFATEntryName::takeUncut(std::string& complete) {
  const std::size_t cut = complete.find_last_of('\\');
  const std::size_t dot = complete.find('.', cut);
  const std::size_t nameLength = (dot == std::string::npos ? complete.size() : dot) - cut - 1;
  const std::size_t extLength = dot == std::string::npos ? 0 : complete.size() - dot;
  if (cut == std::string::npos || cut < 2 || nameLength > 8 || extLength > 4 ||
      complete.find('.', dot == std::string::npos ? dot : dot + 1) != std::string::npos)
    return false;
  fileName.assign(complete, cut + 1, nameLength);
  extension = extLength > 1 ? complete.substr(dot + 1) : std::string();
  dirLength = static_cast<int>(cut - 1);
  completeName = std::move(complete);
  return true;
}

const std::string& oFATEntryName::getCompleteName() const { return completeName; }

std::string oFATEntryName::getDirectory() const {
  return completeName.substr(2, static_cast<std::size_t>(dirLength));
}

std::string oFATEntryName::getDirFileAndExt() const { return completeName.substr(2); }

std::string oFATEntryName::getDrive() const { return completeName.substr(0, 1); }

std::string oFATEntryName::getDriveAndDir() const {
  return completeName.substr(0, static_cast<std::size_t>(dirLength) + 2);
}

std::string_view oFATEntryName::driveAndDirView() const {
  return std::string_view(completeName).substr(0, static_cast<std::size_t>(dirLength) + 2);
}

std::string oFATEntryName::getExtension() const { return extension; }

std::string oFATEntryName::getFileNameAndExt() const { return fileName + "." + extension; }

std::string oFATEntryName::getFileName() const { return fileName; }

std::string oFATEntryName::getGivenName() const { return givenName; }

void oFATEntryName::dump(std::ostream& out) const {
  out << "The original file name was ->" << givenName << "<-\n\n";
  out << "    Complete file name is " << getCompleteName() << '\n';
  out << "    Dir, File and Ext  is " << getDirFileAndExt() << '\n';
  out << "    File name is          " << getFileName() << '\n';
  out << "    Directory name is     " << getDirectory() << '\n';
  out << "    Drive is              " << getDrive() << '\n';
  out << "    Drive and Dir is      " << getDriveAndDir() << '\n';
  out << "    Extension is          " << getExtension() << '\n';
  out << "    Filename and Ext is   " << getFileNameAndExt() << '\n';
  out << "    Complete file name is " << getCompleteName() << '\n';
  out << '\n' << std::flush;
}

}  // namespace pcfile
