#pragma once
// A connection between its accept and its node: the caller's name and
// terminal being read, by RLogin's handshake or, on a telnet listener, by
// asking. An opening takes the caller's bytes only up to its own end, so
// whatever follows is left on the socket for the node.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "base/unique_fd.h"
#include "link/telnet_filter.h"
#include "server/account_login.h"
#include "server/password_work.h"
#include "server/rlogin_handshake.h"
#include "server/server_options.h"
#include "server/terminal_encoding.h"

class CallOpening {
 public:
  // kDone: its whole business done without a call (a web page sent).
  enum class State { kReading, kReady, kFailed, kDone };

  virtual ~CallOpening() = default;
  // What goes to the caller as soon as the connection is taken.
  virtual std::string Greeting() { return {}; }
  // Takes the bytes that belong to the opening from the front of `bytes`,
  // appending what the caller is to be sent to `reply`; how many it took.
  virtual size_t Take(std::string_view bytes, std::string& reply) = 0;
  // An opening whose protocol library reads the socket itself takes none
  // of the bytes and is only told they have come.
  virtual bool ReadsItsSocket() const { return false; }
  virtual State state() const = 0;
  // Why it failed (kFailed only).
  virtual std::string Problem() const = 0;
  // How long the caller has to finish it.
  virtual std::chrono::seconds Deadline() const = 0;
  // For the log, when the connection ends before the call began.
  virtual std::string WhyGone() const { return "gone before the call began"; }

  // Once ready: the name as typed or sent, what the terminal is, how the
  // node speaks on the line.
  virtual std::string Name() const = 0;
  virtual std::string TerminalType() const { return {}; }
  virtual std::string Speed() const { return {}; }
  virtual CallerEncoding Encoding() const = 0;
  virtual bool Telnet() const = 0;
  virtual const char* Protocol() const = 0;

  // A login with accounts: the hash it waits for (taken once), and its
  // answer, which appends what the caller is told to `reply`. While it
  // waits, the opening reads nothing.
  virtual std::optional<PasswordWork::Job> TakeJob() { return std::nullopt; }
  virtual void Answered(const PasswordWork::Result&, std::string&) {}
  virtual const AccountLogin* Login() const { return nullptr; }
  bool Waiting() const { return Login() && Login()->step() == AccountLogin::Step::kHashing; }

  // Once ready: the line the node plays on, the connection itself unless
  // the opening's protocol needs carrying; an empty one when it cannot be
  // had (Problem() says why).
  virtual UniqueFd LineForNode(UniqueFd socket) { return socket; }

  // An opening whose first bytes ask for a process of its own (a page
  // sent, a WebSocket carried) hands its connection over: the descriptor
  // it goes on reading, empty once it is done with, with what the caller
  // is to be sent there appended to `reply`.
  virtual bool HandsOver() const { return false; }
  virtual UniqueFd HandOver(UniqueFd socket, std::string&) { return socket; }
};

// RLogin (RFC 1282). The server never asks for the window size (the game
// draws on 80 x 25 whatever the window), so the client never sends its
// window-size messages and the node's line carries only the caller's keys.
class RloginOpening : public CallOpening {
 public:
  explicit RloginOpening(RloginUser user = RloginUser::kServer) : user_(user) {}
  size_t Take(std::string_view bytes, std::string& reply) override;
  State state() const override;
  std::string Problem() const override;
  std::chrono::seconds Deadline() const override { return std::chrono::seconds(5); }
  std::string Name() const override {
    return user_ == RloginUser::kClient ? handshake_.clientUser() : handshake_.serverUser();
  }
  std::string TerminalType() const override { return std::string(handshake_.TerminalType()); }
  std::string Speed() const override { return std::string(handshake_.Speed()); }
  CallerEncoding Encoding() const override;
  bool Telnet() const override { return false; }
  const char* Protocol() const override { return "RLogin"; }

 private:
  RloginUser user_;
  RloginHandshake handshake_;
};

// Telnet, for callers with accounts: the server offers echo, no go-ahead
// and binary, and logs the caller in (server/account_login.h), echoing the
// name as typed and never a password. With TelnetMode::kOff the same login
// runs on plain bytes (a web call's, once its WebSocket is carried).
class TelnetOpening : public CallOpening {
 public:
  // More than this before the login's end is no person logging in.
  static constexpr size_t kByteLimit = 64 * 1024;

  TelnetOpening(std::filesystem::path dataDir, uint64_t id,
                TelnetMode mode = TelnetMode::kNegotiate)
      : telnet_(mode), login_(std::move(dataDir), id) {}
  std::string Greeting() override;
  size_t Take(std::string_view bytes, std::string& reply) override;
  State state() const override;
  std::string Problem() const override;
  std::chrono::seconds Deadline() const override { return std::chrono::seconds(180); }
  std::string Name() const override { return login_.name(); }
  // A telnet client does not say here; the door asks the terminal.
  CallerEncoding Encoding() const override { return CallerEncoding::kDetect; }
  bool Telnet() const override { return true; }
  const char* Protocol() const override { return "telnet"; }
  std::optional<PasswordWork::Job> TakeJob() override { return login_.TakeJob(); }
  void Answered(const PasswordWork::Result& result, std::string& reply) override;
  const AccountLogin* Login() const override { return &login_; }

 private:
  void Typed(char c, std::string& reply);
  bool Done() const;
  TelnetFilter telnet_;
  AccountLogin login_;
  std::string line_;
  bool refused_ = false;  // the line held a control key or ran too long
  bool lastWasCr_ = false;
  size_t bytes_ = 0;  // taken so far
};
