/*
 * Walks one caller from a name to a checked or newly chosen password, as a state machine over
 * step_. Line() takes each finished line and returns the text to send back. A password that is
 * ready for hashing becomes job_ and moves the login to kHashing, where it rests until the job is
 * fetched with TakeJob() and its result given to Answered(). What NameLine() found in the accounts
 * file is carried in hash_: filled means check against it, empty means store a new one.
 */
#include "server/account_login.h"

#include <sodium.h>

#include "base/text.h"
#include "server/accounts.h"
#include "store/file_error.h"

namespace {

// sodium_memzero is used because a plain memset before clear() may be optimised away; clear()
// alone would leave the characters in the buffer.
void Wipe(std::string& secret) {
  if (!secret.empty()) sodium_memzero(secret.data(), secret.size());
  secret.clear();
}

constexpr std::string_view kPasswordPrompt = "Password: ";
constexpr std::string_view kChoosePrompt = "Choose a password (8 to 128 bytes; it is not shown): ";
constexpr std::string_view kConfirmPrompt = "Once more, to be sure: ";

}  // namespace

// A caller can hang up between the two typings, or before the job is fetched, so both places may
// still hold a password here.
AccountLogin::~AccountLogin() {
  Wipe(chosen_);
  if (job_) Wipe(job_->password);
}

std::string_view AccountLogin::Prompt() const {
  switch (step_) {
    case Step::kName:
      return kNamePrompt;
    case Step::kPassword:
      return kPasswordPrompt;
    case Step::kChoose:
      return kChoosePrompt;
    case Step::kConfirm:
      return kConfirmPrompt;
    default:
      return "";
  }
}

std::string AccountLogin::Fail(std::string problem, std::string_view told) {
  step_ = Step::kFailed;
  problem_ = std::move(problem);
  return std::string(told);
}

// Trims outer blanks, then looks the name up: "  ann " has its first letter at 2 and last at 4, so
// substr(2, 3) gives "ann". An unusable name leaves step_ at kName and asks again.
std::string AccountLogin::NameLine(std::string_view line) {
  std::string name(line);
  size_t first = name.find_first_not_of(' ');
  name =
      first == std::string::npos ? "" : name.substr(first, name.find_last_not_of(' ') - first + 1);
  if (name.empty()) return std::string(kNamePrompt);
  if (std::string problem = AccountNameProblem(name); !problem.empty())
    return problem + "\r\n" + std::string(kNamePrompt);
  ProperName(name);
  std::optional<Account> account;
  try {
    account = FindAccount(dataDir_, name);
  } catch (const FileError& error) {
    return Fail("cannot read the accounts: " + std::string(error.what()),
                "The game cannot start just now; please call again later.\r\n");
  }
  // A known account keeps the spelling in the file, whatever letter case was typed.
  name_ = account ? account->name : name;
  // A reset account is treated like an unknown name: hash_ stays empty, which Answered() relies
  // on.
  if (account && !account->hash.empty()) {
    hash_ = account->hash;
    step_ = Step::kPassword;
  } else {
    step_ = Step::kChoose;
  }
  return std::string(Prompt());
}

std::string AccountLogin::Line(std::string_view line, bool refused) {
  if (step_ == Step::kName)
    return refused ? "That name cannot be used.\r\n" + std::string(kNamePrompt) : NameLine(line);
  std::string told = "\r\n";  // the line's end, which is not echoed either
  if (step_ == Step::kPassword) {
    // Every answer is checked alike, a malformed one too, and counts.
    job_ = PasswordWork::Job{.id = id_,
                             .make = false,
                             .password = refused ? std::string() : std::string(line),
                             .hash = hash_,
                             .notBefore = {},
                             .name = name_,
                             .address = {}};
    step_ = Step::kHashing;
    return told;
  }
  // The second typing skips PasswordProblem(), since it need only equal chosen_, which has passed
  // it already.
  if (refused || (step_ != Step::kConfirm && !PasswordProblem(line).empty())) {
    std::string problem =
        refused ? "A password takes no control keys and at most 128 bytes." : PasswordProblem(line);
    // Set before Prompt() is called, so that the caller is asked to choose again, not to confirm.
    if (step_ == Step::kConfirm) step_ = Step::kChoose;
    return told + problem + "\r\n" + std::string(Prompt());
  }
  switch (step_) {
    case Step::kChoose:
      chosen_ = line;
      step_ = Step::kConfirm;
      return told + std::string(kConfirmPrompt);
    case Step::kConfirm:
      if (line != chosen_) {
        Wipe(chosen_);
        step_ = Step::kChoose;
        return told + "The two differ.\r\n" + std::string(kChoosePrompt);
      }
      job_ = PasswordWork::Job{.id = id_,
                               .make = true,
                               .password = chosen_,
                               .hash = "",
                               .notBefore = {},
                               .name = name_,
                               .address = {}};
      // The job holds its own copy by now, so chosen_ is no longer needed.
      Wipe(chosen_);
      step_ = Step::kHashing;
      return told;
    default:
      return "";
  }
}

std::optional<PasswordWork::Job> AccountLogin::TakeJob() {
  std::optional<PasswordWork::Job> job = std::move(job_);
  // Moving from an optional leaves it engaged, so without the reset a second call would hand out
  // an emptied job.
  job_.reset();
  return job;
}

std::string AccountLogin::Answered(const PasswordWork::Result& result) {
  lastWrong_ = false;
  if (hash_.empty()) {  // a new password
    if (!result.ok) return Fail("no memory to hash a password", "Please call again later.\r\n");
    try {
      // The account was looked up when the name was typed; another call may have set a password
      // since, and then this one must not replace it.
      if (!SetNewPassword(dataDir_, name_, result.hash))
        return Fail("another call chose the password first",
                    "That name was taken a moment ago; please call again.\r\n");
    } catch (const FileError& error) {
      return Fail("cannot write the accounts: " + std::string(error.what()),
                  "The game cannot start just now; please call again later.\r\n");
    }
    step_ = Step::kReady;
    return "";
  }
  if (result.ok) {
    step_ = Step::kReady;
    return "";
  }
  lastWrong_ = true;
  // Counted before the comparison: the first two wrong answers ask again, the third makes 3 >= 3
  // and ends the login.
  if (++wrong_ >= kTries)
    return Fail(std::to_string(kTries) + " wrong passwords", "Wrong password; goodbye.\r\n");
  step_ = Step::kPassword;
  return "Wrong password.\r\n" + std::string(kPasswordPrompt);
}
