// The file-system model: DOS file names and their parts, directory entries
// with their texts, the enumeration of a search pattern, the files of a
// directory, and the walk of a directory tree.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "foundation/ptrarray.h"
#include "platform/findoptions.h"
#include "platform/platform.h"

namespace platform {
class WalkDirectory;
class WalkLister;
}  // namespace platform

namespace pcfile {

// Attribute masks of the searches: every entry but the volume label, and
// the same without directories.
constexpr int kEveryEntry = 0x37;
constexpr int kEveryFile = 0x27;

// One DOS file or directory name, possibly with * and ?, as the caller
// passed it and resolved into drive, directory, name and extension. The
// name is resolved once, at construction, copy or assignment; an unusable
// name raises oxException ("Invalid File Name Found: " and the name).
class oFATEntryName {
 public:
  explicit oFATEntryName(std::string_view name);
  // A name the find service gave (found) in a directory already resolved
  // (driveAndDir, as getDriveAndDir gives it): the two together are the
  // complete name, so only an unusual one ("." or "..", or one past the
  // length limit) goes through the resolution.
  oFATEntryName(std::string_view driveAndDir, std::string_view found);
  // Becomes the name that constructor makes, in the room this one has.
  // nameLength, where given, is the length of found's name before its
  // extension when the two are complete as they stand (splitFoundName
  // told so already).
  void assignFound(std::string_view driveAndDir, std::string_view found,
                   std::size_t nameLength = std::string_view::npos);
  // Copies the given name and resolves it again, against the current drive
  // and directory of the moment.
  oFATEntryName(const oFATEntryName& other);
  // Takes over the given name and resolves it; when that throws, only the
  // given name has changed.
  oFATEntryName& operator=(const oFATEntryName& other);
  virtual ~oFATEntryName() = default;

  // Same complete name.
  [[nodiscard]] bool operator==(const oFATEntryName& other) const;
  // Complete names compared byte by byte, unsigned; a prefix comes first.
  [[nodiscard]] bool operator<(const oFATEntryName& other) const;

  // D:\WORK\SRC\MAIN.CPP
  [[nodiscard]] virtual const std::string& getCompleteName() const;
  // \WORK\SRC\ (the directory part)
  [[nodiscard]] virtual std::string getDirectory() const;
  // \WORK\SRC\MAIN.CPP
  [[nodiscard]] virtual std::string getDirFileAndExt() const;
  // D
  [[nodiscard]] virtual std::string getDrive() const;
  // D:\WORK\SRC\ (always ends in a backslash)
  [[nodiscard]] virtual std::string getDriveAndDir() const;
  // The same without a copy, valid while the name lives unchanged.
  [[nodiscard]] std::string_view driveAndDirView() const;
  // CPP (without the dot; empty when there is none)
  [[nodiscard]] virtual std::string getExtension() const;
  // MAIN.CPP; the dot is always there (* alone gives "*.")
  [[nodiscard]] virtual std::string getFileNameAndExt() const;
  // MAIN (at most 8 characters; empty for a root)
  [[nodiscard]] virtual std::string getFileName() const;
  // The text as passed: case, slashes and relative form unchanged.
  [[nodiscard]] virtual std::string getGivenName() const;
  // The labelled debug dump of every part.
  virtual void dump(std::ostream& out) const;

 private:
  void expandFileName();
  // Takes the parts of a complete name whose last component needs no
  // cutting from the text as it stands; false, changing nothing, otherwise.
  bool takeUncut(std::string& complete);

  std::string givenName;
  std::string completeName;
  std::string fileName;
  std::string extension;
  int dirLength = 0;
};

class oPCFATEntryList;

// One file or directory with the data of the find service. An entry built
// from a find record has its data from the start and never reads the disk
// again; one built from a name alone fetches it (lookUp) the first time an
// operation needs it, and keeps retrying while the look-up fails. Failed
// look-ups are no error: the operations give -1 or the one-byte text 0xFF.
class oPCFATEntry {
 public:
  explicit oPCFATEntry(std::string_view name);
  oPCFATEntry(std::string_view name, const platform::ffblk& record);
  // An entry the find service gave: named as oFATEntryName(driveAndDir, found).
  oPCFATEntry(std::string_view driveAndDir, std::string_view found, const platform::ffblk& record);
  // The same for a record without find data (platform::kWithoutFindData):
  // they are looked up when first needed.
  oPCFATEntry(std::string_view driveAndDir, std::string_view found);
  explicit oPCFATEntry(const oFATEntryName& name);
  oPCFATEntry(const oPCFATEntry& other) = default;
  virtual ~oPCFATEntry() = default;

