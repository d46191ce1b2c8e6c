/*
 * Wraps one reusable libcurl easy handle for TFileFtp's calls. Each public call checks its remote
 * names, fills a Request and hands it to Perform, which resets the handle, applies the account,
 * TLS and time-out settings plus the request's own options, and runs one transfer; OnProgress
 * reads the same Request to report progress and to stop. Commands without a transfer (login,
 * rename, delete, make folder) go as quote commands on a body-less request to the root. The handle
 * is made on the first Perform and kept until Disconnect, and last_error_ keeps libcurl's text for
 * the latest failure.
 */
#include "upload/file_ftp.h"

#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "upload/upload_rules.h"

namespace corvane::upload {
namespace {

// Runs curl_global_init once, through the function-local static in the TFileFtp constructor,
// before any handle is made.
struct CurlGlobal {
  CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

// Keeps the commands in order; the returned Slist frees the list, so it must stay alive until the
// Perform using it returns, as it does in each caller.
Slist MakeSlist(const std::vector<std::string>& lines) {
  curl_slist* list = nullptr;
  for (const std::string& line : lines) list = curl_slist_append(list, line.c_str());
  return Slist(list);
}

// Percent-encodes a name for the address, e.g. "my song.mp3" becomes "my%20song.mp3"; a null
// result from libcurl yields an empty string.
std::string Escaped(CURL* curl, const std::string& text) {
  char* escaped = curl_easy_escape(curl, text.data(), static_cast<int>(text.size()));
  std::string out = escaped ? escaped : "";
  curl_free(escaped);
  return out;
}

// Only plain folder names under the login folder (the account number).
bool SafeFolder(const std::string& folder) { return IsSafeRemoteName(folder); }

// The commands sent on their own (rename, delete, make folder) name their
// files from the root: libcurl sends them before it changes folder.
std::string Path(const std::string& folder, const std::string& name) { return "/" + folder + "/" + name; }

// Claims every byte as handled so that dropping the data does not make libcurl fail the transfer.
size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

size_t AppendText(char* data, size_t size, size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

// Returning 0 after a failed write makes libcurl abort with a write error, so Get sees a failure.
size_t WriteFile(char* data, size_t size, size_t count, void* target) {
  auto* out = static_cast<std::ofstream*>(target);
  out->write(data, static_cast<std::streamsize>(size * count));
  return *out ? size * count : 0;
}

// Returns the bytes actually read; 0 at end of file tells libcurl the upload is complete.
size_t ReadFile(char* data, size_t size, size_t count, void* source) {
  auto* in = static_cast<std::ifstream*>(source);
  in->read(data, static_cast<std::streamsize>(size * count));
  return static_cast<size_t>(in->gcount());
}

}  // namespace

// Lives on the caller's stack for one Perform; began and last are changed by OnProgress between
// its calls, began guarding the single begin report and last suppressing repeated work reports for
// the same count.
struct TFileFtp::Request {
  std::string url;
  bool no_body = false;
  bool list_names = false;
  std::string* text = nullptr;              // listing target
  std::ofstream* out = nullptr;             // download target
  std::ifstream* in = nullptr;              // upload source
  // -1 means unknown; Put sets the file size so libcurl knows the upload total.
  std::int64_t upload_size = -1;
  curl_slist* quote = nullptr;              // before the transfer
  curl_slist* post_quote = nullptr;         // after it
  bool create_folders = false;
  const FtpProgress* progress = nullptr;
  bool began = false;
  std::int64_t last = -1;
};

namespace {

// A non-zero return aborts the transfer, which Perform then reports as a failure. An upload reads
// the up counters, anything else the down ones. Example: a call with total 0 and now 0 reports
// nothing; the first call with now 4096 calls begin(0) and work(4096); a later call still at 4096
// calls nothing.
int OnProgress(void* client, curl_off_t down_total, curl_off_t down_now, curl_off_t up_total, curl_off_t up_now) {
  auto* request = static_cast<TFileFtp::Request*>(client);
  const FtpProgress& progress = *request->progress;
  if (progress.stop && progress.stop->load()) return 1;
  const bool upload = request->in != nullptr;
  const std::int64_t total = upload ? up_total : down_total;
  const std::int64_t now = upload ? up_now : down_now;
  if (!request->began && (total > 0 || now > 0)) {
    request->began = true;
    if (progress.begin) progress.begin(total);
  }
  if (request->began && now != request->last) {
    request->last = now;
    if (progress.work) progress.work(now);
  }
  return 0;
}

}  // namespace

TFileFtp::TFileFtp(FtpAccount account) : account_(std::move(account)) {
  static CurlGlobal global;
}

TFileFtp::~TFileFtp() { Disconnect(); }

void TFileFtp::Disconnect() {
  if (curl_) curl_easy_cleanup(static_cast<CURL*>(curl_));
  curl_ = nullptr;
}

std::string TFileFtp::Address(const std::string& folder, const std::string& name) const {
  auto* curl = static_cast<CURL*>(curl_);
  // "%2F": the folder is taken from the server's root, whatever folder the
  // login lands in.
  std::string url = "ftp://" + account_.host + ":" + std::to_string(account_.port) + "/%2F";
  if (!folder.empty()) url += Escaped(curl, folder) + "/";
  return url + Escaped(curl, name);
}

bool TFileFtp::Perform(Request& request) {
  if (!curl_) curl_ = curl_easy_init();
  auto* curl = static_cast<CURL*>(curl_);
  if (!curl) {
    last_error_ = "libcurl could not start";
    return false;
  }
  // The reset drops the previous request's options (upload mode, quote lists, callback data
  // pointing at an ended Request) while the handle keeps its connection for reuse.
  curl_easy_reset(curl);
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  // Only the ftp scheme is allowed for this handle, whatever the address says.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "ftp");
  curl_easy_setopt(curl, CURLOPT_USERNAME, account_.user.c_str());
  curl_easy_setopt(curl, CURLOPT_PASSWORD, account_.password.c_str());
  // TRY uses TLS when the server offers it and goes on in plain text otherwise.
  curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
  if (const char* ca = std::getenv("CORVANE_FTP_CA"); ca && *ca) curl_easy_setopt(curl, CURLOPT_CAINFO, ca);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(kConnectTimeoutMs));
  // libcurl takes this in whole seconds: 10000 ms becomes 10.
  curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, static_cast<long>(kReadTimeoutMs / 1000));
  // The read time-out: a transfer that moves nothing for that long ends.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(kReadTimeoutMs / 1000));
  // Keeps libcurl from using signals for its time-outs, as these calls run on worker threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_NOBODY, request.no_body ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_DIRLISTONLY, request.list_names ? 1L : 0L);
  if (request.create_folders)
    curl_easy_setopt(curl, CURLOPT_FTP_CREATE_MISSING_DIRS, static_cast<long>(CURLFTP_CREATE_DIR_RETRY));
  if (request.quote) curl_easy_setopt(curl, CURLOPT_QUOTE, request.quote);
  if (request.post_quote) curl_easy_setopt(curl, CURLOPT_POSTQUOTE, request.post_quote);
  // Nothing reaches stdout: a size query's header lines are dropped.
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, Discard);
  // The default first, since libcurl's own default writes the body to stdout; a listing or
  // download replaces it below.
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);
  if (request.text) {
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendText);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, request.text);
  } else if (request.out) {
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteFile);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, request.out);
  }
  if (request.in) {
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, ReadFile);
    curl_easy_setopt(curl, CURLOPT_READDATA, request.in);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(request.upload_size));
  }
  if (request.progress) {
    // libcurl calls OnProgress only with NOPROGRESS switched off.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &request);
  }
  const CURLcode code = curl_easy_perform(curl);
  if (code != CURLE_OK) {
    last_error_ = curl_easy_strerror(code);
    return false;
  }
  last_error_.clear();
  return true;
}

