#include "server/server.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "base/unique_fd.h"
#include "door/node_claim.h"
#include "door/nodes_directory.h"
#include "server/call_opening.h"
#include "server/login_throttle.h"
#include "server/node_launch.h"
#include "server/node_table.h"
#include "server/password_work.h"
#include "server/served_directory.h"
#include "server/server_log.h"
#include "server/server_options.h"
#include "server/ssh_opening.h"
#include "server/web_opening.h"
#include "store/player_key.h"
#include "store/safe_name.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Connections still in their opening, over all addresses: each holds a
// descriptor for a few seconds at most.
constexpr size_t kOpeningsLimit = 64;
// And from one neighbourhood (an IPv4 /24, an IPv6 /64: what one party
// usually holds). A BBS hands its callers over one by one, each opening
// over in a moment, so a handful is plenty. A connection that has sent
// nothing yet counts only once it has been quiet for a moment: in a burst,
// the caller's handshake may come in the packet after its connection.
constexpr size_t kOpeningsPerNeighbourhood = 4;
constexpr auto kFirstBytesTime = 1s;
// What a connection turned away for want of room among the openings hears.
constexpr std::string_view kCrowded = "Too many calls are opening; please call again later.\r\n";
// A caller told a last line has this long to take it before the close;
// beyond this many waiting at once, the oldest is closed at once.
constexpr auto kFarewellTime = 2s;
constexpr size_t kFarewellsLimit = 256;
// Nodes that have not ended this long after SIGTERM are killed.
constexpr auto kStopTime = 10s;
// Connections turned away that are logged in a stretch of time; the rest
// are only counted.
constexpr int kTurnedAwayLogged = 20;
constexpr auto kTurnedAwayWindow = 10s;

[[noreturn]] void SystemFailure(const std::string& doing) {
  throw std::system_error(errno, std::generic_category(), doing);
}

enum class WayIn { kRlogin, kTelnet, kSsh, kWeb };

struct Listener {
  UniqueFd fd;
  WayIn way;
  ListenAddress at;
};

struct Opening {
  uint64_t id;  // the opening's own number, for the hashes it waits for
  UniqueFd fd;
  PeerAddress address;
  std::unique_ptr<CallOpening> call;
  std::string home;      // the tag the warrior is kept under (empty: the plain names)
  std::string homeText;  // whose call it is, for the log
  Clock::time_point began, deadline;
  Clock::time_point heard = began;  // its last bytes came, or it connected
  size_t sent = 0;                  // the bytes of the opening taken so far
  int pieces = 0;                   // the reads that took some of them
  bool polled = false;              // it has had a turn to be read

  // It counts against its network: it has sent part of a handshake, or
  // nothing in the time a first packet takes.
  bool Counts(Clock::time_point now) const { return sent > 0 || now - began >= kFirstBytesTime; }
};

using WhichOpenings = std::function<bool(const Opening&)>;

// A connection told its last line: its side is shut, and it closes once
// the caller has closed too, or at its deadline.
struct Farewell {
  UniqueFd fd;
  Clock::time_point deadline;
};

Listener Listen(const ListenAddress& at, WayIn way) {
  sockaddr_storage address{};
  socklen_t length;
  if (at.address.IsV4()) {
    auto& v4 = reinterpret_cast<sockaddr_in&>(address);
    v4.sin_family = AF_INET;
    v4.sin_port = htons(static_cast<uint16_t>(at.port));
    std::memcpy(&v4.sin_addr, at.address.bytes.data() + 12, 4);
    length = sizeof v4;
  } else {
    auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
    v6.sin6_family = AF_INET6;
    v6.sin6_port = htons(static_cast<uint16_t>(at.port));
    std::memcpy(&v6.sin6_addr, at.address.bytes.data(), 16);
    length = sizeof v6;
  }
  UniqueFd fd{socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)};
  if (!fd) SystemFailure("cannot listen on " + at.Text());
  int on = 1;
  setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      listen(fd.Get(), 128) != 0)
    SystemFailure("cannot listen on " + at.Text());
  Listener listener{std::move(fd), way, at};
  // Port 0 takes any free port: the log says which.
  if (getsockname(listener.fd.Get(), reinterpret_cast<sockaddr*>(&address), &length) == 0)
    listener.at.port =
        ntohs(address.ss_family == AF_INET ? reinterpret_cast<sockaddr_in&>(address).sin_port
                                           : reinterpret_cast<sockaddr_in6&>(address).sin6_port);
  return listener;
}

