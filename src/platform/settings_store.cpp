#include "platform/settings_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <system_error>

#include "platform/ini_file.h"
#include "platform/paths.h"

namespace corvane::platform {

namespace {

// Holds an exclusive flock() on the lock file beside the store while alive. The
// store itself is replaced by rename on every save, so it cannot carry the lock.
class FileLock {
 public:
  explicit FileLock(const std::filesystem::path& store) {
    std::error_code error;
    std::filesystem::create_directories(store.parent_path(), error);
    std::filesystem::path lock_path = store;
    lock_path += ".lock";
    fd_ = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) return;
    int rc;
    do {
      rc = ::flock(fd_, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    held_ = rc == 0;
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  bool Held() const { return held_; }

 private:
  int fd_ = -1;
  bool held_ = false;
};

// Rereads the file under both locks, applies `change` and saves when it reports
// a change. Saves are atomic renames, so readers need no lock.
bool Update(std::mutex& mutex, const std::filesystem::path& file,
            const std::function<bool(IniFile&)>& change) {
  try {
    std::lock_guard guard(mutex);
    FileLock lock(file);
    if (!lock.Held()) return false;
    IniFile ini(file);
    return change(ini) && ini.Save();
  } catch (...) {
    return false;
  }
}

}  // namespace

SettingsStore::SettingsStore() : SettingsStore(MachineFolder() / "registry.ini") {}

SettingsStore::SettingsStore(std::filesystem::path file) : file_(std::move(file)) {}

std::string SettingsStore::ReadString(std::string_view key, std::string_view name,
                                      std::string_view fallback) const {
  return IniFile(file_).ReadString(key, name, fallback);
}

std::int64_t SettingsStore::ReadInteger(std::string_view key, std::string_view name,
                                        std::int64_t fallback) const {
  return IniFile(file_).ReadInteger(key, name, fallback);
}

bool SettingsStore::WriteString(std::string_view key, std::string_view name, std::string_view value) {
  return Update(write_mutex_, file_, [&](IniFile& ini) { return ini.WriteString(key, name, value); });
}

bool SettingsStore::WriteInteger(std::string_view key, std::string_view name, std::int64_t value) {
  return Update(write_mutex_, file_, [&](IniFile& ini) { return ini.WriteInteger(key, name, value); });
}

bool SettingsStore::DeleteValue(std::string_view key, std::string_view name) {
  bool absent = false;
  const bool saved = Update(write_mutex_, file_, [&](IniFile& ini) {
    if (!ini.HasKey(key, name)) {
      absent = true;
      return false;  // nothing to save
    }
    ini.DeleteKey(key, name);
    return true;
  });
  return saved || absent;
}

bool SettingsStore::KeyExists(std::string_view key) const { return IniFile(file_).HasSection(key); }

bool SettingsStore::ValueExists(std::string_view key, std::string_view name) const {
  return IniFile(file_).HasKey(key, name);
}

}  // namespace corvane::platform
