/*
 * Takes a browser's connection from its first bytes to a page being sent or a login under way.
 * Take gathers the request and has the page answer it; once HandsOver is true, HandOver gives the
 * socket to a page sender or a relay, and after a relay later bytes go to the login. The openings
 * share one WebService, which must outlive them: it holds the page, the certificate and the pids
 * of the child processes, whose places come free only through Ended.
 */
#include "server/web_opening.h"

#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <cerrno>
#include <cstring>

#include "server/tls_certificate.h"
#include "server/web_relay.h"

namespace {

namespace http = boost::beast::http;

constexpr std::string_view kBadRequest =
    "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
constexpr std::string_view kBusy =
    "HTTP/1.1 503 Service Unavailable\r\nRetry-After: 1\r\nContent-Length: 0\r\n"
    "Connection: close\r\n\r\n";

}  // namespace

WebService::WebService(const std::filesystem::path& pageDir,
                       const std::filesystem::path& certificate, const std::filesystem::path& key)
    : page_(pageDir), certificate_(certificate), key_(key) {
  if (!certificate.empty()) tls_ = std::make_unique<TlsCertificate>(certificate, key);
}

// Defined here, where TlsCertificate is a complete type, as unique_ptr needs to delete it.
WebService::~WebService() = default;

std::string WebService::TlsDescription() const {
  return tls_ ? tls_->Description() : "";
}

// The connections carried already keep the certificate they began with.
std::string WebService::ReloadTls() {
  try {
    // The new certificate is built in full before it is assigned, so a throw leaves the old one in
    // place.
    tls_ = std::make_unique<TlsCertificate>(certificate_, key_);
    return "web TLS certificate read anew: " + tls_->Description();
  } catch (const std::exception& error) {
    return "web TLS certificate kept as it was: " + std::string(error.what());
  }
}

// Only for a service with a certificate: tls_ is used unchecked. The pid counts against the limit
// until Ended is told of it.
std::optional<TlsRelay> WebService::CarryTls(int socket, std::string& problem) {
  if (tlsRelays_.size() >= kTlsRelaysLimit) {
    problem = std::to_string(kTlsRelaysLimit) + " TLS connections already carried";
    return std::nullopt;
  }
  TlsRelay relay = StartTlsRelay(socket, *tls_);
  if (relay.pid < 0) {
    problem = std::string("cannot start its TLS relay: ") + std::strerror(errno);
    return std::nullopt;
  }
  tlsRelays_.insert(relay.pid);
  return relay;
}

WebOpening::WebOpening(WebService& service, std::filesystem::path dataDir, uint64_t id,
                       UniqueFd tlsReport)
    : service_(service),
      login_(std::move(dataDir), id, TelnetMode::kOff),
      tlsReport_(std::move(tlsReport)) {}

std::string WebOpening::WhyGone() const {
  std::string said = ReadTlsReport(tlsReport_.Get());
  return said.empty() ? CallOpening::WhyGone() : "closed, " + said;
}

size_t WebOpening::Take(std::string_view bytes, std::string& reply) {
  if (phase_ == Phase::kLogin) return login_.Take(bytes, reply);
  // An answer waiting for HandOver takes no more bytes; returning 0 leaves them with the caller.
  if (phase_ != Phase::kRequest || answer_) return 0;
  // The head is parsed whole each time more of it comes: it is small, and
  // the parser takes a head only once all of it is there.
  bytes = bytes.substr(0, kWebRequestLimit - head_.size());
  head_ += bytes;
  http::request_parser<http::empty_body> parser;
  parser.header_limit(kWebRequestLimit);
  // A request that announces a body with Content-Length fails in the parser and gets the 400.
  parser.body_limit(0);
  boost::system::error_code error;
  parser.put(boost::asio::buffer(head_.data(), head_.size()), error);
  if (error == http::error::need_more) {
    if (head_.size() >= kWebRequestLimit)
      Fail("a web request's head over " + std::to_string(kWebRequestLimit) + " bytes");
    return bytes.size();
  }
  if (error || !parser.is_header_done()) {
    reply += kBadRequest;
    Fail("a web request that is not HTTP");
    return bytes.size();
  }
  const auto& request = parser.get();
  WebRequest asked{
      std::string(request.method_string()),         std::string(request.target()),
      std::string(request[http::field::host]),      std::string(request[http::field::origin]),
      boost::beast::websocket::is_upgrade(request), service_.Tls()};
  answer_ = service_.page().Answer(asked);
  if (answer_->kind == WebAnswer::kRefused) {
    reply += answer_->response;
    Fail("web " + answer_->why);
  } else if (answer_->kind == WebAnswer::kPage && !service_.SenderRoom()) {
    // Dropping the answer keeps HandsOver false, so the socket is not handed over after the 503.
    reply += kBusy;
    answer_.reset();
    Fail("web page not sent: " + std::to_string(WebService::kSendersLimit) + " being sent");
  }
  return bytes.size();
}

// Call only while HandsOver is true, as answer_ is read unchecked. A page gives back an empty line
// whether or not its sender started; state() tells the two apart. A call gives back the relay's
// line, which carries the login from then on.
UniqueFd WebOpening::HandOver(UniqueFd socket, std::string& reply) {
  WebAnswer answer = std::move(*answer_);
  answer_.reset();
  if (answer.kind == WebAnswer::kPage) {
    pid_t pid = StartPageSender(socket.Get(), std::move(answer.response));
    if (pid < 0) {
      Fail("cannot send the web page");
    } else {
      service_.Sending(pid);
      phase_ = Phase::kSent;
    }
    return UniqueFd{};
  }
  // head_ holds every byte taken, so the relay also gets any that came after the request's head.
  UniqueFd line = StartWebRelay(socket.Get(), head_);
  if (!line) {
    Fail("cannot start the web call's relay");
    return line;
  }
  phase_ = Phase::kLogin;
  reply += login_.Greeting();
  return line;
}

void WebOpening::Fail(std::string problem) {
  phase_ = Phase::kFailed;
  problem_ = std::move(problem);
}

CallOpening::State WebOpening::state() const {
  switch (phase_) {
    case Phase::kRequest:
      // Also the state while an answer waits for HandOver.
      return State::kReading;
    case Phase::kLogin:
      return login_.state();
    case Phase::kSent:
      return State::kDone;
    case Phase::kFailed:
      break;
  }
  return State::kFailed;
}

std::string WebOpening::Problem() const {
  return phase_ == Phase::kLogin ? login_.Problem() : problem_;
}