void SendNow(int fd, std::string_view bytes) {
  if (!bytes.empty()) (void)!send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

// The signals the server reads through a descriptor: the nodes' ends, the
// sysop's stop and the log's reopening.
UniqueFd SignalDescriptor() {
  sigset_t signals;
  sigemptyset(&signals);
  for (int signal : {SIGCHLD, SIGTERM, SIGINT, SIGHUP}) sigaddset(&signals, signal);
  if (sigprocmask(SIG_BLOCK, &signals, nullptr) != 0) SystemFailure("sigprocmask");
  std::signal(SIGPIPE, SIG_IGN);
  UniqueFd fd{signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC)};
  if (!fd) SystemFailure("signalfd");
  return fd;
}

// Descriptors 0-2 always open, so that no socket of the server takes their
// numbers (a node's are set up by number).
void KeepStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd)
    if (fcntl(fd, F_GETFD) < 0) open("/dev/null", O_RDWR);
}

std::string HowItEnded(int status) {
  if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    const char* name = sigabbrev_np(WTERMSIG(status));
    return std::string("killed by ") + (name ? std::string("SIG") + name : "signal") + " (" +
           std::to_string(WTERMSIG(status)) + ")";
  }
  return "status " + std::to_string(status);
}

std::string Quoted(const std::string& name) {
  return "\"" + name + "\"";
}

class Server {
 public:
  Server(const ServerOptions& options, const char* program, ServerLog& log)
      : options_(options), program_(program), log_(log), nodes_(options.firstNode, options.nodes) {}
  int Run();

 private:
  void Start();
  void Turn();
  int PollTimeout() const;
  void ReadSignals();
  void ReapNodes();
  void Stop();
  void AcceptFrom(const Listener& listener);
  void TakeConnection(UniqueFd fd, const sockaddr_storage& address, WayIn way);
  void Refuse(UniqueFd fd, const std::string& address, const std::string& why,
              std::string_view line);
  void NoteTurnedAway(const std::string& line);
  // False once the opening is done with (admitted, failed or gone).
  bool ReadOpening(Opening& opening);
  // After the opening took bytes or an answer: false once it is done with.
  bool Proceed(Opening& opening, const std::string& reply);
  void ReadPasswordWork(int fd);
  void ForgetGoneLogins();
  void ReadWaiting(const WhichOpenings& which);
  bool MakeRoom(const WhichOpenings& which);
  size_t CountOpenings(const WhichOpenings& which) const;
  void Admit(Opening& opening);
  struct ClaimedNode {
    int node;
    UniqueFd claim;
  };
  std::optional<ClaimedNode> ClaimFreeNode(std::string& problem);
  void StartNode(Opening& opening, ClaimedNode node, const std::string& name,
                 const std::string& how);
  void SayFarewell(UniqueFd fd, std::string_view line);
  bool ReadFarewell(Farewell& farewell);
  void ExpireDeadlines();

  const ServerOptions& options_;
  const char* program_;
  ServerLog& log_;
  NodeTable nodes_;
  UniqueFd signals_;
  UniqueFd served_;  // the lock that says this server serves the directory
  std::vector<Listener> listeners_;
  std::vector<Opening> openings_;
  std::vector<Farewell> farewells_;
  Clock::time_point acceptPausedUntil_{};
  bool stopping_ = false;
  Clock::time_point killAt_{};
  bool killed_ = false;
  Clock::time_point turnedAwayWindow_{};
  int turnedAway_ = 0, turnedAwayUnlogged_ = 0;
  uint64_t openingsMade_ = 0;
  LoginThrottle throttle_;
  PasswordWork passwordWork_{
      [this](const PasswordWork::Job& job) { return throttle_.NextTry(job.name, job.address); }};
  std::unique_ptr<SshService> ssh_;
  std::unique_ptr<WebService> web_;
};