// libcurl logs in and changes folder without moving any data, so success means the server is
// reachable and the login accepted.
bool TFileFtp::Connect() {
  Request request;
  request.url = Address("", "");
  request.no_body = true;
  return Perform(request);
}

// The commands run before the empty transfer; a command the server refuses fails the whole call.
bool TFileFtp::Commands(const std::vector<std::string>& commands) {
  const Slist quote = MakeSlist(commands);
  Request request;
  request.url = Address("", "");
  request.no_body = true;
  request.quote = quote.get();
  return Perform(request);
}

std::optional<std::vector<FtpEntry>> TFileFtp::List(const std::string& folder) {
  if (!SafeFolder(folder)) return std::nullopt;
  std::string names;
  Request request;
  request.url = Address(folder, "");
  request.list_names = true;
  request.text = &names;
  if (!Perform(request)) return std::nullopt;
  std::vector<FtpEntry> entries;
  std::size_t start = 0;
  // Splits the name-only listing on '\n' and drops a trailing '\r', e.g. "a.mp3\r\nb.mp3\r\n"
  // gives "a.mp3" and "b.mp3".
  while (start < names.size()) {
    std::size_t end = names.find('\n', start);
    if (end == std::string::npos) end = names.size();
    std::string name = names.substr(start, end - start);
    start = end + 1;
    if (!name.empty() && name.back() == '\r') name.pop_back();
    // Some servers list "folder/name"; the name is what follows.
    if (const std::size_t slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
    // Empty lines, names such as "." and "..", and names failing IsSafeRemoteName are left out
    // before any size query.
    if (name.empty() || name.front() == '.' || !IsSafeRemoteName(name)) continue;
    // Each remaining name costs one more body-less request on the same handle; the length libcurl
    // learned is read back afterwards, and -1 (unknown) leaves the name out.
    Request size;
    size.url = Address(folder, name);
    size.no_body = true;
    if (!Perform(size)) continue;  // a folder has no size
    curl_off_t length = -1;
    curl_easy_getinfo(static_cast<CURL*>(curl_), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (length >= 0) entries.push_back({std::move(name), static_cast<std::int64_t>(length)});
  }
  return entries;
}

bool TFileFtp::MakeDir(const std::string& folder) {
  // MKD names the folder from the root, like Path does for the other commands sent on their own.
  return SafeFolder(folder) && Commands({"MKD /" + folder});
}

bool TFileFtp::Put(const std::filesystem::path& local, const std::string& folder, const std::string& name,
                   const FtpProgress& progress) {
  if (!SafeFolder(folder) || !IsSafeRemoteName(name)) return false;
  std::error_code ec;
  // The size is taken first; a size error or a stream that cannot open both fail before anything
  // is sent.
  const auto size = std::filesystem::file_size(local, ec);
  std::ifstream in(local, std::ios::binary);
  if (ec || !in) {
    last_error_ = "the file cannot be read";
    return false;
  }
  // Example: "a.mp3" in "10000" is stored as "a.mp3.tmp", and after the transfer "RNFR
  // /10000/a.mp3.tmp" and "RNTO /10000/a.mp3" give it its name.
  const std::string part = name + kPartSuffix;
  const Slist rename = MakeSlist({"RNFR " + Path(folder, part), "RNTO " + Path(folder, name)});
  Request request;
  request.url = Address(folder, part);
  request.in = &in;
  request.upload_size = static_cast<std::int64_t>(size);
  request.post_quote = rename.get();
  // Missing folders on the path are made, and a change of folder is tried again when the MKD
  // fails.
  request.create_folders = true;
  request.progress = &progress;
  return Perform(request);
}

bool TFileFtp::Get(const std::string& folder, const std::string& name, const std::filesystem::path& local,
                   const FtpProgress& progress) {
  if (!SafeFolder(folder) || !IsSafeRemoteName(name)) return false;
  // Example: "song.mp3" is written as "song.mp3.part", truncated so a leftover from an earlier run
  // is overwritten.
  std::filesystem::path part = local;
  part += ".part";
  bool done = false;
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    if (!out) {
      last_error_ = "the file cannot be written";
      return false;
    }
    Request request;
    request.url = Address(folder, name);
    request.out = &out;
    request.progress = &progress;
    done = Perform(request);
    // Closed inside the block before the rename; a failure while flushing on close also counts as
    // a failed download.
    out.close();
    done = done && !out.fail();
  }
  std::error_code ec;
  // Only a complete file replaces local; after a failed transfer or rename the part file is
  // removed and local is left as it was.
  if (done) std::filesystem::rename(part, local, ec);
  if (!done || ec) {
    std::filesystem::remove(part, ec);
    return false;
  }
  return true;
}

bool TFileFtp::Rename(const std::string& folder, const std::string& from, const std::string& to) {
  if (!SafeFolder(folder) || !IsSafeRemoteName(from) || !IsSafeRemoteName(to)) return false;
  // The two commands are sent in this order, RNFR naming the old file and RNTO the new one, both
  // from the root.
  return Commands({"RNFR " + Path(folder, from), "RNTO " + Path(folder, to)});
}

bool TFileFtp::Delete(const std::string& folder, const std::string& name) {
  if (!SafeFolder(folder) || !IsSafeRemoteName(name)) return false;
  // DELE names the file from the root, as the other commands sent on their own do.
  return Commands({"DELE " + Path(folder, name)});
}

}  // namespace corvane::upload
