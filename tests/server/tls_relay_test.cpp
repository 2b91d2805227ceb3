// A TLS connection's own process, with times short enough to watch run
// out: a handshake never finished, a browser that takes nothing, and a
// line the server closes each end the process, and the browser hears it.
#include "server/tls_relay.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <csignal>
#include <thread>

#include "server/tls_certificate.h"
#include "support/game_server.h"
#include "support/real_call.h"
#include "support/scratch_directory.h"
#include "support/test_certificate.h"

namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// A relay for a browser's connection to a listener of the test's own.
struct RelayRig {
  explicit RelayRig(TlsRelayTimes times) {
    browser = ConnectTo(listener.port);
    UniqueFd accepted{listener.Accept()};
    relay = StartTlsRelay(accepted.Get(), certificate, times);
  }
  ~RelayRig() {
    if (browser >= 0) close(browser);
    if (!Ended(0s)) kill(relay.pid, SIGKILL);
    waitpid(relay.pid, nullptr, 0);
  }
  // Whether the relay's process ends within `limit`.
  bool Ended(std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    do {
      if (waitpid(relay.pid, nullptr, WNOHANG) == relay.pid) return ended = true;
      std::this_thread::sleep_for(10ms);
    } while (!ended && std::chrono::steady_clock::now() < deadline);
    return ended;
  }

  ScratchDirectory dir{"tls-relay"};
  TestCertificate made{dir.path};
  TlsCertificate certificate{made.certificate, made.key};
  Listener listener;
  int browser = -1;
  TlsRelay relay;
  bool ended = false;
};

TEST(TlsRelay, AHandshakeNeverFinishedEndsAtItsTimeAndSaysSo) {
  RelayRig rig({.handshake = 1s, .stall = 60s});
  ASSERT_GT(rig.relay.pid, 0);
  std::string seen;
  EXPECT_TRUE(ClosedByPeer(rig.browser, seen));
  EXPECT_TRUE(ClosedByPeer(rig.relay.line.Get(), seen)) << "the line ends with it";
  EXPECT_EQ(ReadTlsReport(rig.relay.report.Get()), "no TLS handshake within 1 s");
  EXPECT_TRUE(rig.Ended(10s));
}

TEST(TlsRelay, TheServerClosingTheLineEndsTheRelayBeforeItsHandshake) {
  RelayRig rig({.handshake = 30s, .stall = 60s});
  rig.relay.line.Reset();
  EXPECT_TRUE(rig.Ended(10s)) << "not kept for the handshake's 30 s";
  std::string seen;
  EXPECT_TRUE(ClosedByPeer(rig.browser, seen));
  EXPECT_EQ(seen, "");
}

// The browser's side is filled (its window is small and it never reads),
// and the server goes on sending: the relay gives up once the browser has
// taken nothing for the stall time, and the line's sender sees it gone.
TEST(TlsRelay, ABrowserThatTakesNothingIsLetGo) {
  RelayRig rig({.handshake = 30s, .stall = 1s});
  asio::io_context io;
  asio::ssl::context context(asio::ssl::context::tls_client);
  asio::ssl::stream<asio::ip::tcp::socket> tls(io, context);
  int small = 4096;
  setsockopt(rig.browser, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  tls.next_layer().assign(asio::ip::tcp::v4(), rig.browser);
  rig.browser = -1;  // the stream's now
  tls.handshake(asio::ssl::stream_base::client);

  const std::string chunk(64 * 1024, 'x');
  const auto guard = std::chrono::steady_clock::now() + 30s;
  size_t sent = 0;
  bool gone = false;
  while (!gone && std::chrono::steady_clock::now() < guard) {
    pollfd room{rig.relay.line.Get(), POLLOUT, 0};
    if (poll(&room, 1, 100) <= 0) continue;
    ssize_t n = send(rig.relay.line.Get(), chunk.data(), chunk.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) sent += static_cast<size_t>(n);
    gone = n < 0 && errno != EAGAIN;
  }
  EXPECT_TRUE(gone) << sent << " bytes sent and the relay still taking them";
  EXPECT_TRUE(rig.Ended(10s));
}

}  // namespace
