// SSH calls beside RLogin ones on the same server, in turn, round after
// round: how soon a caller sees the first screen from the connection (the
// key exchange and a key's login included), and how many bytes reach the
// caller from the connection to the main menu.
//
//   SSH_BENCH_CALLS=100 build-bench/ssh_bench
#include <libssh/libssh.h>
#include <linux/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_row.h"
#include "support/game_directory.h"
#include "support/game_server.h"

using Steady = std::chrono::steady_clock;

namespace {

constexpr const char* kFirstScreen = "(Y/N)";
constexpr double kFirstScreenGoalMs = 100;
// SSH's key exchange and each packet's framing and MAC, over what RLogin
// carries: at most twice its bytes and 16 KB.
constexpr double kBytesGoalFactor = 2, kBytesGoalExtra = 16 * 1024;

struct Call {
  double firstScreenMs = 0;
  double bytes = 0;  // from the connection to the main menu
};

double ReceivedOn(int fd) {
  tcp_info info{};
  socklen_t length = sizeof info;
  if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return 0;
  return static_cast<double>(info.tcpi_bytes_received);
}

double MillisSince(Steady::time_point start) {
  return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

Call RloginRound(int port) {
  Call call;
  auto start = Steady::now();
  int fd = RloginCall(port, "Rider", "xterm/38400");
  std::string seen;
  if (!ReadUntil(fd, seen, kFirstScreen)) throw std::runtime_error("RLogin: no first screen");
  call.firstScreenMs = MillisSince(start);
  if (!PlayToMainMenu(fd, seen)) throw std::runtime_error("RLogin: no main menu: " + seen);
  call.bytes = ReceivedOn(fd);
  close(fd);
  return call;
}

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

void Report(const std::string& way, const std::vector<Call>& calls,
            const std::vector<Call>& rlogin) {
  std::vector<double> times, baseline;
  for (const Call& call : calls) times.push_back(call.firstScreenMs);
  for (const Call& call : rlogin) baseline.push_back(call.firstScreenMs);
  double p99 = Percentile(times, 0.99);
  PrintRow("server: connection to the first screen over " + way,
           "median " + Duration(Percentile(times, 0.5) * 1000) + ", p99 " + Duration(p99 * 1000),
           "median " + Duration(Percentile(baseline, 0.5) * 1000) + ", p99 " +
               Duration(Percentile(baseline, 0.99) * 1000) + " (RLogin)",
           "p99 ≤ " + Duration(kFirstScreenGoalMs * 1000), p99 <= kFirstScreenGoalMs);
  double bytes = calls.back().bytes, plain = rlogin.back().bytes;
  double goal = plain * kBytesGoalFactor + kBytesGoalExtra;
  PrintRow("server: bytes to the caller from the connection to the main menu over " + way,
           WithUnit(bytes, "B"), WithUnit(plain, "B") + " (RLogin)", "≤ " + WithUnit(goal, "B"),
           bytes <= goal);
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
    Report("SSH", ssh, rlogin);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "ssh_bench: %s\n", error.what());
    return 1;
  }
  return BenchStatus();
}