int Server::Run() {
  Start();
  while (!(stopping_ && nodes_.Empty())) Turn();
  log_.Line("stopped");
  return 0;
}

void Server::Start() {
  if (!options_.shared) served_ = ServeDirectory(options_.dataDir);
  signals_ = SignalDescriptor();
  for (const ListenAddress& at : options_.rlogin) listeners_.push_back(Listen(at, WayIn::kRlogin));
  for (const ListenAddress& at : options_.telnet) listeners_.push_back(Listen(at, WayIn::kTelnet));
  for (const ListenAddress& at : options_.ssh) listeners_.push_back(Listen(at, WayIn::kSsh));
  for (const ListenAddress& at : options_.web) listeners_.push_back(Listen(at, WayIn::kWeb));
  if (!options_.web.empty()) {
    web_ = std::make_unique<WebService>(options_.webPage, options_.webCert, options_.webKey);
    if (web_->Tls()) log_.Line("web calls over TLS with the certificate " + web_->TlsDescription());
  }
  if (!options_.ssh.empty()) {
    ssh_ = std::make_unique<SshService>(options_.dataDir);
    log_.Line(std::string(ssh_->made() ? "made the SSH host key " : "SSH host key ") +
              (options_.dataDir / kSshHostKeyFile).string() + ": ED25519 " + ssh_->fingerprint());
  }
  // Direct callers type their passwords into this process: no core file of
  // it may hold one, nor may another process of the user read its memory.
  if (!options_.telnet.empty() || !options_.ssh.empty() || !options_.web.empty())
    prctl(PR_SET_DUMPABLE, 0);
  constexpr const char* kWayNames[] = {"RLogin", "telnet", "SSH", "web"};
  std::string where;
  for (const Listener& listener : listeners_)
    where += std::string(where.empty() ? "" : ", ") + kWayNames[static_cast<int>(listener.way)] +
             " on " + listener.at.Text();
  log_.Line("serving " + where + "; " + std::to_string(options_.nodes) + " nodes of " +
            std::to_string(options_.minutes) + " minutes in " + options_.dataDir.string());
  for (const LinkedBbs& bbs : options_.bbses) {
    if (bbs.tag.empty()) continue;
    std::string ranges;
    for (const AddressRange& range : bbs.ranges.ranges)
      ranges += (ranges.empty() ? "" : ", ") + range.Text();
    bool client = bbs.user.value_or(options_.rloginUser) == RloginUser::kClient;
    log_.Line("BBS " + bbs.tag + " calls from " + ranges + ", its players named by RLogin's " +
              (client ? "client" : "server") + " user" +
              (TaggedHomes(options_) ? ", kept under its tag" : ""));
  }
  for (const AddressRange& range : options_.allow.ranges)
    if (range.TakesEveryIpv4())
      log_.Line("warning: --allow " + range.Text() + " takes calls from every " +
                (range.TakesEveryone() ? "address" : "IPv4 address") +
                ": the game is open to anyone who can reach this machine");
}