  // The listing line: name column, size or <DIR>, date, time, optionally
  // the attribute letters; or the not-found line.
  virtual void print(std::ostream& out, int endLine, int withAttributes);
  [[nodiscard]] virtual const oFATEntryName& getName() const;
  // The 12-column name: name left-aligned in 9, extension in 3.
  [[nodiscard]] virtual std::string getDisplayName() const;
  // Size (13 columns), date and time with an a/p marker: 29 characters.
  [[nodiscard]] virtual std::string getDescription();
  [[nodiscard]] virtual std::int32_t getSize();
  [[nodiscard]] virtual std::string getDate();  // MM/DD/YY
  [[nodiscard]] virtual std::string getTime();  // HH:MM:SS
  // The attribute bit when set, 0 when not, -1 when the look-up fails.
  [[nodiscard]] virtual int isArchive();
  [[nodiscard]] virtual int isReadOnly();
  [[nodiscard]] virtual int isHidden();
  [[nodiscard]] virtual int isSystem();
  [[nodiscard]] virtual int isDirectory();
  // The letters D, R, H, A, S of the bits that are set, in that order.
  [[nodiscard]] virtual std::string getAttributes();

  // Fetches the find data for the name as passed; 0 when found, else the
  // find service's result, and nothing changes.
  int lookUp();
  // Whether the entry holds find data yet (from its record, a look-up or
  // setFindData).
  [[nodiscard]] bool hasFindData() const { return found != 0; }
  // Takes the attributes, time, date and size of record as its find data.
  void setFindData(const platform::ffblk& record) { takeRecord(record); }
  // Becomes the entry that the constructors from driveAndDir and found
  // make, with record's find data or, without one, none yet; in the room
  // this one has.
  void assignFound(std::string_view driveAndDir, std::string_view foundName,
                   const platform::ffblk* record,
                   std::size_t nameLength = std::string_view::npos);

  [[nodiscard]] bool operator==(const oPCFATEntry& other) const { return name == other.name; }
  [[nodiscard]] bool operator<(const oPCFATEntry& other) const { return name < other.name; }

 protected:
  // Assignment only between entries of the same class (see the derived ones).
  oPCFATEntry& operator=(const oPCFATEntry& other) = default;

  // Runs the look-up when there is no find data yet; true when there is.
  bool fetch();

 private:
  void takeRecord(const platform::ffblk& record);

  oFATEntryName name;
  std::int32_t size = -1;
  std::int32_t attributes = 0;
  int found = 0;
  std::uint16_t date = 0;  // the find service's date and time words
  std::uint16_t time = 0;
};

// Writes print(out, 1, 1).
std::ostream& operator<<(std::ostream& out, oPCFATEntry& entry);

class oPCFile : public oPCFATEntry {
 public:
  using oPCFATEntry::oPCFATEntry;
  oPCFile(const oPCFile& other) = default;
  oPCFile& operator=(const oPCFile& other) = default;
  ~oPCFile() override = default;
};

class oPCDirectory : public oPCFATEntry {
 public:
  using oPCFATEntry::oPCFATEntry;
  oPCDirectory(const oPCDirectory& other) = default;
  oPCDirectory& operator=(const oPCDirectory& other) = default;
  ~oPCDirectory() override = default;

  // As the entry's, but the name field shows "." and ".." for the entries
  // of a directory itself and of its parent.
  [[nodiscard]] std::string getDisplayName() const override;
  // The total size of the files directly inside, read anew at every call.
  [[nodiscard]] std::int32_t getSize() override;

  // On the name as passed: "." or ending in "\.", and ".." or ending in "\..".
  [[nodiscard]] bool isCurrentDir() const;
  [[nodiscard]] bool isParentDir() const;
};

// Enumerates a DOS wildcard. Each match is wrapped in an oPCDirectory or an
// oPCFile named by the pattern's drive and directory and the found name.
// An entry belongs to the enumeration until returnItem() hands it over.
// A pattern that matches nothing is no error: the list is exhausted at once.
class oPCFATEntryList {
 public:
  // Runs the first search at once.
  oPCFATEntryList(std::string_view pattern, std::int32_t attributes);
  virtual ~oPCFATEntryList();
  oPCFATEntryList(const oPCFATEntryList&) = delete;
  oPCFATEntryList& operator=(const oPCFATEntryList&) = delete;

