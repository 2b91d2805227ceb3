#include "server/ssh_opening.h"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "link/socket_link.h"
#include "server/account_keys.h"
#include "server/accounts.h"
#include "server/server_log.h"
#include "server/ssh_relay.h"
#include "store/file_error.h"
#include "store/game_data.h"

// libssh's message interface is marked for replacement by callbacks, but
// only it lets a password's answer wait for its hash in another process:
// a callback must answer at once, holding up the whole loop.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

SshService::SshService(const std::filesystem::path& dataDir) : host_(LoadOrMakeHostKey(dataDir)) {
  ssh_init();
  bind_ = ssh_bind_new();
  if (!bind_ || ssh_bind_options_set(bind_, SSH_BIND_OPTIONS_IMPORT_KEY, host_.key.get()) != SSH_OK)
    throw std::runtime_error("cannot set up SSH");
  // The key is the bind's now.
  (void)host_.key.release();
}

SshService::~SshService() {
  ssh_bind_free(bind_);
}

SshOpening::SshOpening(const SshService& service, int socket, std::filesystem::path dataDir,
                       uint64_t id)
    : login_(dataDir, id), dataDir_(std::move(dataDir)) {
  SendAtOnce(socket);  // as on the door's own sockets
  session_ = ssh_new();
  int copy = fcntl(socket, F_DUPFD_CLOEXEC, 3);
  if (!session_ || copy < 0) {
    if (copy >= 0) close(copy);
    Fail("cannot set up SSH");
    return;
  }
  if (ssh_bind_accept_fd(service.bind(), session_, copy) != SSH_OK) {
    close(copy);
    Fail(std::string("cannot set up SSH: ") + ssh_get_error(service.bind()));
    return;
  }
  ssh_set_blocking(session_, 0);
  ssh_set_auth_methods(session_, SSH_AUTH_METHOD_PASSWORD | SSH_AUTH_METHOD_PUBLICKEY);
  Run();
}

SshOpening::~SshOpening() {
  if (pending_) ssh_message_free(pending_);
  // The channel goes with its session; a relay holds its own copy.
  if (session_) ssh_free(session_);
}

size_t SshOpening::Take(std::string_view, std::string&) {
  Run();
  return 0;
}

CallOpening::State SshOpening::state() const {
  if (!problem_.empty()) return State::kFailed;
  return shell_ ? State::kReady : State::kReading;
}

std::string SshOpening::TerminalType() const {
  std::string type = terminal_.empty() ? "no terminal" : LogEscaped(terminal_);
  return type + ", " + std::to_string(columns_) + "x" + std::to_string(rows_);
}

void SshOpening::Fail(std::string problem) {
  if (problem_.empty()) problem_ = std::move(problem);
}

void SshOpening::Run() {
  if (!problem_.empty() || shell_) return;
  if (!exchanged_) {
    int done = ssh_handle_key_exchange(session_);
    if (done == SSH_AGAIN) return;
    if (done != SSH_OK) return Fail(std::string("no SSH key exchange: ") + ssh_get_error(session_));
    exchanged_ = true;
  }
  while (problem_.empty() && !shell_ && !Waiting()) {
    ssh_message message = ssh_message_get(session_);
    if (!message) {
      // A session broken by what the caller sent reads nothing more, and
      // its socket would keep the loop awake until the deadline.
      if ((ssh_get_status(session_) & (SSH_CLOSED | SSH_CLOSED_ERROR)) ||
          ssh_get_error_code(session_) == SSH_FATAL || !ssh_is_connected(session_))
        Fail(std::string("the caller's SSH closed: ") + ssh_get_error(session_));
      return;
    }
    if (++requests_ > kRequestLimit) {
      ssh_message_free(message);
      return Fail(std::to_string(kRequestLimit) + " requests and no shell");
    }
    Handle(message);
  }
}

// Each request is answered here and freed, except a password on its way
// to be checked.
void SshOpening::Handle(ssh_message message) {
  const int type = ssh_message_type(message), subtype = ssh_message_subtype(message);
  if (type == SSH_REQUEST_AUTH && !authenticated_) return Authenticate(message);
  if (authenticated_ && type == SSH_REQUEST_CHANNEL_OPEN && subtype == SSH_CHANNEL_SESSION &&
      !channel_) {
    channel_ = ssh_message_channel_request_open_reply_accept(message);
    if (!channel_) Fail("cannot open the session's channel");
  } else if (authenticated_ && type == SSH_REQUEST_CHANNEL && channel_ &&
             ssh_message_channel_request_channel(message) == channel_) {
    return ChannelRequest(message);
  } else {
    // Forwarding, a second channel, and everything before the login.
    ssh_message_reply_default(message);
  }
  ssh_message_free(message);
}

