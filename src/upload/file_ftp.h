#pragma once
// TFileFtp: the FTP client of the cover-song space, on libcurl. One object
// keeps one control connection for the calls made through it (connected on
// the first call, closed by Disconnect or the destructor). Every call blocks,
// so it belongs on a worker thread, never the UI thread.
//
// TLS is used whenever the server offers it (AUTH TLS, both channels), with
// the server's certificate verified (the CA file is the setting
// $CORVANE_FTP_CA, else the system's store). The password goes to libcurl
// only; it is never put into an address, an error text or a log.
// Remote names must pass IsSafeRemoteName: a name that could end an FTP
// command line or leave the folder is refused before anything is sent.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvane::upload {

struct FtpAccount {
  std::string host;
  int port = 21;
  std::string user = "upmusic";
  std::string password;
};

struct FtpEntry {
  std::string name;
  std::int64_t size = 0;
};

// Progress reported on the calling thread: `begin` once with the size to move
// (when known), `work` with the bytes moved so far. Setting *stop ends the
// transfer as a failure.
struct FtpProgress {
  std::function<void(std::int64_t total)> begin;
  std::function<void(std::int64_t done)> work;
  const std::atomic<bool>* stop = nullptr;
};

class TFileFtp {
 public:
  static constexpr int kConnectTimeoutMs = 10000;
  static constexpr int kReadTimeoutMs = 10000;
  static constexpr const char* kPartSuffix = ".tmp";

  explicit TFileFtp(FtpAccount account);
  ~TFileFtp();
  TFileFtp(const TFileFtp&) = delete;
  TFileFtp& operator=(const TFileFtp&) = delete;

  // Logs in; false when the server cannot be reached or refuses the login.
  bool Connect();
  void Disconnect();

  // The files of `folder` (a folder under the server's root, "/10000"):
  // each entry whose size the server tells (folders tell none), names starting
  // with "." left out. nullopt when the folder cannot be listed.
  std::optional<std::vector<FtpEntry>> List(const std::string& folder);
  bool MakeDir(const std::string& folder);
  // Stores `local` as name + ".tmp" in `folder` (created when missing) and
  // renames it to `name` only after the whole file arrived.
  bool Put(const std::filesystem::path& local, const std::string& folder, const std::string& name,
           const FtpProgress& progress = {});
  // Fetches the file into `local` through a part file beside it, which
  // replaces `local` only when complete.
  bool Get(const std::string& folder, const std::string& name, const std::filesystem::path& local,
           const FtpProgress& progress = {});
  bool Rename(const std::string& folder, const std::string& from, const std::string& to);
  bool Delete(const std::string& folder, const std::string& name);

  // libcurl's words for the last failure (never holds the password).
  const std::string& LastError() const { return last_error_; }

  struct Request;  // one libcurl call's settings (file_ftp.cpp)

 private:
  bool Perform(Request& request);
  std::string Address(const std::string& folder, const std::string& name) const;
  bool Commands(const std::vector<std::string>& commands);

  FtpAccount account_;
  void* curl_ = nullptr;  // CURL*
  std::string last_error_;
};

}  // namespace corvane::upload