  // Moves to the next match, destroying a current entry still held; 1 when
  // there is one, 0 when the search is done.
  int advance();
  // 0 while a match is current.
  [[nodiscard]] int getStatus() const { return status; }
  // The current entry, kept by the list; raises before the first match,
  // after the end, or once it was handed out.
  [[nodiscard]] oPCFATEntry* getItem() const;
  // Hands the current entry over; same checks as getItem().
  [[nodiscard]] std::unique_ptr<oPCFATEntry> returnItem();
  // The find record of the current match; raises when there is none.
  [[nodiscard]] const platform::ffblk& getFFBLK() const;

 private:
  std::string pattern;
  std::int32_t attributes;
  std::unique_ptr<platform::ffblk> findData;
  std::unique_ptr<oPCFATEntry> current;
  int status = 0;
  std::string driveAndDir;  // the pattern's, resolved at the first match
};

// True when name is found with every entry but the volume label searched
// for, and it is a directory: the check of a copy destination.
[[nodiscard]] bool isDirectoryName(std::string_view name);

// The files of one directory that match a pattern; owns its entries.
class oFileList : public foundation::PtrArray<oPCFile*> {
 public:
  oFileList() = default;
  oFileList(std::string_view path, std::int32_t attributes);
  // Shares the entries of other, which keeps them.
  oFileList(const oFileList& other) = default;
  ~oFileList() override = default;

  int insert(oPCFile* item) override;
  // One line per entry, an empty line, and the summary of count and bytes.
  virtual void print(std::ostream& out);
  // Sum of the sizes; an entry of unknown size counts -1.
  [[nodiscard]] virtual std::int32_t totalBytes();
  [[nodiscard]] virtual std::int32_t fileCount();
  // Appends the files found for path; directories that the mask lets
  // through are left out. Returns how many were appended.
  virtual int fill(std::string_view path, std::int32_t attributes);
  // By drive and directory, then the 12-column name.
  virtual oFileList& sortByName();
  virtual oFileList& sortBySize();
  // By date text, then time text.
  virtual oFileList& sortByDate();

 private:
  // Room for more entries, as much as inserting them one by one would make.
  void reserveSteps(int more);
};

// The files of one directory that match a pattern, as oFileList holds
// them, in a compact form for a directory of very many: each file's found
// name and find data in one block, its entry made only when asked for.
class CompactFileList {
 public:
  // The files found for the search path of the directory's complete name
  // and pattern (mask 0x27), as fillFromDirectory gives them.
  CompactFileList(const oPCDirectory& directory, std::string_view pattern);
  // The same files of a walk's directory named driveAndDir (as
  // getDriveAndDir gives it); none where there is no directory.
  CompactFileList(std::string driveAndDir, const platform::WalkDirectory* directory,
                  std::string_view pattern);

  [[nodiscard]] int getCount() const { return static_cast<int>(files.size()); }
  [[nodiscard]] std::size_t bytes() const { return files.capacity() * sizeof(File); }
  // In the order oFileList::sortByName gives the same files.
  void sortByName();
  // File i (0 to getCount() - 1), the entry oFileList would hold for it. A
  // file whose find data its listing did not read has none yet: it is
  // looked up when first needed, unless the caller sets it from the file
  // once opened (TextFile::findData).
  [[nodiscard]] oPCFile entry(int i) const;
  // The same entry made in place, for a holder that outlives the list (a
  // copy of an entry resolves its name anew).
  void makeEntry(int i, std::optional<oPCFile>& into) const;
  // Where file i of a list of a walk's directory stands in it
  // (TextFile::openListed).
  [[nodiscard]] std::uint32_t listedEntry(int i) const {
    return files.at(static_cast<std::size_t>(i)).entry;
  }

 private:
  // The found name without its terminator and the fields of the find
  // record that an entry takes.
  struct File {
    char name[13];
    std::uint8_t nameLength;
    // The length of the name before its extension when the found name is
    // complete as it stands, else kResolved.
    std::uint8_t baseLength;
    char attributes;
    std::uint16_t time;
    std::uint16_t date;
    std::int32_t size;
    // Its entry in the listing of a walk's directory; kNoEntry in a list
    // the find service gave.
    std::uint32_t entry;
  };

  static constexpr std::uint8_t kResolved = 0xFF;
  static constexpr std::uint32_t kNoEntry = 0xFFFFFFFF;

  // Adds the file of a match.
  void add(const platform::ffblk& record, std::string_view found, bool asItStands,
           std::string_view name, std::uint32_t entry);

  // The find record an entry of the file is made from.
  [[nodiscard]] static platform::ffblk findRecord(const File& file);

