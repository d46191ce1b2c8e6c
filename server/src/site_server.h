#pragma once
// The community web site: files under <data>/site served over HTTP GET on a
// thread of its own (cpp-httplib). A request names a file only inside that
// folder: ".." parts, and links that lead out of it, get 404 like any missing
// file. What lies there comes from `corvane-server admin publish`.

#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace corvane::server {

// A page the server makes per request (the forum login, the song pages).
struct SiteRequest {
  std::string remote_ip;
  std::map<std::string, std::string> params;  // decoded query values (bytes as sent)
  std::string cookie;                         // the Cookie header
};
struct SitePage {
  int status = 200;
  std::string body;
  std::string content_type = "text/html; charset=gb18030";
  std::string set_cookie;  // empty: none
};
using SitePageHandler = std::function<SitePage(const SiteRequest&)>;

class SiteServer {
 public:
  SiteServer(std::filesystem::path root, std::string host, int port);
  ~SiteServer();
  SiteServer(const SiteServer&) = delete;
  SiteServer& operator=(const SiteServer&) = delete;

  // Serves `path` (exact) with the handler instead of a file; before Start.
  void AddPage(std::string path, SitePageHandler handler);

  // Binds (port 0: any free port) and starts serving. Throws
  // std::runtime_error when the address cannot be bound.
  void Start();
  void Stop();
  int Port() const { return bound_port_; }

  // The file a request path names inside root, or empty when it names none.
  // A folder names its "index.html".
  static std::filesystem::path Resolve(const std::filesystem::path& root,
                                       const std::string& request_path);
  // The type pages, pictures and texts are served with (browsers show them);
  // anything else is a download.
  static std::string ContentType(const std::filesystem::path& file);

 private:
  std::filesystem::path root_;
  std::string host_;
  int port_;
  int bound_port_ = 0;
  std::vector<std::pair<std::string, SitePageHandler>> pages_;
  std::unique_ptr<httplib::Server> http_;
  std::thread thread_;
  std::future<void> listener_finished_;  // ready once the listener thread has returned
};

}  // namespace corvane::server