// One wait for whatever comes first, and everything it brought.
void Server::Turn() {
  std::vector<pollfd> fds{{signals_.Get(), POLLIN, 0}};
  bool accepting = !stopping_ && Clock::now() >= acceptPausedUntil_;
  if (accepting)
    for (const Listener& listener : listeners_) fds.push_back({listener.fd.Get(), POLLIN, 0});
  // An opening waiting for its password's hash reads nothing meanwhile.
  for (const Opening& opening : openings_)
    fds.push_back({opening.call->Waiting() ? -1 : opening.fd.Get(), POLLIN, 0});
  for (const Farewell& farewell : farewells_) fds.push_back({farewell.fd.Get(), POLLIN, 0});
  std::vector<NodeCall*> speaking;
  for (NodeCall* call : nodes_.Calls())
    if (call->messages && call->messages->Fd() >= 0) {
      speaking.push_back(call);
      fds.push_back({call->messages->Fd(), POLLIN, 0});
    }
  std::vector<int> hashing = passwordWork_.Fds();
  for (int fd : hashing) fds.push_back({fd, POLLIN, 0});
  // Connections taken this turn come after the ones polled.
  size_t openingsPolled = openings_.size(), farewellsPolled = farewells_.size();
  if (poll(fds.data(), fds.size(), PollTimeout()) < 0 && errno != EINTR) SystemFailure("poll");

  // The openings are read before new connections are taken, so that a
  // caller whose handshake has come is in before anyone can crowd it out.
  size_t listenersAt = 1, at = listenersAt + (accepting ? listeners_.size() : 0);
  for (size_t i = 0; i < openingsPolled; ++i, ++at) {
    openings_[i].polled = true;
    if (fds[at].revents && !ReadOpening(openings_[i])) openings_[i].fd.Reset();
  }
  std::erase_if(openings_, [](const Opening& opening) { return !opening.fd; });
  for (size_t i = 0; i < farewellsPolled; ++i, ++at)
    if (fds[at].revents && !ReadFarewell(farewells_[i])) farewells_[i].fd.Reset();
  std::erase_if(farewells_, [](const Farewell& farewell) { return !farewell.fd; });
  if (accepting)
    for (size_t i = 0; i < listeners_.size(); ++i)
      if (fds[listenersAt + i].revents) AcceptFrom(listeners_[i]);
  for (size_t i = 0; i < speaking.size(); ++i, ++at)
    if (fds[at].revents) speaking[i]->messages->Read();
  for (size_t i = 0; i < hashing.size(); ++i, ++at)
    if (fds[at].revents) ReadPasswordWork(hashing[i]);
  if (fds[0].revents) ReadSignals();
  ExpireDeadlines();
  ForgetGoneLogins();
  passwordWork_.Start();
}

int Server::PollTimeout() const {
  std::vector<Clock::time_point> deadlines;
  for (const Opening& opening : openings_) deadlines.push_back(opening.deadline);
  for (const Farewell& farewell : farewells_) deadlines.push_back(farewell.deadline);
  if (stopping_ && !killed_) deadlines.push_back(killAt_);
  if (std::optional<Clock::time_point> hash = passwordWork_.NextStart()) deadlines.push_back(*hash);
  if (!stopping_ && acceptPausedUntil_ > Clock::now()) deadlines.push_back(acceptPausedUntil_);
  if (deadlines.empty()) return -1;
  auto wait = *std::min_element(deadlines.begin(), deadlines.end()) - Clock::now();
  return static_cast<int>(
      std::clamp<long>(std::chrono::ceil<std::chrono::milliseconds>(wait).count(), 0, 60000));
}

void Server::ReadSignals() {
  signalfd_siginfo info;
  bool reap = false;
  while (read(signals_.Get(), &info, sizeof info) == sizeof info) {
    switch (info.ssi_signo) {
      case SIGCHLD:
        reap = true;
        break;
      case SIGHUP:
        log_.Reopen();
        if (web_ && web_->Tls()) log_.Line(web_->ReloadTls());
        break;
      default:
        if (!stopping_) Stop();
    }
  }
  if (reap) ReapNodes();
}

void Server::ReapNodes() {
  int status;
  for (pid_t pid; (pid = waitpid(-1, &status, WNOHANG)) > 0;) {
    std::optional<NodeCall> call = nodes_.End(pid);
    if (!call) {
      if (web_) web_->Ended(pid);
      continue;
    }
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - call->started);
    call->messages->Read();
    std::string said = call->messages->Said();
    log_.Line("node " + std::to_string(call->node) + " " + call->address.Text() + " " + call->home +
              " " + Quoted(call->name) + " (" + call->how + "): " + HowItEnded(status) + " after " +
              std::to_string(seconds.count()) + " s" +
              (said.empty() ? "" : "; the door said: " + said));
  }
}

// SIGTERM: no more calls, and every node hangs up (the door ends a call on
// SIGTERM as on a lost carrier, after any save under way).
void Server::Stop() {
  stopping_ = true;
  std::vector<pid_t> pids = nodes_.Pids();
  log_.Line("stopping: hanging up " + std::to_string(pids.size()) + " nodes");
  listeners_.clear();
  openings_.clear();
  farewells_.clear();
  for (pid_t pid : pids) kill(pid, SIGTERM);
  killAt_ = Clock::now() + kStopTime;
}

