// Fuzz target for DOS file names: any text either resolves into a complete
// name whose parts agree with it, or raises the name error.
//
// Input: the name. It is resolved on a small tree mounted as drive D:, with
// D:\WORK as the current directory and E: mounted on D:\WORK\SUB.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "foundation/exception.h"
#include "pcfile/pcfile.h"
#include "platform/internal.h"
#include "platform/platform.h"
#include "session.h"
#include "support.h"

namespace {

// The name being checked, for the report of a failed check.
std::string current;

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "check failed: %s (", what);
  for (const char c : current) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F) {
      std::fprintf(stderr, "\\x%02X", byte);
    } else {
      std::fputc(byte, stderr);
    }
  }
  std::fputs(")\n", stderr);
  std::abort();
}

// The mounted tree, set up once for the whole run.
class Mounted {
 public:
  Mounted() {
    tree.file("work/a.txt", "a");
    tree.file("work/Long Name.text", "b");
    tree.file("work/sub/deep/er/file.c", "c");
    tree.dir("work/" + std::string(40, 'x') + "/" + std::string(40, 'y'));
    support::setEnvironment("DOSDRIVES", ("D=" + tree.root() + ";E=" + tree.path("work/sub")).c_str());
    cwd = std::make_unique<support::WorkingDirectory>(tree.path("work"));
    support::freshSession();
  }

 private:
  support::TempTree tree;
  std::unique_ptr<support::WorkingDirectory> cwd;
};

bool resolves(std::string_view text, std::string& complete) {
  try {
    const pcfile::oFATEntryName name(text);
    complete = name.getCompleteName();
    return true;
  } catch (const foundation::oxException&) {
    return false;
  }
}

void checkName(const pcfile::oFATEntryName& name) {
  const std::string& complete = name.getCompleteName();
  current = "given <" + name.getGivenName() + ">, complete <" + complete + ">, directory <" +
            name.getDirectory() + ">, name <" + name.getFileName() + ">, extension <" +
            name.getExtension() + ">";
  check(complete.size() >= 3 && complete.size() < static_cast<std::size_t>(platform::kMaxPath),
        "complete name length");
  check(complete[0] >= 'A' && complete[0] <= 'Z' && complete[1] == ':' && complete[2] == '\\',
        "drive, colon and backslash first");
  check(name.getDrive() == complete.substr(0, 1), "drive part");
  const std::string driveAndDir = name.getDriveAndDir();
  check(!driveAndDir.empty() && driveAndDir.back() == '\\', "directory ends in a backslash");
  check(complete.compare(0, driveAndDir.size(), driveAndDir) == 0, "directory is a prefix");
  check(name.getDirectory() == driveAndDir.substr(2), "directory without the drive");
  check(name.getDirFileAndExt() == complete.substr(2), "path without the drive");
  check(name.getFileName().size() <= 8 && name.getExtension().size() <= 3, "name and extension widths");
  const std::string ext = name.getExtension();
  // A name ending in a dot keeps that dot with no extension.
  const std::string parts = driveAndDir + name.getFileName();
  check(complete == parts + "." + ext || (ext.empty() && complete == parts), "parts make the whole");
  check(name.getFileNameAndExt() == name.getFileName() + "." + ext, "name with its dot");

  const pcfile::oFATEntryName copy(name);
  check(copy == name && !(copy < name) && !(name < copy), "a copy is the same name");
  std::string again;
  check(resolves(complete, again) && again == complete, "a complete name resolves to itself");
  std::ostringstream dump;
  name.dump(dump);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Mounted mounted;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const pcfile::oFATEntryName name(text);
    check(name.getGivenName() == text, "given name kept");
    checkName(name);
  } catch (const foundation::oxException& e) {
    check(e.getWhy().rfind("Invalid File Name Found: ", 0) == 0, "the name error");
  }
  return 0;
}
