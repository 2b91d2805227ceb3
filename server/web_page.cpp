/*
 * Answers the browser's requests from a handful of files read into memory when the server starts.
 * Answer checks the method, then the path, and returns a whole HTTP response or, for the call's
 * path, leave to open the WebSocket. It changes nothing, and every response closes the connection.
 * DefaultWebPageDir finds a folder from which a WebPage can be made.
 */
#include "server/web_page.h"

#include <algorithm>
#include <stdexcept>

#include "base/bounded_read.h"

namespace {

struct PageFile {
  std::string_view path, file, type;
};

// Every name the server answers, and the file behind it in the page's folder.
constexpr PageFile kPageFiles[] = {
    {"/", "index.html", "text/html; charset=utf-8"},
    {"/page.css", "page.css", "text/css; charset=utf-8"},
    {"/page.js", "page.js", "text/javascript; charset=utf-8"},
    {"/xterm.css", "node_modules/@xterm/xterm/css/xterm.css", "text/css; charset=utf-8"},
    {"/xterm.js", "node_modules/@xterm/xterm/lib/xterm.js", "text/javascript; charset=utf-8"},
};
constexpr size_t kLargestPageFile = 4 * kMegabyte;

// The page runs only its own scripts and talks only to its own server; the
// terminal emulator sets its colours in style elements of its own.
constexpr std::string_view kContentPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "connect-src 'self'; img-src 'self'; font-src 'self'; base-uri 'none'; "
    "form-action 'none'; frame-ancestors 'none'";

// The length is the body's even when the body is left out, as an answer to HEAD should have it: a
// 404's "404 Not Found" and its newline give 14 either way.
std::string Response(std::string_view status, std::string_view type, std::string_view body,
                     bool withBody) {
  std::string head = "HTTP/1.1 " + std::string(status) + "\r\nContent-Type: " + std::string(type) +
                     "\r\nContent-Length: " + std::to_string(body.size()) +
                     "\r\nContent-Security-Policy: " + std::string(kContentPolicy) +
                     "\r\nX-Content-Type-Options: nosniff\r\nReferrer-Policy: no-referrer"
                     "\r\nCache-Control: no-cache\r\nConnection: close\r\n\r\n";
  return withBody ? head + std::string(body) : head;
}

WebAnswer Refused(std::string_view status, std::string why, bool withBody = true) {
  std::string body = std::string(status) + "\n";
  return {WebAnswer::kRefused, Response(status, "text/plain; charset=utf-8", body, withBody),
          std::move(why)};
}

bool SameLetters(std::string_view a, std::string_view b) {
  // Only A to Z are folded, whatever the locale; other bytes must be equal as they stand.
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

// One file that cannot be read fails the whole page at the start, so no later request can find it
// missing.
WebPage::WebPage(const std::filesystem::path& dir) {
  for (const PageFile& page : kPageFiles) {
    BoundedRead read = ReadBoundedFile(dir / page.file, kLargestPageFile);
    if (read.outcome != BoundedRead::kRead)
      throw std::runtime_error("cannot read the web page's " + (dir / page.file).string() + ": " +
                               (read.outcome == BoundedRead::kMissing ? "missing" : read.reason));
    files_.push_back({page.path, page.type, std::move(read.bytes)});
  }
}

WebAnswer WebPage::Answer(const WebRequest& request) const {
  const bool head = request.method == "HEAD";
  if (request.method != "GET" && !head)
    return Refused("405 Method Not Allowed", "a " + request.method.substr(0, 16) + " request");
  // The method's name is the browser's own text, so at most 16 characters of it reach the reason
  // above.
  std::string_view path = request.target;
  // "/page.js?v=2" is looked up as "/page.js"; without a question mark find gives npos and the
  // path stays whole.
  path = path.substr(0, path.find('?'));
  if (path == kWebCallPath) {
    if (!request.upgrade)
      return Refused("426 Upgrade Required", "the call asked for without a WebSocket", !head);
    // Browsers let a script open a WebSocket to any host and send the script's origin along, so a
    // page from elsewhere is turned away here.
    if (!SameOrigin(request.origin, request.host, request.tls))
      return Refused("403 Forbidden", "a WebSocket from another origin", !head);
    return {WebAnswer::kCall, {}, {}};
  }
  // The path is only compared with the table's names and never becomes a file name, so
  // "/../page.js" is just a 404.
  auto file =
      std::find_if(files_.begin(), files_.end(), [&](const File& f) { return f.path == path; });
  if (file == files_.end()) return Refused("404 Not Found", "no page at the path asked for", !head);
  return {WebAnswer::kPage, Response("200 OK", file->type, file->bytes, !head), {}};
}

bool SameOrigin(std::string_view origin, std::string_view host, bool tls) {
  for (std::string_view scheme : {tls ? "https://" : "http://", "https://"})
    if (origin.size() > scheme.size() && SameLetters(origin.substr(0, scheme.size()), scheme))
      return !host.empty() && SameLetters(origin.substr(scheme.size()), host);
  return false;
}

// Installed, the page lies beside the door (PREFIX/games/sandreavers and
// PREFIX/share/games/sandreavers/web); a door run from its build tree has
// the one the build made.
std::filesystem::path DefaultWebPageDir() {
  std::error_code error;
  const std::filesystem::path door = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    // Two steps up from the program: /usr/games/sandreavers gives /usr, then
    // /usr/share/games/sandreavers/web. Only index.html is looked for; WebPage finds out whether
    // the rest is there.
    const std::filesystem::path installed =
        door.parent_path().parent_path() / "share/games/sandreavers/web";
    if (std::filesystem::is_regular_file(installed / "index.html", error)) return installed;
  }
  // A path fixed when the door was built, also used when the link cannot be read.
  return SANDREAVERS_WEB_DIR;
}