void Server::AcceptFrom(const Listener& listener) {
  // A bounded batch a turn, so one busy listener cannot starve the rest.
  for (int i = 0; i < 64; ++i) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    UniqueFd fd{accept4(listener.fd.Get(), reinterpret_cast<sockaddr*>(&address), &length,
                        SOCK_NONBLOCK | SOCK_CLOEXEC)};
    if (fd) {
      TakeConnection(std::move(fd), address, listener.way);
      continue;
    }
    if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
      log_.Line(std::string("cannot take a call for a second: ") + std::strerror(errno));
      acceptPausedUntil_ = Clock::now() + 1s;
    }
    if (errno != EINTR && errno != ECONNABORTED && errno != EPROTO) return;
  }
}

// A connection refused is told why in a line, and closed.
void Server::TakeConnection(UniqueFd fd, const sockaddr_storage& address, WayIn way) {
  std::optional<PeerAddress> peer = AddressOfSocket(address);
  std::string text = peer ? peer->Text() : "an unknown address";
  const LinkedBbs* bbs = peer ? BbsOf(options_, *peer) : nullptr;
  if (!bbs)
    return Refuse(std::move(fd), text, "not in the allow list",
                  "This game takes no calls from your address.\r\n");
  std::unique_ptr<CallOpening> call;
  std::string home, homeText;
  const uint64_t id = ++openingsMade_;
  if (way == WayIn::kTelnet) {
    call = std::make_unique<TelnetOpening>(options_.dataDir, id);
    home = homeText = kDirectTag;
  } else if (way == WayIn::kSsh) {
    call = std::make_unique<SshOpening>(*ssh_, fd.Get(), options_.dataDir, id);
    home = homeText = kDirectTag;
  } else if (way == WayIn::kWeb) {
    UniqueFd tlsReport;
    if (web_->Tls()) {
      // From here on the connection is the plain bytes its TLS relay gives.
      std::string problem;
      std::optional<TlsRelay> relay = web_->CarryTls(fd.Get(), problem);
      if (!relay) return NoteTurnedAway("refused " + text + ": " + problem);
      fd = std::move(relay->line);
      tlsReport = std::move(relay->report);
    }
    call = std::make_unique<WebOpening>(*web_, options_.dataDir, id, std::move(tlsReport));
    home = homeText = kDirectTag;
  } else {
    call = std::make_unique<RloginOpening>(bbs->user.value_or(options_.rloginUser));
    if (TaggedHomes(options_)) home = bbs->tag;
    homeText = bbs->tag.empty() ? "bbs" : bbs->tag;
  }
  SendNow(fd.Get(), call->Greeting());
  Clock::time_point now = Clock::now(), deadline = now + call->Deadline();
  Opening opening{id, std::move(fd), *peer, std::move(call), home, homeText, now, deadline};
  // A caller that waited to be taken has sent its handshake by now, and
  // comes in without needing room among the openings.
  if (!ReadOpening(opening)) return;
  PeerAddress neighbourhood = peer->Neighbourhood();
  WhichOpenings near = [&](const Opening& o) {
    return o.address.Neighbourhood() == neighbourhood && o.Counts(now);
  };
  if (CountOpenings(near) >= kOpeningsPerNeighbourhood && !MakeRoom(near))
    return Refuse(
        std::move(opening.fd), text,
        std::to_string(kOpeningsPerNeighbourhood) + " connections already opening from its network",
        kCrowded);
  if (openings_.size() >= kOpeningsLimit && !MakeRoom([](const Opening&) { return true; }))
    return Refuse(std::move(opening.fd), text,
                  std::to_string(kOpeningsLimit) + " connections already opening", kCrowded);
  openings_.push_back(std::move(opening));
}

void Server::Refuse(UniqueFd fd, const std::string& address, const std::string& why,
                    std::string_view line) {
  NoteTurnedAway("refused " + address + ": " + why);
  SayFarewell(std::move(fd), line);
}

