#pragma once
// Personal-site names ("ppp" addresses): "http://ppp.<name>.com/...",
// "ppp.<name>.com/..." and "ppp://<name>/...". The browser asks the client to
// resolve a name (the client asks the server) and keeps the answers for as
// long as the window lives. `TPPWebAdm` is that cache; its operations may be
// called from any thread, and the question to the client is asked outside
// its lock.

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::browser {

// The text begins with "http://ppp.", "ppp." or "ppp://" (any case).
bool IsPppAddress(std::string_view text);
// "http://" in front when missing, one trailing "/" off; "ppp://name/x"
// becomes "http://ppp.name.com/x".
std::string NormalisePppAddress(std::string_view address);

// A normalised ppp address split at ".com/": the host part (up to and with
// ".com"), the path (from "/"), and the name (between "http://ppp." and the
// next ".").
struct PppParts {
  std::string host;
  std::string path;
  std::string name;
};
PppParts SplitPppAddress(std::string_view normalised);

enum class PppOutcome { kOpen, kOffline, kBusy, kUnregistered };
struct PppResult {
  PppOutcome outcome = PppOutcome::kUnregistered;
  std::string address;  // kOpen: where to go
};
// The client's answer for a name: an address, "-" or "已下线" (offline), "@"
// (network busy) or empty (not registered).
using PppAsk = std::function<std::string(const std::string& name)>;

// Where the community site keeps a name's personal page: site + "/ppp/" + name.
std::string PersonalPageAddress(std::string_view site, std::string_view name);

// The messages and captions the browser shows for the answers.
std::string PppFailureText(PppOutcome outcome, std::string_view address);
std::string PppFailureCaption(PppOutcome outcome);

class TPPWebAdm {
 public:
  // What a ppp address needs: the cached answer, or a question for the client.
  struct Lookup {
    bool cached = false;
    PppResult result;  // when cached
    PppParts parts;    // otherwise: ask for parts.name
  };
  // Normalises ("%20" a blank; a " -u" marker is removed and drops the cached
  // entry first) and looks the host part up.
  Lookup Find(std::string_view address);
  // The client's answer for `parts`: cached when it is an address.
  PppResult Answer(const PppParts& parts, std::string answer);
  // Find, then ask when needed, then Answer.
  PppResult Resolve(std::string_view address, const PppAsk& ask);

  // The address as the address box shows it: the ppp form when a cached
  // answer begins it; "about:blank" and "file://" addresses unchanged.
  std::string DisplayAddress(std::string_view address) const;
  // Drops the entry of the address's host part.
  void Forget(std::string_view address);
  void Clear();
  std::size_t Size() const;

 private:
  struct TAPPWeb {
    std::string ppp_address;
    std::string resolved;
    std::uint64_t last_use = 0;
  };
  void ForgetLocked(const std::string& host);

  mutable std::mutex lock_;
  std::vector<TAPPWeb> entries_;
  std::uint64_t uses_ = 0;  // a use counter stands in for the tick count
};

}  // namespace corvane::browser