void SshOpening::ChannelRequest(ssh_message message) {
  switch (ssh_message_subtype(message)) {
    case SSH_CHANNEL_REQUEST_PTY:
      terminal_ = std::string(ssh_message_channel_request_pty_term(message)).substr(0, 64);
      columns_ = ssh_message_channel_request_pty_width(message);
      rows_ = ssh_message_channel_request_pty_height(message);
      ssh_message_channel_request_reply_success(message);
      break;
    case SSH_CHANNEL_REQUEST_WINDOW_CHANGE:
      columns_ = ssh_message_channel_request_pty_width(message);
      rows_ = ssh_message_channel_request_pty_height(message);
      break;
    case SSH_CHANNEL_REQUEST_SHELL:
      ssh_message_channel_request_reply_success(message);
      shell_ = true;
      break;
    default:  // exec, subsystems, the agent, X11, the environment
      ssh_message_reply_default(message);
  }
  ssh_message_free(message);
}

// The account is the one the first request names; a client that names
// another later is refused it.
void SshOpening::Authenticate(ssh_message message) {
  const char* user = ssh_message_auth_user(message);
  std::string name = user ? user : "";
  if (user_.empty() && AccountNameProblem(name).empty()) {
    user_ = name;
    (void)login_.Line(name, false);
    if (login_.step() == AccountLogin::Step::kFailed) Fail(login_.problem());
  }
  const int method = ssh_message_subtype(message);
  if (user_.empty() || !SameName(name, user_) || !problem_.empty()) {
    ssh_message_reply_default(message);
  } else if (method == SSH_AUTH_METHOD_PASSWORD) {
    return Password(message);
  } else if (method == SSH_AUTH_METHOD_PUBLICKEY) {
    PublicKey(message);
  } else {
    ssh_message_reply_default(message);  // lists the methods there are
  }
  ssh_message_free(message);
}

// A known account's password is checked as any direct caller's; a new
// name (or one the sysop reset) takes the password it gives as its own
// once it is one the accounts allow.
void SshOpening::Password(ssh_message message) {
  const char* given = ssh_message_auth_password(message);
  std::string password = given ? given : "";
  bool refused = !PasswordProblem(password).empty();
  if (login_.step() == AccountLogin::Step::kPassword) {
    login_.Line(password, refused);
  } else if (!refused && login_.step() == AccountLogin::Step::kChoose) {
    login_.Line(password, false);
    login_.Line(password, false);
  }
  sodium_memzero(password.data(), password.size());
  if (login_.step() != AccountLogin::Step::kHashing) {
    ssh_message_reply_default(message);
    ssh_message_free(message);
    return;
  }
  pending_ = message;
}

void SshOpening::PublicKey(ssh_message message) {
  bool known = false;
  try {
    known = login_.step() == AccountLogin::Step::kPassword &&
            AccountHasKey(dataDir_, login_.name(), ssh_message_auth_pubkey(message));
  } catch (const FileError& error) {
    Fail("cannot read the account keys: " + std::string(error.what()));
  }
  if (!known) return (void)ssh_message_reply_default(message);
  switch (ssh_message_auth_publickey_state(message)) {
    case SSH_PUBLICKEY_STATE_NONE:  // the client asks whether the key would do
      ssh_message_auth_reply_pk_ok_simple(message);
      break;
    case SSH_PUBLICKEY_STATE_VALID:  // and signed with it
      authenticated_ = true;
      ssh_message_auth_reply_success(message, 0);
      break;
    default:
      ssh_message_reply_default(message);
  }
}

void SshOpening::Answered(const PasswordWork::Result& result, std::string&) {
  (void)login_.Answered(result);
  if (!pending_) return;
  if (login_.step() == AccountLogin::Step::kReady) {
    authenticated_ = true;
    ssh_message_auth_reply_success(pending_, 0);
  } else {
    ssh_message_reply_default(pending_);
    if (login_.step() == AccountLogin::Step::kFailed) Fail(login_.problem());
  }
  ssh_message_free(pending_);
  pending_ = nullptr;
  Run();
}

UniqueFd SshOpening::LineForNode(UniqueFd socket) {
  UniqueFd line = StartSshRelay(session_, channel_);
  if (!line) Fail("cannot start the call's SSH relay: " + std::string(std::strerror(errno)));
  socket.Reset();
  return line;
}
