// SSH calls beside RLogin ones on the same server, in turn, round after
// round: how soon a caller sees the first screen from the connection (the
// key exchange and a key's login included), and how many bytes reach the
// caller from the connection to the main menu.
//
//   SSH_BENCH_CALLS=100 build-bench/ssh_bench
#include <libssh/libssh.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "beside_rlogin.h"
#include "support/game_directory.h"
#include "support/game_server.h"

using Steady = std::chrono::steady_clock;

namespace {

constexpr const char* kFirstScreen = "(Y/N)";

class SshCall {
 public:
  SshCall(int port, ssh_key key) : session_(ssh_new()) {
    int verbosity = SSH_LOG_NOLOG, noDelay = 1;  // as OpenSSH's client has it for a terminal
    unsigned int portNumber = static_cast<unsigned>(port);
    ssh_options_set(session_, SSH_OPTIONS_HOST, "127.0.0.1");
    ssh_options_set(session_, SSH_OPTIONS_PORT, &portNumber);
    ssh_options_set(session_, SSH_OPTIONS_USER, "Rider");
    ssh_options_set(session_, SSH_OPTIONS_LOG_VERBOSITY, &verbosity);
    ssh_options_set(session_, SSH_OPTIONS_NODELAY, &noDelay);
    if (ssh_connect(session_) != SSH_OK ||
        ssh_userauth_publickey(session_, nullptr, key) != SSH_AUTH_SUCCESS)
      throw std::runtime_error(std::string("SSH: no login: ") + ssh_get_error(session_));
    channel_ = ssh_channel_new(session_);
    if (!channel_ || ssh_channel_open_session(channel_) != SSH_OK ||
        ssh_channel_request_pty_size(channel_, "xterm", 80, 25) != SSH_OK ||
        ssh_channel_request_shell(channel_) != SSH_OK)
      throw std::runtime_error(std::string("SSH: no shell: ") + ssh_get_error(session_));
  }
  ~SshCall() {
    if (channel_) ssh_channel_free(channel_);
    ssh_disconnect(session_);
    ssh_free(session_);
  }
  // Reads until `text` shows in what came after the last keys sent.
  bool Until(const std::string& text) {
    while (seen.find(text, answered_) == std::string::npos) {
      char bytes[4096];
      int got = ssh_channel_read_timeout(channel_, bytes, sizeof bytes, 0, 10000);
      if (got <= 0) return false;
      seen.append(bytes, static_cast<size_t>(got));
    }
    return true;
  }
  void Send(std::string_view keys) {
    answered_ = seen.size();
    ssh_channel_write(channel_, keys.data(), static_cast<uint32_t>(keys.size()));
  }
  double Received() const { return ReceivedOn(ssh_get_fd(session_)); }
  std::string seen;

 private:
  ssh_session session_;
  ssh_channel channel_ = nullptr;
  size_t answered_ = 0;
};

Call SshRound(int port, ssh_key key) {
  Call call;
  auto start = Steady::now();
  SshCall ssh(port, key);
  if (!ssh.Until(kFirstScreen)) throw std::runtime_error("SSH: no first screen: " + ssh.seen);
  call.firstScreenMs = MillisSince(start);
  for (const StartUpScreen& screen : kStartUpScreens) {
    if (!ssh.Until(std::string(screen.shows)))
      throw std::runtime_error("SSH: no main menu: " + ssh.seen);
    ssh.Send(screen.answer);
  }
  call.bytes = ssh.Received();
  return call;
}

// The bench's account, which logs in with a key made for the run.
ssh_key MakeAccountWithKey(const GameDirectory& dir) {
  dir.Write("ACCOUNTS.DAT", "\"Rider\",\"$argon2id$v=19$m=65536,t=2,p=1$bench$bench\"\r\n");
  ssh_key key = nullptr;
  if (ssh_pki_generate(SSH_KEYTYPE_ED25519, 0, &key) != SSH_OK) throw std::runtime_error("no key");
  std::string file = (dir.path / "bench_key.pub").string();
  if (ssh_pki_export_pubkey_file(key, file.c_str()) != SSH_OK)
    throw std::runtime_error("cannot write " + file);
  auto [status, said] = RunProgram(
      {SANDREAVERS_BINARY, "account", "--data-dir", dir.path.string(), "add-key", "Rider", file},
      dir);
  if (status != 0) throw std::runtime_error("add-key: " + said);
  return key;
}

}  // namespace

int main() {
  const char* wanted = std::getenv("SSH_BENCH_CALLS");
  const int rounds = wanted ? std::max(1, std::atoi(wanted)) : 40;
  try {
    GameDirectory dir;
    ssh_key key = MakeAccountWithKey(dir);
    GameServer server(dir, {"--ssh", "0"});
    std::vector<Call> rlogin, ssh;
    for (int i = 0; i < rounds; ++i) {
      rlogin.push_back(RloginRound(server.rloginPort));
      ssh.push_back(SshRound(server.sshPort, key));
      // Each call's node ends before the next round starts.
      if (!server.WaitForLog(": exit", 2 * (i + 1))) throw std::runtime_error(server.Log());
    }
    ssh_key_free(key);
    ReportBesideRlogin("SSH", "", ssh, rlogin);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "ssh_bench: %s\n", error.what());
    return 1;
  }
  return BenchStatus();
}
