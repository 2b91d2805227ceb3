#include "server/tls_relay.h"

#include <fcntl.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

#include "link/socket_link.h"
#include "server/relay_process.h"
#include "server/tls_certificate.h"

namespace {

namespace asio = boost::asio;
namespace ssl = asio::ssl;
using boost::system::error_code;
using namespace std::chrono_literals;

// What is read from either side a time, and sent before the next read.
constexpr size_t kChunk = 16 * 1024;
// The close's exchange, and a plain request's answer, have this long.
constexpr auto kClosingTime = 2s;
// The most of a report the server reads.
constexpr size_t kReportLimit = 256;

// What a browser that asked for http:// at the https:// port is told.
constexpr std::string_view kPlainHttpBody =
    "This port speaks HTTPS: ask for https://, not http://\n";

std::string PlainHttpAnswer() {
  return "HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain; charset=utf-8\r\n"
         "Content-Length: " +
         std::to_string(kPlainHttpBody.size()) + "\r\nConnection: close\r\n\r\n" +
         std::string(kPlainHttpBody);
}

bool SslReason(const error_code& error, int reason) {
  return error.category() == asio::error::get_ssl_category() &&
         ERR_GET_REASON(static_cast<unsigned long>(error.value())) == reason;
}

std::string HandshakeProblem(const error_code& error) {
  if (error == asio::error::eof || error == ssl::error::stream_truncated ||
      error == asio::error::connection_reset ||
      SslReason(error, SSL_R_UNEXPECTED_EOF_WHILE_READING))
    return "gone during the TLS handshake";
  return "TLS handshake failed: " + error.message();
}

class Carrier {
 public:
  Carrier(ssl::context& context, int browser, int line, TlsRelayTimes times)
      : times_(times), tls_(io_, context), line_(io_), handshakeTimer_(io_), stallTimer_(io_) {
    // A TLS record, or a ticket after the handshake, would otherwise hold
    // the next back by the browser's delayed acknowledgement.
    SendAtOnce(browser);
    tls_.next_layer().assign(browser);
    line_.assign(asio::local::stream_protocol(), line);
  }

  // Carries the connection until it ends; what the server's log is to be
  // told when it ended before it was any use, else nothing.
  std::string Run() {
    Within(handshakeTimer_, times_.handshake,
           "no TLS handshake within " + std::to_string(times_.handshake.count()) + " s");
    tls_.async_handshake(ssl::stream_base::server, [this](error_code error) {
      handshakeTimer_.cancel();
      if (!error) {
        up_ = true;
        ReadBrowser();
        return;
      }
      if (!report_.empty()) return;
      if (SslReason(error, SSL_R_HTTP_REQUEST)) return AnswerPlainHttp();
      report_ = HandshakeProblem(error);
      Stop();
    });
    // The server sends nothing before the request, which needs the
    // handshake; a line that ends or speaks first is the server turning
    // the connection away.
    ReadLine();
    io_.run();
    return report_;
  }

 private:
  // Ends the connection at `time` from now unless `timer` is cancelled.
  void Within(asio::steady_timer& timer, std::chrono::seconds time, std::string why) {
    timer.expires_after(time);
    timer.async_wait([this, why = std::move(why)](error_code error) {
      if (error) return;
      if (report_.empty()) report_ = why;
      Stop();
    });
  }

  void ReadBrowser() {
    tls_.async_read_some(asio::buffer(fromBrowser_), [this](error_code error, size_t got) {
      if (error) {
        // The browser is done sending: the line hears the end of it, and
        // what the line still sends goes on until the line ends.
        error_code ignored;
        line_.shutdown(asio::socket_base::shutdown_send, ignored);
        return;
      }
      asio::async_write(line_, asio::buffer(fromBrowser_.data(), got),
                        [this](error_code error, size_t) {
                          if (error) return Stop();
                          ReadBrowser();
                        });
    });
  }

  void ReadLine() {
    line_.async_read_some(asio::buffer(fromLine_), [this](error_code error, size_t got) {
      if (!up_) return Stop();
      if (error) return Close();
      Within(stallTimer_, times_.stall, "");
      asio::async_write(tls_, asio::buffer(fromLine_.data(), got),
                        [this](error_code error, size_t) {
                          stallTimer_.cancel();
                          if (error) return Stop();
                          ReadLine();
                        });
    });
  }

  // The line has ended: the browser is told so (close_notify), and the
  // relay ends when the browser's comes back, or soon after.
  void Close() {
    error_code ignored;
    tls_.next_layer().cancel(ignored);
    Within(stallTimer_, kClosingTime, "");
    tls_.async_shutdown([this](error_code) { Stop(); });
  }

  void AnswerPlainHttp() {
    report_ = "plain HTTP on the TLS port";
    Within(stallTimer_, kClosingTime, "");
    plainAnswer_ = PlainHttpAnswer();
    asio::async_write(tls_.next_layer(), asio::buffer(plainAnswer_),
                      [this](error_code error, size_t) {
                        if (error) return Stop();
                        // Closing with the request unread would reset the
                        // connection and might lose the answer.
                        shutdown(tls_.next_layer().native_handle(), SHUT_WR);
                        Drain();
                      });
  }

  void Drain() {
    tls_.next_layer().async_read_some(asio::buffer(fromBrowser_), [this](error_code error, size_t) {
      if (error) return Stop();
      Drain();
    });
  }

  void Stop() {
    error_code ignored;
    tls_.next_layer().close(ignored);
    io_.stop();
  }

  const TlsRelayTimes times_;
  asio::io_context io_;
  // The browser's connection as a plain descriptor: TLS needs only its reads and writes.
  ssl::stream<asio::posix::stream_descriptor> tls_;
  asio::local::stream_protocol::socket line_;
  asio::steady_timer handshakeTimer_, stallTimer_;
  bool up_ = false;  // the handshake is done
  std::string report_, plainAnswer_;
  std::array<char, kChunk> fromBrowser_, fromLine_;
};

}  // namespace

TlsRelay StartTlsRelay(int socket, TlsCertificate& certificate, TlsRelayTimes times) {
  int ends[2], report[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0) return {};
  UniqueFd serverEnd{ends[0]}, relayEnd{ends[1]};
  if (pipe2(report, O_CLOEXEC | O_NONBLOCK) != 0) return {};
  UniqueFd reportRead{report[0]}, reportWrite{report[1]};
  pid_t pid = ForkRelay({socket, relayEnd.Get(), reportWrite.Get()});
  if (pid < 0) return {};
  if (pid == 0) {
    // The line stays open until the report is written.
    Carrier carrier(certificate.Context(), socket, relayEnd.Get(), times);
    std::string said = carrier.Run().substr(0, kReportLimit);
    (void)!write(reportWrite.Get(), said.data(), said.size());
    _exit(0);
  }
  return {pid, std::move(serverEnd), std::move(reportRead)};
}

std::string ReadTlsReport(int report) {
  char bytes[kReportLimit];
  ssize_t got = report >= 0 ? read(report, bytes, sizeof bytes) : -1;
  return got > 0 ? std::string(bytes, static_cast<size_t>(got)) : "";
}
