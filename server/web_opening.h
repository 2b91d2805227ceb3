#pragma once
// A web call's opening: the browser's HTTP request, read in the server's
// loop and answered by the page (server/web_page.h); a page's file goes
// out from a process of its own, and the call's WebSocket is carried by a
// relay (server/web_relay.h), after which the caller logs in to an
// account on the relay's plain bytes as a telnet caller does.
#include <set>

#include "server/call_opening.h"
#include "server/web_page.h"

// The server's side of every web call: the page, and its senders.
class WebService {
 public:
  // Pages being sent at once; beyond, a browser is asked to come back.
  static constexpr size_t kSendersLimit = 16;

  explicit WebService(const std::filesystem::path& pageDir) : page_(pageDir) {}
  const WebPage& page() const { return page_; }
  bool SenderRoom() const { return senders_.size() < kSendersLimit; }
  void Sending(pid_t pid) { senders_.insert(pid); }
  void Ended(pid_t pid) { senders_.erase(pid); }

 private:
  WebPage page_;
  std::set<pid_t> senders_;
};

class WebOpening : public CallOpening {
 public:
  WebOpening(WebService& service, std::filesystem::path dataDir, uint64_t id);
  size_t Take(std::string_view bytes, std::string& reply) override;
  State state() const override;
  std::string Problem() const override;
  std::chrono::seconds Deadline() const override { return login_.Deadline(); }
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
};
