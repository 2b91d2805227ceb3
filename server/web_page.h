#pragma once
// The browser's way in over HTTP: the one page (its HTML, CSS, script and
// the terminal emulator), read once when the server starts, and the answer
// to each request. Only the page's own files are served, by a table of
// names: no listing, no path reaches the disk. The call's WebSocket is
// taken only from the page's own origin (the Origin a browser sends must
// name the Host it asked), so another site's page cannot play a caller's
// account in the caller's browser.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// Where the call's WebSocket is asked for.
inline constexpr std::string_view kWebCallPath = "/call";
// The most a request's head may hold; a browser's is well under 2 KB.
inline constexpr size_t kWebRequestLimit = 8 * 1024;

// A request as the answer needs it (the header fields as sent).
struct WebRequest {
  std::string method, target, host, origin;
  bool upgrade = false;  // it asks for a WebSocket
  bool tls = false;      // it came to a listener that speaks TLS itself
};

struct WebAnswer {
  enum Kind { kPage, kCall, kRefused } kind;
  std::string response;  // kPage and kRefused: the whole response
  std::string why;       // kRefused: for the log
};

class WebPage {
 public:
  // Reads the page's files from `dir`; throws naming the one that cannot be.
  explicit WebPage(const std::filesystem::path& dir);
  WebAnswer Answer(const WebRequest& request) const;

 private:
  struct File {
    std::string_view path, type;
    std::string bytes;
  };
  std::vector<File> files_;
};

// Whether `origin` ("http://host:port") names the same host and port as
// the request's Host field, in any letter case. A listener of plain HTTP
// takes http or https (a reverse proxy in front speaks TLS to the
// browser); one that speaks TLS itself serves only https pages.
bool SameOrigin(std::string_view origin, std::string_view host, bool tls = false);
// The page's folder as the build or the package installs it.
std::filesystem::path DefaultWebPageDir();
