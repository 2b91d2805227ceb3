#pragma once
// A web call's opening: the browser's HTTP request, read in the server's
// loop and answered by the page (server/web_page.h); a page's file goes
// out from a process of its own, and the call's WebSocket is carried by a
// relay (server/web_relay.h), after which the caller logs in to an
// account on the relay's plain bytes as a telnet caller does. A listener
// with a certificate has each connection's TLS carried by a process of its
// own first (server/tls_relay.h), and reads the plain bytes it gives.
#include <memory>
#include <optional>
#include <set>

#include "server/call_opening.h"
#include "server/tls_relay.h"
#include "server/web_page.h"

// The server's side of every web call: the page, its senders, and the
// connections' TLS when the listeners speak it.
class WebService {
 public:
  // Pages being sent at once; beyond, a browser is asked to come back.
  static constexpr size_t kSendersLimit = 16;
  // Connections carried over TLS at once, well above the openings, calls
  // and pages being sent that the server holds: a bound on processes.
  static constexpr size_t kTlsRelaysLimit = 512;

  // With a certificate and its key (both or neither), every connection
  // speaks TLS; throws naming the file that cannot be used.
  WebService(const std::filesystem::path& pageDir, const std::filesystem::path& certificate = {},
             const std::filesystem::path& key = {});
  ~WebService();
  const WebPage& page() const { return page_; }
  bool SenderRoom() const { return senders_.size() < kSendersLimit; }
  void Sending(pid_t pid) { senders_.insert(pid); }
  void Ended(pid_t pid) {
    senders_.erase(pid);
    tlsRelays_.erase(pid);
  }
  // The certificate, for the log; empty without TLS.
  std::string TlsDescription() const;
  // Reads the certificate and key anew (one renewed), keeping those it
  // has when the new ones cannot be used; what the log is to say.
  std::string ReloadTls();
  bool Tls() const { return tls_ != nullptr; }
  // A connection's TLS carried: its relay, or nothing, with the reason.
  std::optional<TlsRelay> CarryTls(int socket, std::string& problem);

 private:
  WebPage page_;
  std::set<pid_t> senders_, tlsRelays_;
  std::filesystem::path certificate_, key_;
  std::unique_ptr<TlsCertificate> tls_;
};

class WebOpening : public CallOpening {
 public:
  // `tlsReport`: where the connection's TLS relay says why it ended, if it has one.
  WebOpening(WebService& service, std::filesystem::path dataDir, uint64_t id,
             UniqueFd tlsReport = {});
  size_t Take(std::string_view bytes, std::string& reply) override;
  State state() const override;
  std::string Problem() const override;
  std::chrono::seconds Deadline() const override { return login_.Deadline(); }
  std::string WhyGone() const override;
  std::string Name() const override { return login_.Name(); }
  // The page's terminal speaks UTF-8.
  CallerEncoding Encoding() const override { return CallerEncoding::kUtf8; }
  bool Telnet() const override { return false; }
  const char* Protocol() const override { return "web"; }
  std::optional<PasswordWork::Job> TakeJob() override { return login_.TakeJob(); }
  void Answered(const PasswordWork::Result& result, std::string& reply) override {
    login_.Answered(result, reply);
  }
  const AccountLogin* Login() const override { return login_.Login(); }
  bool HandsOver() const override { return answer_ && answer_->kind != WebAnswer::kRefused; }
  UniqueFd HandOver(UniqueFd socket, std::string& reply) override;

 private:
  enum class Phase { kRequest, kLogin, kSent, kFailed };
  void Fail(std::string problem);
  WebService& service_;
  TelnetOpening login_;
  Phase phase_ = Phase::kRequest;
  std::string head_;  // the request's bytes so far
  std::optional<WebAnswer> answer_;
  std::string problem_;
  UniqueFd tlsReport_;
};