  [[nodiscard]] std::string_view nameOf(const File& file) const {
    return {file.name, file.nameLength};
  }
  [[nodiscard]] static bool hasFindData(const File& file) {
    return (file.attributes & platform::kWithoutFindData) == 0;
  }

  std::string driveAndDir;  // the pattern's, resolved at the first match
  std::vector<File> files;
};

// One directory of a walk of the tree on several threads, as the walk of
// one thread shows it: its drive and directory, its files that match the
// walk's pattern in the order sortByName gives them, and the directories
// below it in the order oDirectoryList::walk visits them. Listed on
// whatever thread lists it and not changed after, so that any number of
// threads may read it at once. A directory where a search finds nothing
// (one that cannot be read, or whose directory part is longer than DOS
// allows) has neither files nor directories.
class WalkedDirectory {
 public:
  // The directory driveAndDir (as getDriveAndDir gives it), on the thread
  // of the host layer's session.
  WalkedDirectory(std::string_view driveAndDir, std::string_view pattern,
                  platform::WalkLister& lister);
  ~WalkedDirectory();
  WalkedDirectory(const WalkedDirectory&) = delete;
  WalkedDirectory& operator=(const WalkedDirectory&) = delete;

  // Directory i below this one (0 to directories() - 1), on the calling
  // thread; lacking tells where it could not be read for want of a
  // descriptor, which a later try may have.
  [[nodiscard]] std::unique_ptr<WalkedDirectory> below(std::size_t i, std::string_view pattern,
                                                       platform::WalkLister& lister,
                                                       bool& lacking) const;

  [[nodiscard]] const std::string& driveAndDir() const { return driveAndDir_; }
  [[nodiscard]] const CompactFileList& files() const { return files_; }
  [[nodiscard]] std::size_t directories() const { return below_.size(); }
  // The host's directory, which its files are opened from; null where it
  // has none.
  [[nodiscard]] const platform::WalkDirectory* host() const { return host_.get(); }
  // The memory it holds, about.
  [[nodiscard]] std::size_t bytes() const { return bytes_; }

 private:
  struct Below {
    std::string driveAndDir;
    std::uint32_t entry;
  };
  WalkedDirectory(std::string driveAndDir, std::unique_ptr<platform::WalkDirectory> host,
                  std::string_view pattern);

  std::string driveAndDir_;
  std::unique_ptr<platform::WalkDirectory> host_;
  CompactFileList files_;
  std::vector<Below> below_;
  std::size_t bytes_ = 0;
};

// The sub-directories of one directory, "." and ".." included; owns its
// entries and walks the tree below.
class oDirectoryList : public foundation::PtrArray<oPCDirectory*> {
 public:
  oDirectoryList() = default;
  explicit oDirectoryList(std::string_view path);
  // Shares the entries of other, which keeps them.
  oDirectoryList(const oDirectoryList& other) = default;
  ~oDirectoryList() override = default;

  int insert(oPCDirectory* item) override;
  // One line per entry, nothing else.
  virtual void print(std::ostream& out);
  // Bytes of the files in the directories below the listed one.
  [[nodiscard]] virtual std::int32_t totalBytes();
  // Files of the listed directory (through its "." entry) and below.
  [[nodiscard]] virtual std::int32_t fileCount();
  // Appends the directories found for path. Returns how many.
  virtual int fill(std::string_view path);
  virtual oDirectoryList& sortByName();
  virtual oDirectoryList& sortBySize();
  virtual oDirectoryList& sortByDate();

  // Calls visit for every directory below the listed one, pre-order and
  // depth first; the listed directory itself is not visited. The entry
  // handed to visit is valid until visit returns.
  void walk(void (*visit)(oPCDirectory*));
  template <class Visit>
    requires(std::is_invocable_v<Visit&, oPCDirectory*> &&
             !std::is_convertible_v<Visit, void (*)(oPCDirectory*)>)
  void walk(Visit&& visit) {
    walkWith(std::function<void(oPCDirectory*)>(std::forward<Visit>(visit)));
  }

 private:
  void walkWith(const std::function<void(oPCDirectory*)>& visit);
};

// Fills list from the search path of the directory's complete name and
// pattern (no doubled backslash at a root), mask 0x27 for files and 0x37
// for directories. Returns how many entries were added.
int fillFromDirectory(const oPCDirectory& directory, oFileList& list, std::string_view pattern);
int fillFromDirectory(const oPCDirectory& directory, oDirectoryList& list,
                      std::string_view pattern);

}  // namespace pcfile