// Connections turned away before they became calls are logged a line each
// up to a point; beyond it a flood of them is only counted, so that nobody
// can fill the disk by connecting.
void Server::NoteTurnedAway(const std::string& line) {
  Clock::time_point now = Clock::now();
  if (now >= turnedAwayWindow_) {
    turnedAwayWindow_ = now + kTurnedAwayWindow;
    turnedAway_ = 0;
  }
  if (turnedAway_++ >= kTurnedAwayLogged) {
    ++turnedAwayUnlogged_;
    return;
  }
  std::string more;
  if (turnedAwayUnlogged_ > 0)
    more = " (and " + std::to_string(turnedAwayUnlogged_) + " connections before it not logged)";
  turnedAwayUnlogged_ = 0;
  log_.Line(line + more);
}

bool Server::ReadOpening(Opening& opening) {
  char bytes[1024];
  ssize_t got = recv(opening.fd.Get(), bytes, sizeof bytes, MSG_PEEK);
  if (got < 0 && (errno == EAGAIN || errno == EINTR)) return true;
  if (got <= 0) {
    NoteTurnedAway(opening.address.Text() + ": " + opening.call->WhyGone());
    return false;
  }
  std::string reply;
  size_t taken = opening.call->Take({bytes, static_cast<size_t>(got)}, reply);
  (void)!recv(opening.fd.Get(), bytes, taken, 0);
  if (opening.call->HandsOver()) opening.fd = opening.call->HandOver(std::move(opening.fd), reply);
  const size_t took = opening.call->ReadsItsSocket() ? static_cast<size_t>(got) : taken;
  opening.sent += took;
  if (took > 0) {
    opening.heard = Clock::now();
    ++opening.pieces;
  }
  return Proceed(opening, reply);
}

bool Server::Proceed(Opening& opening, const std::string& reply) {
  SendNow(opening.fd.Get(), reply);
  if (std::optional<PasswordWork::Job> job = opening.call->TakeJob()) {
    job->name = opening.call->Name();
    job->address = opening.address;
    passwordWork_.Queue(std::move(*job));
  }
  switch (opening.call->state()) {
    case CallOpening::State::kReading:
      return true;
    case CallOpening::State::kReady:
      Admit(opening);
      return false;
    case CallOpening::State::kDone:
      return false;
    case CallOpening::State::kFailed:
      break;
  }
  NoteTurnedAway(opening.address.Text() + ": closed, " + opening.call->Problem());
  return false;
}

// A hash done: the login it belongs to goes on, when its caller is still
// there. A wrong password is logged with the address and the account,
// never with what was typed, and slows the next try.
void Server::ReadPasswordWork(int fd) {
  std::optional<PasswordWork::Result> result = passwordWork_.Read(fd);
  if (!result) return;
  auto opening = std::find_if(openings_.begin(), openings_.end(),
                              [&](const Opening& o) { return o.id == result->id && o.fd; });
  if (opening == openings_.end()) return;
  std::string reply;
  opening->call->Answered(*result, reply);
  const AccountLogin* login = opening->call->Login();
  if (login && login->lastWrong()) {
    throttle_.Failed(login->name(), opening->address, Clock::now());
    NoteTurnedAway(opening->address.Text() + " direct " + Quoted(login->name()) +
                   ": wrong password (" + std::to_string(login->wrong()) + " of " +
                   std::to_string(AccountLogin::kTries) + ")");
  } else if (login && login->step() == AccountLogin::Step::kReady) {
    throttle_.Succeeded(login->name(), opening->address);
  }
  if (!Proceed(*opening, reply)) opening->fd.Reset();
  std::erase_if(openings_, [](const Opening& o) { return !o.fd; });
}

// Hashes for callers who have gone are not worth their time.
void Server::ForgetGoneLogins() {
  for (uint64_t id : passwordWork_.Ids())
    if (std::none_of(openings_.begin(), openings_.end(),
                     [&](const Opening& o) { return o.id == id; }))
      passwordWork_.Cancel(id);
}

