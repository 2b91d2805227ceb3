// Web calls beside RLogin ones on the same server, in turn, round after
// round: how soon a caller sees the first screen from the connection (the
// WebSocket's handshake included; the login's prompt is a web caller's
// first screen), and how many bytes reach the caller from the connection
// to the main menu (a password's login included). The same over the TLS
// of a second server's own web listener, its handshake and relay process
// included, in the same rounds.
//
//   WEB_BENCH_CALLS=100 build-bench/web_bench

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "beside_rlogin.h"
#include "support/game_directory.h"
#include "support/game_server.h"
#include "support/test_certificate.h"
#include "support/web_call.h"

using Steady = std::chrono::steady_clock;

namespace {

const std::string kSecret = "Sesame-0pen";

// The first call chooses the account's password, the others give it; with
// a certificate, the call speaks TLS.
Call WebRound(int port, bool first, const std::filesystem::path& certificate = {}) {
  Call call;
  auto start = Steady::now();
  WebCall web(port, "", certificate);
  std::string seen;
  if (!ReadUntil(web.fd(), seen, "What is your name, warrior? "))
    throw std::runtime_error("web: no first screen: " + seen);
  call.firstScreenMs = MillisSince(start);
  WriteAll(web.fd(), "Walker\r");
  for (const char* asks :
       first ? std::vector{"Choose a password", "Once more"} : std::vector{"Password: "}) {
    if (!ReadUntil(web.fd(), seen, asks)) throw std::runtime_error("web: no login: " + seen);
    WriteAll(web.fd(), kSecret + "\r");
  }
  if (!PlayToMainMenu(web.fd(), seen)) throw std::runtime_error("web: no main menu: " + seen);
  call.bytes = ReceivedOn(web.Socket());
  return call;
}

}  // namespace

int main() {
  const char* wanted = std::getenv("WEB_BENCH_CALLS");
  const int rounds = wanted ? std::max(1, std::atoi(wanted)) : 40;
  try {
    GameDirectory dir;
    GameServer server(dir, {"--web", "0"});
    GameDirectory tlsDir;
    TestCertificate made(tlsDir.path);
    GameServer tlsServer(tlsDir, {"--web", "0", "--web-cert", made.certificate.string(),
                                  "--web-key", made.key.string()});
    std::vector<Call> rlogin, web, tls;
    for (int i = 0; i < rounds; ++i) {
      rlogin.push_back(RloginRound(server.rloginPort));
      web.push_back(WebRound(server.webPort, i == 0));
      tls.push_back(WebRound(tlsServer.webPort, i == 0, made.certificate));
      // Each call's node ends before the next round starts.
      if (!server.WaitForLog(": exit", 2 * (i + 1))) throw std::runtime_error(server.Log());
      if (!tlsServer.WaitForLog(": exit", i + 1)) throw std::runtime_error(tlsServer.Log());
    }
    ReportBesideRlogin("WebSocket", " (the login's prompt)", web, rlogin);
    ReportBesideRlogin("WebSocket over TLS", " (the login's prompt)", tls, rlogin);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "web_bench: %s\n", error.what());
    return 1;
  }
  return BenchStatus();
}
