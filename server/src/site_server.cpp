/*
 * Serves the community site over HTTP with cpp-httplib. Pages added with AddPage become exact-path
 * GET routes and are registered before the catch-all file route. Every other path goes through
 * Resolve, which confines it to the canonical root, and the file is streamed in chunks. Start
 * binds on the calling thread, so a bind failure throws to the caller, and only then runs the
 * listener on a thread of its own. Stop, which the destructor also calls, stops and joins that
 * thread.
 */
#include "site_server.h"

#include <httplib.h>

#include <cctype>
#include <chrono>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace corvane::server {
namespace {

constexpr std::size_t kChunkBytes = 64 * 1024;

// True only when file lies strictly below root: each part of root must equal the same part of
// file, and file must have at least one part more. For root /s, the file /s/a.txt passes; /s
// itself fails, and so does /sx/a.txt, because parts are compared whole.
bool Inside(const std::filesystem::path& root, const std::filesystem::path& file) {
  auto r = root.begin();
  auto f = file.begin();
  for (; r != root.end(); ++r, ++f)
    if (f == file.end() || *r != *f) return false;
  return f != file.end();
}

}  // namespace

SiteServer::SiteServer(std::filesystem::path root, std::string host, int port)
    : root_(std::move(root)), host_(std::move(host)), port_(port) {}

SiteServer::~SiteServer() { Stop(); }

std::filesystem::path SiteServer::Resolve(const std::filesystem::path& root,
                                          const std::string& request_path) {
  // A path must start with '/'. One that holds a NUL or a backslash is refused at once, so a
  // backslash is never treated as a separator.
  if (request_path.empty() || request_path.front() != '/' ||
      request_path.find('\0') != std::string::npos || request_path.find('\\') != std::string::npos)
    return {};
  const std::filesystem::path relative = std::filesystem::path(request_path).relative_path();
  for (const auto& part : relative)
    if (part == "..") return {};
  std::error_code ec;
  const std::filesystem::path real_root = std::filesystem::canonical(root, ec);
  if (ec) return {};
  // canonical follows links and needs the target to exist. A missing file therefore sets ec, and a
  // link that leads out of root fails the Inside check below.
  std::filesystem::path real_file = std::filesystem::canonical(root / relative, ec);
  // A folder stands for its "index.html" (a user's personal page, for one).
  if (!ec && std::filesystem::is_directory(real_file, ec))
    real_file = std::filesystem::canonical(real_file / "index.html", ec);
  if (ec || !Inside(real_root, real_file) || !std::filesystem::is_regular_file(real_file, ec))
    return {};
  return real_file;
}

void SiteServer::AddPage(std::string path, SitePageHandler handler) {
  pages_.emplace_back(std::move(path), std::move(handler));
}

std::string SiteServer::ContentType(const std::filesystem::path& file) {
  std::string extension = file.extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The site's pages keep their ".asp" and ".jsp" names.
  if (extension == ".html" || extension == ".htm" || extension == ".asp" || extension == ".jsp") return "text/html";
  if (extension == ".txt" || extension == ".ini") return "text/plain";
  if (extension == ".css") return "text/css";
  if (extension == ".png") return "image/png";
  if (extension == ".jpg" || extension == ".jpeg") return "image/jpeg";
  if (extension == ".gif") return "image/gif";
  return "application/octet-stream";
}

void SiteServer::Start() {
  http_ = std::make_unique<httplib::Server>();
  for (const auto& [path, handler] : pages_) {
    std::string pattern;
    for (char c : path) {
      // httplib takes the path as a regular expression, so every character other than a letter,
      // digit, '/' or '_' is escaped. "/a.asp" becomes "/a\.asp", which matches only that exact
      // path.
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '/' && c != '_') pattern += '\\';
      pattern += c;
    }
    // A copy of the handler by its own name: clang before 16 cannot capture a structured binding.
    http_->Get(pattern, [page_handler = handler](const httplib::Request& request, httplib::Response& response) {
      SiteRequest site;
      site.remote_ip = request.remote_addr;
      for (const auto& [key, value] : request.params) site.params.emplace(key, value);
      site.cookie = request.get_header_value("Cookie");
      const SitePage page = page_handler(site);
      response.status = page.status;
      if (!page.set_cookie.empty()) response.set_header("Set-Cookie", page.set_cookie);
      response.set_content(page.body, page.content_type);
    });
  }
  http_->Get(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
    const std::filesystem::path file = Resolve(root_, request.path);
    std::error_code ec;
    // The size is 0 when nothing resolved. A failing file_size sets ec, and the check below
    // answers 404 for that case as well.
    const auto size = file.empty() ? 0 : std::filesystem::file_size(file, ec);
    auto in = std::make_shared<std::ifstream>(file, std::ios::binary);
    if (file.empty() || ec || !*in) {
      response.status = 404;
      response.set_content("not found\n", "text/plain");
      return;
    }
    response.set_content_provider(
        static_cast<std::size_t>(size), ContentType(file),
        [in](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          // Each call reads at most kChunkBytes, seeking to the offset httplib asks for, and
          // httplib calls again until size bytes are sent. Returning false when nothing was read
          // ends the response early.
          std::string chunk(std::min(length, kChunkBytes), '\0');
          in->seekg(static_cast<std::streamoff>(offset));
          in->read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
          const auto got = static_cast<std::size_t>(in->gcount());
          if (got == 0) return false;
          return sink.write(chunk.data(), got);
        });
  });
  if (port_ == 0) {
    // Port 0 lets httplib choose a free port, and bound_port_ records which one it chose. A fixed
    // port stores -1 on failure, so both failures give a value of 0 or less.
    bound_port_ = http_->bind_to_any_port(host_);
  } else {
    bound_port_ = http_->bind_to_port(host_, port_) ? port_ : -1;
  }
  if (bound_port_ <= 0)
    throw std::runtime_error("cannot bind HTTP " + host_ + ":" + std::to_string(port_));
  std::promise<void> finished;
  listener_finished_ = finished.get_future();
  thread_ = std::thread([this, finished = std::move(finished)]() mutable {
    http_->listen_after_bind();
    finished.set_value();
  });
}

void SiteServer::Stop() {
  if (!http_) return;
  // The listener ignores a stop that arrives before it is running, so a stop
  // right after Start() would be lost and the join would wait for ever: repeat
  // it until the listener has ended.
  constexpr auto kRetry = std::chrono::milliseconds(5);
  while (listener_finished_.wait_for(kRetry) != std::future_status::ready) http_->stop();
  thread_.join();
  // Resetting http_ makes any later Stop, including the destructor's, return at once.
  http_.reset();
}

}  // namespace corvane::server
