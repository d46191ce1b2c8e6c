#include "net/server_endpoints.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <charconv>

namespace corvane::net {
namespace {

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

// A port the main endpoint may use: the message endpoint needs port + 1 too.
int MainPortOf(std::string_view text) {
  int port = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (error != std::errc() || end != text.data() + text.size()) return 0;
  return port >= 1 && port <= 65534 ? port : 0;
}

// The dotted IPv4 address of host (host itself when it is dotted already);
// empty when it cannot be resolved.
std::string DottedAddress(const std::string& host) {
  in_addr parsed{};
  if (host.empty()) return {};
  if (inet_pton(AF_INET, host.c_str(), &parsed) == 1) return host;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return {};
  char text[INET_ADDRSTRLEN] = {};
  const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  const bool ok = inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) != nullptr;
  freeaddrinfo(found);
  return ok ? std::string(text) : std::string();
}

}  // namespace

ServerEndpoints::ServerEndpoints(std::string_view server_option) { SetServerOption(server_option); }

void ServerEndpoints::SetServerOption(std::string_view server_option) {
  const std::string_view option = Trimmed(server_option);
  std::string_view host = option;
  int port = 0;
  if (const auto colon = option.rfind(':'); colon != std::string_view::npos) {
    host = Trimmed(option.substr(0, colon));
    port = MainPortOf(Trimmed(option.substr(colon + 1)));
  }
  std::lock_guard guard(lock_);
  main_ = {std::string(host), port != 0 ? port : kMainPort};
  message_ = {std::string(host), port != 0 ? port + 1 : kMessagePort};
}

void ServerEndpoints::SetMessageHost(std::string_view host) {
  host = Trimmed(host);
  if (host.empty()) return;
  std::lock_guard guard(lock_);
  message_.host = std::string(host);
}

Endpoint ServerEndpoints::Main() const {
  std::lock_guard guard(lock_);
  return main_;
}

Endpoint ServerEndpoints::Message() const {
  std::lock_guard guard(lock_);
  return message_;
}

bool ServerEndpoints::IsServerAddress(std::string_view ip, int port) {
  if (ip.empty()) return false;
  Endpoint main;
  Endpoint message;
  {
    std::lock_guard guard(lock_);
    main = main_;
    message = message_;
  }
  return (port == main.port && ip == AddressOf(main.host, main_ip_)) ||
         (port == message.port && ip == AddressOf(message.host, message_ip_));
}

std::string ServerEndpoints::AddressOf(const std::string& host, Resolved& cache) {
  {
    std::lock_guard guard(lock_);
    if (cache.host == host && !cache.ip.empty()) return cache.ip;
  }
  // Resolved without the lock: a slow lookup must not hold up the request
  // operations reading the endpoints. A failed lookup is not remembered, so
  // the next check tries again; meanwhile the host matches no sender.
  std::string ip = DottedAddress(host);
  if (ip.empty()) return {};
  std::lock_guard guard(lock_);
  cache = {host, ip};
  return ip;
}

}  // namespace corvane::net
