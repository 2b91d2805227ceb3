#pragma once
// A direct caller's login, line by line, whatever line it comes on: the
// name, then the account's password, or for a new name (or one the sysop
// reset) a password chosen and typed twice. The hashing is handed out as
// jobs (server/password_work.h), so the login never holds up its line's
// loop. Three wrong passwords end it.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "server/password_work.h"

class AccountLogin {
 public:
  enum class Step { kName, kPassword, kChoose, kConfirm, kHashing, kReady, kFailed };
  static constexpr int kTries = 3;

  AccountLogin(std::filesystem::path dataDir, uint64_t id)
      : dataDir_(std::move(dataDir)), id_(id) {}
  ~AccountLogin();

  Step step() const { return step_; }
  // What the caller is asked for now.
  std::string_view Prompt() const;
  // Whether what the caller types now is shown (never for a password).
  bool Echo() const { return step_ == Step::kName; }
  // A whole line as typed: `refused` when it held control keys or ran past
  // any name's or password's length. What the caller is told back.
  std::string Line(std::string_view line, bool refused);
  // The hash to run now, once.
  std::optional<PasswordWork::Job> TakeJob();
  // The hash's answer; what the caller is told.
  std::string Answered(const PasswordWork::Result& result);

  const std::string& name() const { return name_; }
  // Why the login failed (kFailed); for the log, never what was typed.
  const std::string& problem() const { return problem_; }
  // After a checked password: whether it was wrong (for the server's delays).
  bool lastWrong() const { return lastWrong_; }
  int wrong() const { return wrong_; }

 private:
  std::string NameLine(std::string_view line);
  std::string Fail(std::string problem, std::string_view told);
  std::filesystem::path dataDir_;
  uint64_t id_;
  Step step_ = Step::kName;
  std::string name_, hash_, chosen_;
  std::optional<PasswordWork::Job> job_;
  std::string problem_;
  int wrong_ = 0;
  bool lastWrong_ = false;
};

inline constexpr std::string_view kNamePrompt = "\r\nWhat is your name, warrior? ";
