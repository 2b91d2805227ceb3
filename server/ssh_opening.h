#pragma once
// An SSH call's opening: the key exchange, the login to an account (by
// password, through the accounts' hashing, or by a key the account has),
// then one session channel with a terminal and a shell. Nothing else is
// served: exec, subsystems (sftp), forwarding of ports, the agent and X11
// are refused. libssh runs here without blocking, driven by the server's
// loop whenever the socket has bytes; once the shell is asked for, a relay
// process of its own carries the channel (server/ssh_relay.h).
#include <libssh/libssh.h>
#include <libssh/server.h>

#include <memory>

#include "server/call_opening.h"
#include "server/ssh_host_key.h"

// The server's side of every SSH call: its host key.
class SshService {
 public:
  explicit SshService(const std::filesystem::path& dataDir);
  ~SshService();
  SshService(const SshService&) = delete;
  SshService& operator=(const SshService&) = delete;
  const std::string& fingerprint() const { return host_.fingerprint; }
  bool made() const { return host_.made; }
  ssh_bind bind() const { return bind_; }

 private:
  SshHostKey host_;
  ssh_bind bind_ = nullptr;
};

class SshOpening : public CallOpening {
 public:
  // Requests of any kind before the shell: a client logging in sends a
  // dozen or so.
  static constexpr int kRequestLimit = 64;

  // Takes a copy of the socket for libssh (the server keeps its own).
  SshOpening(const SshService& service, int socket, std::filesystem::path dataDir, uint64_t id);
  ~SshOpening() override;
  // libssh reads the socket itself: this takes none of `bytes`, and runs
  // the session on as far as what has come allows.
  size_t Take(std::string_view bytes, std::string& reply) override;
  bool ReadsItsSocket() const override { return true; }
  State state() const override;
  std::string Problem() const override { return problem_; }
  std::chrono::seconds Deadline() const override { return std::chrono::seconds(30); }
  std::string Name() const override { return login_.name(); }
  std::string TerminalType() const override;
  CallerEncoding Encoding() const override { return EncodingForTerminal(terminal_); }
  bool Telnet() const override { return false; }
  const char* Protocol() const override { return "ssh"; }
  std::optional<PasswordWork::Job> TakeJob() override { return login_.TakeJob(); }
  void Answered(const PasswordWork::Result& result, std::string& reply) override;
  const AccountLogin* Login() const override { return &login_; }
  UniqueFd LineForNode(UniqueFd socket) override;

 private:
  void Run();
  void Handle(ssh_message message);
  void Authenticate(ssh_message message);
  void Password(ssh_message message);
  void PublicKey(ssh_message message);
  void ChannelRequest(ssh_message message);
  void Fail(std::string problem);
  ssh_session session_ = nullptr;
  ssh_message pending_ = nullptr;  // the password request its hash answers
  ssh_channel channel_ = nullptr;
  AccountLogin login_;
  std::filesystem::path dataDir_;
  std::string user_;  // as the first request named it
  std::string terminal_;
  int columns_ = 80, rows_ = 24;
  int requests_ = 0;
  bool exchanged_ = false, authenticated_ = false, shell_ = false;
  std::string problem_;
};