void Server::Admit(Opening& opening) {
  const CallOpening& call = *opening.call;
  std::string name = SafeName(call.Name());
  std::string how = call.Protocol();
  if (!call.TerminalType().empty()) how += ", " + call.TerminalType();
  std::string who =
      opening.address.Text() + " " + opening.homeText + " " + Quoted(name) + " (" + how + ")";
  opening.fd = opening.call->LineForNode(std::move(opening.fd));
  if (!opening.fd) return NoteTurnedAway(who + ": cannot start: " + call.Problem());
  std::string problem;
  std::optional<ClaimedNode> node = ClaimFreeNode(problem);
  if (!node && !problem.empty()) {
    NoteTurnedAway(who + ": cannot start: " + problem);
    return SayFarewell(std::move(opening.fd), kCannotStartLine);
  }
  if (!node) {
    NoteTurnedAway(who + ": all " + std::to_string(options_.nodes) + " nodes busy");
    return SayFarewell(std::move(opening.fd), "All nodes are busy; please call again later.\r\n");
  }
  if (nodes_.CountFrom(opening.address) >= options_.perAddress) {
    NoteTurnedAway(who + ": already " + std::to_string(options_.perAddress) +
                   " calls from this address");
    return SayFarewell(std::move(opening.fd),
                       "Too many calls from your address; please call again later.\r\n");
  }
  StartNode(opening, std::move(*node), name, how);
}

// The lowest of the server's numbers that nobody holds (another server's
// node, a BBS's, or one of this server's before a restart) with a directory
// fit for a call; a number whose files are not is logged and passed over.
// Nothing when every number is held or passed over; `problem` then says
// what is wrong when it is not only that.
std::optional<Server::ClaimedNode> Server::ClaimFreeNode(std::string& problem) {
  if (!MakeNodesDirectory(options_.dataDir, problem)) return std::nullopt;
  for (int node : nodes_.FreeNumbers()) {
    NodeClaim claim = ClaimNode(options_.dataDir, node);
    if (claim.state == NodeClaim::State::kHeld) continue;
    try {
      if (!claim) throw std::runtime_error(claim.why);
      MakeNodeDirectory(NodeDirectory(options_.dataDir, node));
      return ClaimedNode{node, std::move(claim.fd)};
    } catch (const std::exception& error) {
      log_.Line("node " + std::to_string(node) + " passed over: " + error.what());
      problem = "no free node can be used";
    }
  }
  return std::nullopt;
}

void Server::StartNode(Opening& opening, ClaimedNode claimed, const std::string& name,
                       const std::string& how) {
  const int node = claimed.node;
  const CallOpening& call = *opening.call;
  NodeStart start{.node = node,
                  .socket = opening.fd.Get(),
                  .name = name,
                  .home = opening.home,
                  .speed = call.Speed(),
                  .minutes = options_.minutes,
                  .telnet = call.Telnet(),
                  .encoding = call.Encoding(),
                  .dataDir = options_.dataDir,
                  .claim = claimed.claim.Get()};
  try {
    LaunchedNode launched = LaunchNode(start, program_);
    nodes_.Start({node, launched.pid, opening.address, name, opening.homeText, how, Clock::now(),
                  std::make_unique<NodeMessages>(std::move(launched.messages))});
    opening.fd.Reset();
  } catch (const std::exception& error) {
    NoteTurnedAway("node " + std::to_string(node) + " " + opening.address.Text() + " " +
                   opening.homeText + " " + Quoted(name) + ": cannot start: " + error.what());
    SayFarewell(std::move(opening.fd), kCannotStartLine);
  }
}

void Server::SayFarewell(UniqueFd fd, std::string_view line) {
  SendNow(fd.Get(), line);
  shutdown(fd.Get(), SHUT_WR);
  // (Closed in place: a turn may be going through the farewells it polled.)
  auto open = [](const Farewell& farewell) { return bool(farewell.fd); };
  if (static_cast<size_t>(std::count_if(farewells_.begin(), farewells_.end(), open)) >=
      kFarewellsLimit)
    std::find_if(farewells_.begin(), farewells_.end(), open)->fd.Reset();
  farewells_.push_back({std::move(fd), Clock::now() + kFarewellTime});
}

// Closing at once with the caller's bytes unread would reset the connection
// and might lose the last line; the caller's close (or the deadline) ends it.
bool Server::ReadFarewell(Farewell& farewell) {
  char bytes[4096];
  ssize_t got = recv(farewell.fd.Get(), bytes, sizeof bytes, 0);
  return got > 0 || (got < 0 && (errno == EAGAIN || errno == EINTR));
}

