// The web page's answers to requests: only the page's own files, the call
// only as a WebSocket from the page's own origin, every answer with its
// content policy.
#include "server/web_page.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/scratch_directory.h"

namespace {

// A scratch page directory in which each file's body is its own path in angle brackets, so a
// response shows which file was served: a request for /xterm.js must bring back
// "<node_modules/@xterm/xterm/lib/xterm.js>".
struct PageDirectory {
  PageDirectory() {
    for (const char* file :
         {"index.html", "page.css", "page.js", "node_modules/@xterm/xterm/css/xterm.css",
          "node_modules/@xterm/xterm/lib/xterm.js"}) {
      // An ofstream creates no directories and fails without a word, so the parents have to exist
      // before the file is written.
      std::filesystem::create_directories((dir.path / file).parent_path());
      std::ofstream(dir.path / file) << "<" << file << ">";
    }
  }
  ScratchDirectory dir{"web-page"};
};

WebRequest Get(std::string target, std::string origin = "", bool upgrade = false,
               bool tls = false) {
  return {"GET", std::move(target), "127.0.0.1:8023", std::move(origin), upgrade, tls};
}

TEST(WebPage, ServesOnlyThePagesOwnFilesWithItsContentPolicy) {
  PageDirectory files;
  // This directory and package.json exist on the disk, so their 404s below show that being there
  // is not enough: a target has to be one the page itself hands out.
  std::filesystem::create_directories(files.dir.path / "node_modules/secret");
  std::ofstream(files.dir.path / "package.json") << "{}";
  WebPage page(files.dir.path);
  struct Case {
    std::string target;
    std::string status;  // the response's first line
    std::string body;    // "" when none is served
  } cases[] = {
      {"/", "HTTP/1.1 200 OK", "<index.html>"},
      {"/?from=bbs", "HTTP/1.1 200 OK", "<index.html>"},
      {"/xterm.js", "HTTP/1.1 200 OK", "<node_modules/@xterm/xterm/lib/xterm.js>"},
      {"/page.css", "HTTP/1.1 200 OK", "<page.css>"},
      {"/index.html", "HTTP/1.1 404 Not Found", ""},
      {"/package.json", "HTTP/1.1 404 Not Found", ""},
      {"/node_modules/", "HTTP/1.1 404 Not Found", ""},
      {"/../index.html", "HTTP/1.1 404 Not Found", ""},
      {"/%2e%2e/etc/passwd", "HTTP/1.1 404 Not Found", ""},
      {"//page.css", "HTTP/1.1 404 Not Found", ""},
      {"http://elsewhere/page.css", "HTTP/1.1 404 Not Found", ""},
  };
  for (const Case& c : cases) {
    WebAnswer answer = page.Answer(Get(c.target));
    EXPECT_EQ(answer.response.substr(0, c.status.size()), c.status) << c.target;
    // Checked for refusals as well as pages. The leading line end makes sure the policy starts a
    // header line of its own.
    EXPECT_NE(answer.response.find("\r\nContent-Security-Policy: default-src 'none'; "
                                   "script-src 'self';"),
              std::string::npos)
        << c.target;
    if (!c.body.empty()) {
      EXPECT_EQ(answer.kind, WebAnswer::kPage) << c.target;
      // The blank line ends the headers, so this match also shows that nothing stands before or
      // after the file's bytes in the body.
      EXPECT_TRUE(answer.response.ends_with("\r\n\r\n" + c.body)) << c.target;
    } else {
      EXPECT_EQ(answer.kind, WebAnswer::kRefused) << c.target;
    }
  }
  WebAnswer head = page.Answer({"HEAD", "/", "h", "", false});
  EXPECT_TRUE(head.response.ends_with("\r\n\r\n")) << "a HEAD has no body";
  EXPECT_EQ(page.Answer({"POST", "/", "h", "", false}).kind, WebAnswer::kRefused);
}

TEST(WebPage, TakesTheCallOnlyAsAWebSocketFromItsOwnOrigin) {
  PageDirectory files;
  WebPage page(files.dir.path);
  // An origin has to match in scheme, host and port. The scheme's letter case does not count, and
  // https passes on a plain listener, but http is refused once the listener itself speaks TLS. The
  // origin ending in 8023.evil.example begins with the page's own, so comparing only a prefix
  // would let it through.
  struct Case {
    std::string origin;
    bool upgrade;
    WebAnswer::Kind kind;
    bool tls = false;  // the listener speaks TLS itself
  } cases[] = {
      {"http://127.0.0.1:8023", true, WebAnswer::kCall},
      {"HTTPS://127.0.0.1:8023", true, WebAnswer::kCall},  // a TLS proxy in front
      {"http://127.0.0.1:8023", false, WebAnswer::kRefused},
      {"", true, WebAnswer::kRefused},
      {"null", true, WebAnswer::kRefused},
      {"http://evil.example", true, WebAnswer::kRefused},
      {"http://127.0.0.1:8024", true, WebAnswer::kRefused},
      {"http://127.0.0.1", true, WebAnswer::kRefused},
      {"http://127.0.0.1:8023.evil.example", true, WebAnswer::kRefused},
      {"ws://127.0.0.1:8023", true, WebAnswer::kRefused},
      {"https://127.0.0.1:8023", true, WebAnswer::kCall, true},
      {"HTTPS://127.0.0.1:8023", true, WebAnswer::kCall, true},
      {"http://127.0.0.1:8023", true, WebAnswer::kRefused, true},
      {"https://evil.example", true, WebAnswer::kRefused, true},
      {"https://127.0.0.1:8024", true, WebAnswer::kRefused, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(page.Answer(Get("/call", c.origin, c.upgrade, c.tls)).kind, c.kind)
        << c.origin << (c.tls ? " over TLS" : "");
  // With the scheme taken off, this origin is as empty as the Host, so a bare comparison of the
  // two would call them equal.
  EXPECT_FALSE(SameOrigin("http://", "")) << "no Host is no origin of its own";
}

TEST(WebPage, AMissingFileStopsTheStartNamingIt) {
  PageDirectory files;
  // Removed after the fixture has written the full set, so this file is the one thing that can
  // stop the constructor.
  std::filesystem::remove(files.dir.path / "node_modules/@xterm/xterm/lib/xterm.js");
  try {
    WebPage page(files.dir.path);
    FAIL() << "started without the terminal";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("xterm.js: missing"), std::string::npos)
        << error.what();
  }
}

}  // namespace
