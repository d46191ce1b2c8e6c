/*
 * Packs a folder into a ZIP archive and unpacks one into a folder with libzip, checking every
 * entry before anything is written. Unpacking cleans each name with SafeEntryPath and reads the
 * Unix type bits with UnixMode to drop links and other special types. It then creates folders with
 * MakeParentFolders, which stops at any link or file on the way, and streams the data through
 * WriteEntry into a temporary file renamed over the target. A refused or failed entry is recorded
 * with its reason, and the next entry is tried.
 */
#include "updater/folder_zip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <array>
#include <cstdio>
#include <memory>
#include <system_error>

#include "app/file_paths.h"

namespace corvane::updater {
namespace fs = std::filesystem;
namespace {

constexpr mode_t kDefaultFileMode = 0644;

// Discards the archive unwritten; a finished pack releases the handle to zip_close instead.
struct ZipCloser {
  void operator()(zip_t* zip) const { zip_discard(zip); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipCloser>;

struct ZipFileCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// Creates the folders between root and the entry's file, refusing a path that
// passes through a link or a file: what exists below root is not trusted.
bool MakeParentFolders(const fs::path& root, const fs::path& relative, std::string* reason) {
  fs::path current = root;
  // Only the folders above the file are walked: for "a/b/c.txt" this visits root/a, then root/a/b.
  for (const fs::path& part : relative.parent_path()) {
    current /= part;
    std::error_code ec;
    // symlink_status describes a link itself rather than its target, so a link to a folder is
    // caught; a missing path reads as not found.
    const fs::file_status status = fs::symlink_status(current, ec);
    if (fs::is_symlink(status)) {
      *reason = "its path passes through a link";
      return false;
    }
    if (fs::exists(status)) {
      if (!fs::is_directory(status)) {
        *reason = "its path passes through a file";
        return false;
      }
      continue;
    }
    // create_directory also returns false when the folder appeared meanwhile; the second look
    // accepts that only for a real folder.
    if (!fs::create_directory(current, ec) && !fs::is_directory(fs::symlink_status(current, ec))) {
      *reason = "its folder cannot be created";
      return false;
    }
  }
  return true;
}

// Copies the open entry into a fresh file beside target, then renames it over
// target (a link there is replaced, never followed).
bool WriteEntry(zip_file_t* entry, const fs::path& target, mode_t mode, std::string* reason) {
  // The temporary sits beside the target so the rename stays on one filesystem: for "bin/tool" it
  // is "bin/.tool.XXXXXX", with the Xs filled in by mkstemp.
  std::string temporary = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  const int fd = mkstemp(temporary.data());
  if (fd < 0) {
    *reason = "the file cannot be created";
    return false;
  }
  std::array<char, 65536> buffer{};
  bool ok = true;
  for (;;) {
    const zip_int64_t got = zip_fread(entry, buffer.data(), buffer.size());
    if (got == 0) break;
    if (got < 0) {
      *reason = "its data is damaged";
      ok = false;
      break;
    }
    // write may take fewer bytes than asked, so the rest of the chunk is retried.
    for (zip_int64_t done = 0; done < got;) {
      const ssize_t wrote = write(fd, buffer.data() + done, static_cast<std::size_t>(got - done));
      if (wrote <= 0) {
        *reason = "the file cannot be written";
        ok = false;
        break;
      }
      done += wrote;
    }
    if (!ok) break;
  }
  // Both steps run even after a failure, so the descriptor is always closed; the && keeps an
  // earlier false.
  ok = fchmod(fd, mode) == 0 && ok;
  ok = close(fd) == 0 && ok;
  if (ok && std::rename(temporary.c_str(), target.c_str()) != 0) {
    *reason = "the file cannot replace what is there";
    ok = false;
  }
  if (!ok) unlink(temporary.c_str());
  return ok;
}

// The entry's Unix file type and permission bits, when the archive kept them.
std::optional<mode_t> UnixMode(zip_t* zip, zip_uint64_t index) {
  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(zip, index, 0, &opsys, &attributes) != 0 || opsys != ZIP_OPSYS_UNIX)
    return std::nullopt;
  // The mode sits in the high 16 bits of the external attributes, where ZipFolder also stores it.
  return static_cast<mode_t>(attributes >> 16);
}

}  // namespace

std::optional<fs::path> SafeEntryPath(const std::string& name, std::string* reason) {
  std::string text = name;
  for (char& c : text)
    if (c == '\\') c = '/';
  if (!text.empty() && text.front() == '/') {
    *reason = "its name is absolute";
    return std::nullopt;
  }
  fs::path path;
  std::size_t start = 0;
  // The <= reads the part after the last separator too. Example: "a//./b/" gives the parts a, "",
  // ".", b and "", of which only a and b are kept.
  while (start <= text.size()) {
    std::size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    const std::string part = text.substr(start, end - start);
    if (part == "..") {
      *reason = "its name has a \"..\" part";
      return std::nullopt;
    }
    if (!part.empty() && part != ".") path /= part;
    start = end + 1;
  }
  if (path.empty()) {
    *reason = "its name is empty";
    return std::nullopt;
  }
  return path;
}

bool ZipFolder(const fs::path& archive, const fs::path& folder) {
  int error = 0;
  ZipHandle zip(zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error));
  if (!zip) return false;
  std::error_code ec;
  for (const std::string& file : app::FindFiles(folder.string(), "*.*")) {
    // Leaves the archive out when it lies inside the folder; when equivalent fails, the file is
    // packed.
    if (fs::equivalent(file, archive, ec)) continue;
    const std::string name = fs::path(file).lexically_relative(folder).generic_string();
    zip_source_t* source = zip_source_file(zip.get(), file.c_str(), 0, -1);
    if (!source) return false;
    const zip_int64_t index = zip_file_add(zip.get(), name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    // zip_file_add owns the source only on success, so here it must be freed.
    if (index < 0) {
      zip_source_free(source);
      return false;
    }
    struct stat info {};
    // Only the permission bits are kept and the type is always regular: 0755 is stored as
    // S_IFREG|0755 in the high half.
    const mode_t mode = stat(file.c_str(), &info) == 0 ? (info.st_mode & 0777) : kDefaultFileMode;
    zip_file_set_external_attributes(zip.get(), static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                     static_cast<zip_uint32_t>(S_IFREG | mode) << 16);
  }
  // zip_close writes the archive; the handle is gone afterwards either way.
  return zip_close(zip.release()) == 0;
}

UnzipReport UnzipToFolder(const fs::path& folder, const fs::path& archive, std::optional<std::uint64_t> archive_length) {
  UnzipReport report;
  // Zero, or a length beyond the signed 64-bit range, returns a report with opened false; without
  // a limit libzip reads to the end (-1).
  if (archive_length && (*archive_length == 0 || *archive_length > INT64_MAX)) return report;
  zip_error_t error;
  zip_error_init(&error);
  const zip_int64_t length = archive_length ? static_cast<zip_int64_t>(*archive_length) : -1;
  zip_source_t* source = zip_source_file_create(archive.c_str(), 0, length, &error);
  if (!source) {
    zip_error_fini(&error);
    return report;
  }
  ZipHandle zip(zip_open_from_source(source, ZIP_RDONLY, &error));
  zip_error_fini(&error);
  if (!zip) {
    zip_source_free(source);
    return report;
  }
  report.opened = true;
  std::error_code ec;
  fs::create_directories(folder, ec);

  const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    const char* raw_name = zip_get_name(zip.get(), index, 0);
    // A missing name becomes empty, which SafeEntryPath refuses, so name.back() below always has a
    // character.
    const std::string name = raw_name ? raw_name : "";
    std::string reason;
    const std::optional<fs::path> relative = SafeEntryPath(name, &reason);
    if (!relative) {
      report.skipped.push_back({name, reason});
      continue;
    }
    const std::optional<mode_t> mode = UnixMode(zip.get(), index);
    const bool directory = name.back() == '/' || name.back() == '\\' || (mode && S_ISDIR(*mode));
    if (mode && S_ISLNK(*mode)) {
      report.skipped.push_back({name, "it is a link"});
      continue;
    }
    // A type of zero, with only permission bits stored, counts as a regular file.
    if (!directory && mode && (*mode & S_IFMT) != 0 && !S_ISREG(*mode)) {
      report.skipped.push_back({name, "it is not a regular file"});
      continue;
    }
    // A folder entry is made like the parent of a file inside it.
    const fs::path file_part = directory ? *relative / "." : *relative;
    // For "docs/" the path docs/. makes MakeParentFolders create root/docs itself.
    if (!MakeParentFolders(folder, file_part, &reason)) {
      report.skipped.push_back({name, reason});
      continue;
    }
    if (directory) continue;
    std::unique_ptr<zip_file_t, ZipFileCloser> entry(zip_fopen_index(zip.get(), index, 0));
    if (!entry) {
      report.skipped.push_back({name, "it cannot be read (encrypted or an unknown method)"});
      continue;
    }
    // Owner read and write are always added, so a stored 0444 becomes 0644; no permission bits at
    // all gives kDefaultFileMode.
    const mode_t file_mode = mode && (*mode & 0777) != 0 ? ((*mode & 0777) | S_IRUSR | S_IWUSR) : kDefaultFileMode;
    if (!WriteEntry(entry.get(), folder / *relative, file_mode, &reason)) {
      report.skipped.push_back({name, reason});
      continue;
    }
    report.unpacked.push_back(relative->generic_string());
  }
  return report;
}

}  // namespace corvane::updater
