// Directory entries: the find data of one file or directory and its texts.
#include "pcfile/pcfile.h"

#include <ostream>

#include "foundation/console.h"
#include "foundation/fmtnum.h"
#include "pcfile/internal.h"

namespace pcfile {

namespace {

// The text padded with blanks on the right to width.
std::string leftAligned(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// The 12-column name with the given name field.
std::string nameColumn(std::string nameField, const oFATEntryName& name) {
  return leftAligned(std::move(nameField), 9) + leftAligned(name.getExtension(), 3);
}

bool endsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Three numbers, each in two digits with a leading zero (of a longer one
// its last two digits, as a formatted number of width 2 and fill "0"
// gives them), joined by the separator.
std::string joined(unsigned a, unsigned b, unsigned c, char separator) {
  const char text[8] = {
      static_cast<char>('0' + a / 10 % 10), static_cast<char>('0' + a % 10), separator,
      static_cast<char>('0' + b / 10 % 10), static_cast<char>('0' + b % 10), separator,
      static_cast<char>('0' + c / 10 % 10), static_cast<char>('0' + c % 10)};
  return std::string(text, sizeof text);
}

// The one-byte text that stands for a date or time that could not be fetched.
const std::string kUnknown(1, '\xFF');

}  // namespace

std::string sizeColumn(std::int32_t size) {
  return foundation::oFormattedNumber(size, 13, 1, ' ', 0).getText();
}

oPCFATEntry::oPCFATEntry(std::string_view name) : name(name) {}

oPCFATEntry::oPCFATEntry(std::string_view name, const platform::ffblk& record) : name(name) {
  takeRecord(record);
}

oPCFATEntry::oPCFATEntry(std::string_view driveAndDir, std::string_view found, const platform::ffblk& record)
    : name(driveAndDir, found) {
  takeRecord(record);
}

oPCFATEntry::oPCFATEntry(std::string_view driveAndDir, std::string_view found)
    : name(driveAndDir, found) {}

oPCFATEntry::oPCFATEntry(const oFATEntryName& name) : name(name) {}

void oPCFATEntry::assignFound(std::string_view driveAndDir, std::string_view foundName,
                              const platform::ffblk* record, std::size_t nameLength) {
  name.assignFound(driveAndDir, foundName, nameLength);
  if (record) {
    takeRecord(*record);
    return;
  }
  size = -1;
  attributes = 0;
  found = 0;
  date = 0;
  time = 0;
}

void oPCFATEntry::takeRecord(const platform::ffblk& record) {
  size = record.ff_fsize;
  attributes = static_cast<signed char>(record.ff_attrib);
  // The words as found: their texts are made only for the entries shown.
  date = record.ff_fdate;
  time = record.ff_ftime;
  found = 1;
}

int oPCFATEntry::lookUp() {
  const oPCFATEntryList search(name.getGivenName(), kEveryEntry);
  if (search.getStatus() != 0) {
    found = 0;
    return search.getStatus();
  }
  takeRecord(search.getFFBLK());
  return 0;
}

bool oPCFATEntry::fetch() { return found != 0 || lookUp() == 0; }

void oPCFATEntry::print(std::ostream& out, int endLine, int withAttributes) {
  if (!fetch()) {
    out << getDisplayName() << " ( " << name.getCompleteName() << " not found";
    if (endLine) foundation::endLine(out);
    return;
  }
  out << getDisplayName();
  if (isDirectory()) {
    out << " <DIR>        ";
  } else {
    out << sizeColumn(getSize()) << ' ';
  }
  out << getDate() << ' ' << getTime() << ' ';
  if (withAttributes) out << getAttributes();
  if (endLine) foundation::endLine(out);
}

const oFATEntryName& oPCFATEntry::getName() const { return name; }

std::string oPCFATEntry::getDisplayName() const { return nameColumn(name.getFileName(), name); }

std::string oPCFATEntry::getDescription() {
  const std::string t = getTime();
  std::string result = sizeColumn(getSize()) + " " + getDate() + " ";
  // Only a time of the form HH:MM... has an hour and minutes to show; the
  // text of an entry that could not be fetched is shown as it is.
  if (t.size() < 5) return result + t;
  int hour = (t[0] - '0') * 10 + (t[1] - '0');
  char marker = 'a';
  if (hour >= 12) {
    marker = 'p';
    if (hour > 12) hour -= 12;
  }
  return result + foundation::oFormattedNumber(hour, 2, 1, ' ', 0).getText() + t.substr(2, 3) +
         marker;
}

std::int32_t oPCFATEntry::getSize() { return fetch() ? size : -1; }

std::string oPCFATEntry::getDate() {
  if (!fetch()) return kUnknown;
  return joined((date >> 5) & 0x0F, date & 0x1F, ((date >> 9) & 0x7F) + 80, '/');
}

std::string oPCFATEntry::getTime() {
  if (!fetch()) return kUnknown;
  return joined((time >> 11) & 0x1F, (time >> 5) & 0x3F, (time & 0x1F) * 2, ':');
}

int oPCFATEntry::isArchive() { return fetch() ? (attributes & platform::kArchive) : -1; }

int oPCFATEntry::isReadOnly() { return fetch() ? (attributes & platform::kReadOnly) : -1; }

int oPCFATEntry::isHidden() { return fetch() ? (attributes & platform::kHidden) : -1; }

int oPCFATEntry::isSystem() { return fetch() ? (attributes & platform::kSystem) : -1; }

int oPCFATEntry::isDirectory() { return fetch() ? (attributes & platform::kDirectory) : -1; }

std::string oPCFATEntry::getAttributes() {
  std::string letters;
  if (isDirectory()) letters += 'D';
  if (isReadOnly()) letters += 'R';
  if (isHidden()) letters += 'H';
  if (isArchive()) letters += 'A';
  if (isSystem()) letters += 'S';
  return letters;
}

std::ostream& operator<<(std::ostream& out, oPCFATEntry& entry) {
  entry.print(out, 1, 1);
  return out;
}

std::string oPCDirectory::getDisplayName() const {
  if (isCurrentDir()) return nameColumn(".", getName());
  if (isParentDir()) return nameColumn("..", getName());
  return oPCFATEntry::getDisplayName();
}

std::int32_t oPCDirectory::getSize() {
  std::int32_t total = 0;
  for (oPCFATEntryList files(searchPath(getName().getCompleteName(), "*.*"), kEveryFile);
       files.getStatus() == 0; files.advance()) {
    total = addWrapping(total, files.returnItem()->getSize());
  }
  return total;
}

bool oPCDirectory::isCurrentDir() const {
  const std::string given = getName().getGivenName();
  return (given.size() > 2 && endsWith(given, "\\.")) || given == ".";
}

bool oPCDirectory::isParentDir() const {
  const std::string given = getName().getGivenName();
  return (given.size() > 3 && endsWith(given, "\\..")) || given == "..";
}

}  // namespace pcfile
