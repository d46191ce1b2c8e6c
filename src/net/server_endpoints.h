#pragma once
// The two server endpoints the client talks to. The main server comes from the
// option "CVServer1": a host, or "host:port" so that several servers can share
// one machine (the message endpoint is then port + 1); without a port they are
// 6600 and 6601. The message server's host is the main host until the login
// reply names another one.
//
// Thread-safe: set at start-up and login, read by the request operations and
// by the dispatcher's workers.

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace corvane::net {

struct Endpoint {
  std::string host;  // dotted IPv4 text or a host name
  int port = 0;
};

class ServerEndpoints {
 public:
  static constexpr int kMainPort = 6600;
  static constexpr int kMessagePort = 6601;

  explicit ServerEndpoints(std::string_view server_option);

  // Takes a new "CVServer1" value; the message host follows the main host again.
  void SetServerOption(std::string_view server_option);
  // The message host from the login reply; an empty host keeps the current one.
  void SetMessageHost(std::string_view host);

  Endpoint Main() const;
  Endpoint Message() const;

  // True when ip:port is the main or the message endpoint. Host names are
  // resolved (IPv4) on the first check after they change, on the calling
  // thread, so this may block once on a name lookup: workers call it, never
  // the UI thread.
  bool IsServerAddress(std::string_view ip, int port);

 private:
  struct Resolved {
    std::string host;  // the host the address belongs to
    std::string ip;    // its dotted IPv4 address
  };
  // The dotted address of host through cache; empty when it cannot be resolved.
  std::string AddressOf(const std::string& host, Resolved& cache);

  mutable std::mutex lock_;
  Endpoint main_;
  Endpoint message_;
  Resolved main_ip_;
  Resolved message_ip_;
};

}  // namespace corvane::net
