/*
 * Builds gzip-compressed tar archives from lists of entries, and unpacked install folders holding
 * the same files. Both start from one entry list for a version, so an archive and a folder made
 * for that version agree in content and permissions. The programs in them are small shell scripts
 * that print their name and version.
 */
#include "tests/support/UpdateArchives.h"

#include <archive.h>
#include <archive_entry.h>
#include <sys/sysmacros.h>

#include <stdexcept>

#include "tests/support/TempHome.h"

namespace vesk::test {

void writeArchive(const std::filesystem::path& file, const std::vector<ArchiveEntry>& entries) {
  archive* out = archive_write_new();
  archive_write_set_format_pax_restricted(out);
  archive_write_add_filter_gzip(out);
  // The handle is freed before throwing because nothing else owns it.
  if (archive_write_open_filename(out, file.c_str()) != ARCHIVE_OK) {
    archive_write_free(out);
    throw std::runtime_error("cannot write " + file.string());
  }
  for (const auto& e : entries) {
    archive_entry* item = archive_entry_new();
    archive_entry_set_pathname(item, e.path.c_str());
    archive_entry_set_filetype(item, e.type);
    archive_entry_set_perm(item, e.permissions);
    // Only regular files get a size. A declared size wins over the real one, so three bytes of
    // content with a declared size of 10 give a header saying 10.
    if (e.type == AE_IFREG)
      archive_entry_set_size(item, e.declaredSize.value_or(static_cast<long long>(e.content.size())));
    if (e.type == AE_IFLNK) archive_entry_set_symlink(item, e.link.c_str());
    if (e.type == AE_IFCHR) archive_entry_set_rdev(item, makedev(1, 3));
    for (const auto& [offset, length] : e.sparse) archive_entry_sparse_add_entry(item, offset, length);
    if (!e.hardlink.empty()) archive_entry_set_hardlink(item, e.hardlink.c_str());
    archive_write_header(out, item);
    // A sparse entry's map goes out with its first data, so an entry that is all hole writes none.
    if (e.type == AE_IFREG && (!e.content.empty() || !e.sparse.empty()))
      archive_write_data(out, e.content.data(), e.content.size());
    archive_entry_free(item);
  }
  archive_write_close(out);
  archive_write_free(out);
}

std::string programText(const std::string& body) { return "#!/bin/sh\n" + body + "\n"; }

void writeProgram(const std::filesystem::path& file, const std::string& body) {
  writeText(file, programText(body));
  std::filesystem::permissions(file, std::filesystem::perms(0755));
}

std::vector<ArchiveEntry> installEntries(const std::string& version) {
  // Folders come before the files inside them, and each path keeps its leading "./".
  std::vector<ArchiveEntry> entries{{"./", AE_IFDIR, "", "", "", 0755}, {"./bin/", AE_IFDIR, "", "", "", 0755}};
  for (const char* program : {"vesk", "vesk-widgets", "vesk-hook"})
    entries.push_back({std::string("./bin/") + program, AE_IFREG,
                       programText(std::string("echo \"") + program + " " + version + "\""), "", "", 0755});
  // The version is stored without a trailing newline, under the default mode 0644.
  entries.push_back({"./share/vesk/version", AE_IFREG, version});
  return entries;
}

void writeInstall(const std::filesystem::path& folder, const std::string& version) {
  for (const auto& entry : installEntries(version)) {
    // Folder entries are skipped, so their 0755 is not applied here.
    if (entry.type != AE_IFREG) continue;
    writeText(folder / entry.path, entry.content);
    std::filesystem::permissions(folder / entry.path, std::filesystem::perms(entry.permissions));
  }
}

}  // namespace vesk::test