void Server::ExpireDeadlines() {
  Clock::time_point now = Clock::now();
  std::erase_if(openings_, [&](const Opening& opening) {
    if (now < opening.deadline) return false;
    NoteTurnedAway(opening.address.Text() + ": closed, no call within " +
                   std::to_string(opening.call->Deadline().count()) + " s");
    return true;
  });
  std::erase_if(farewells_, [&](const Farewell& farewell) { return now >= farewell.deadline; });
  if (stopping_ && !killed_ && now >= killAt_) {
    for (pid_t pid : nodes_.Pids()) kill(pid, SIGKILL);
    killed_ = true;
  }
}

size_t Server::CountOpenings(const WhichOpenings& which) const {
  return static_cast<size_t>(std::count_if(openings_.begin(), openings_.end(), which));
}

// Whatever has come for these openings since the turn began.
void Server::ReadWaiting(const WhichOpenings& which) {
  std::vector<pollfd> fds;
  std::vector<Opening*> polled;
  for (Opening& opening : openings_)
    if (which(opening)) {
      fds.push_back({opening.fd.Get(), POLLIN, 0});
      polled.push_back(&opening);
    }
  if (poll(fds.data(), fds.size(), 0) <= 0) return;
  for (size_t i = 0; i < fds.size(); ++i)
    if (fds[i].revents && !ReadOpening(*polled[i])) polled[i]->fd.Reset();
  std::erase_if(openings_, [](const Opening& opening) { return !opening.fd; });
}

// Openings that are full make room for one more, so that nobody can keep a
// caller out by opening and never finishing: those whose bytes have come
// are read (a finished handshake leaves), and failing that one is closed,
// the one quiet the longest. An opening that has not yet had a turn to be
// read is spared, or a burst of connections would close a caller before
// its handshake was read. False when no room could be made.
bool Server::MakeRoom(const WhichOpenings& which) {
  size_t had = CountOpenings(which);
  ReadWaiting(which);
  if (CountOpenings(which) < had) return true;
  // A caller whose handshake comes slowly goes on sending, while a
  // connection that sent a start and stopped does not, however much of a
  // start it sent: of the openings that have sent in one piece or none
  // (the ones that renew themselves as fast as they are closed), the one
  // quiet the longest goes. One still sending goes only when all are.
  auto stopped = [](const Opening& o) { return o.pieces <= 1; };
  bool anyStopped = std::any_of(openings_.begin(), openings_.end(),
                                [&](const Opening& o) { return which(o) && stopped(o); });
  auto least = openings_.end();
  for (auto o = openings_.begin(); o != openings_.end(); ++o)
    if (which(*o) && o->polled && (stopped(*o) || !anyStopped) &&
        (least == openings_.end() ||
         std::pair(o->heard, o->sent) < std::pair(least->heard, least->sent)))
      least = o;
  if (least == openings_.end()) return false;
  auto quiet = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - least->heard);
  NoteTurnedAway(least->address.Text() + ": closed to make room, quiet for " +
                 std::to_string(quiet.count()) + " ms (" + std::to_string(least->sent) +
                 " of its bytes taken in " + std::to_string(least->pieces) +
                 (least->pieces == 1 ? " read)" : " reads)"));
  SayFarewell(std::move(least->fd), kCrowded);
  openings_.erase(least);
  return true;
}

}  // namespace

int ServeMain(const char* program, int argc, const char* const* argv) {
  KeepStandardDescriptors();
  ServerOptionsResult parsed = ParseServerOptions(argc, argv);
  if (!parsed.options) {
    std::fputs(parsed.text.c_str(), parsed.status == 0 ? stdout : stderr);
    return parsed.status;
  }
  try {
    ServerLog log(parsed.options->log);
    try {
      return Server(*parsed.options, program, log).Run();
    } catch (const std::exception& error) {
      log.Line(std::string("cannot serve: ") + error.what());
    }
  } catch (const std::runtime_error& error) {
    std::fprintf(stderr, "sandreavers serve: cannot open the log %s\n", error.what());
  }
  return 1;
}
