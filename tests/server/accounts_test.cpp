// The accounts file and the login's steps, on a scratch game directory.
#include "server/accounts.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "server/account_login.h"
#include "store/file_error.h"
#include "support/scratch_directory.h"

namespace {

// Binary mode keeps each \r\n as it is on disk, so a comparison sees the exact bytes; a file that
// cannot be opened reads as an empty string.
std::string Read(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace

TEST(Accounts, WhatANameAndAPasswordMayHold) {
  for (std::string_view name : {"Bob", "Ann Lee", "d'Artagnan", "R2-D2_x", "a"})
    EXPECT_EQ(AccountNameProblem(name), "") << name;
  // One rule broken by each: empty, digits alone, a control byte, double quotes, a leading [b]
  // tag, bytes beyond ASCII, and a length of 31 characters.
  for (std::string_view name :
       {"", "123", "Bob\x1b", "\"Bob\"", "[b]Bob", "B\xc3\xa9", "thirty-one characters long name"})
    EXPECT_NE(AccountNameProblem(name), "") << name;
  for (std::string_view password : {"12345678", "p\xc3\xa9ssw\xc3\xb6rd", "with blanks in it"})
    EXPECT_EQ(PasswordProblem(password), "") << password;
  // The password is a std::string because the last case holds a NUL, which would end a C string
  // early; hence also its explicit length of 9.
  struct Case {
    std::string password;
    // After the two length cases (7 characters, and 129 bytes against a limit of 128) every
    // password has at least 8 bytes, so only its content can be the reason for refusing it. Broken
    // and overlong UTF-8 share the message for control characters, as does U+009B, which is a
    // control character though its two bytes are valid UTF-8.
    const char* says;
  } bad[] = {{"1234567", "at least 8"},          {std::string(129, 'x'), "at most 128 bytes"},
             {"tab\there123", "control"},        {"esc\x1b[A12345", "control"},
             {"bad\xc3\x28utf8", "control"},     {"overlong\xc0\xaf", "control"},
             {"c1 \xc2\x9b control", "control"}, {std::string("nul\0byte1", 9), "control"}};
  for (const Case& c : bad)
    EXPECT_NE(PasswordProblem(c.password).find(c.says), std::string::npos) << c.password;
}

TEST(Accounts, TheFileIsTheOwnersAloneAndKeepsWhatItCannotRead) {
  ScratchDirectory game("accounts");
  std::ofstream(game.path / kAccountsFile, std::ios::binary)
      << "a line no account\r\n\"Ann\",\"h1\"\r\n";
  // Readable by everyone to begin with, so the 0600 checked below must come from the rewrite and
  // not from how the file was made.
  chmod((game.path / kAccountsFile).c_str(), 0644);
  EXPECT_TRUE(SetNewPassword(game.path, "Bob", "h2"));
  EXPECT_FALSE(SetNewPassword(game.path, "ANN", "h3")) << "Ann has a password";
  // The unreadable line keeps its place and bytes, Bob goes to the end, and the refused "ANN" has
  // left h1 alone.
  EXPECT_EQ(Read(game.path / kAccountsFile),
            "a line no account\r\n\"Ann\",\"h1\"\r\n\"Bob\",\"h2\"\r\n");
  struct stat file {};
  ASSERT_EQ(stat((game.path / kAccountsFile).c_str(), &file), 0);
  EXPECT_EQ(file.st_mode & 07777, 0600u);
  EXPECT_TRUE(ResetAccount(game.path, "ann"));
  EXPECT_TRUE(SetNewPassword(game.path, "Ann", "h4")) << "a reset account chooses anew";
  EXPECT_EQ(FindAccount(game.path, "ANN")->hash, "h4");
  EXPECT_FALSE(RemoveAccount(game.path, "Cy"));

  std::filesystem::remove(game.path / kAccountsFile);
  // A plain blocking open of a FIFO waits for a writer, and none comes here: a lookup that opened
  // it that way would hang instead of throwing.
  ASSERT_EQ(mkfifo((game.path / kAccountsFile).c_str(), 0600), 0);
  EXPECT_THROW(FindAccount(game.path, "Ann"), FileError);
}

// The steps of a login, with the hashes answered by hand: a new name's
// password typed twice, three wrong answers for a known one.
TEST(AccountLogin, ChoosesTwiceAndEndsAfterThreeWrongAnswers) {
  ScratchDirectory game("login");
  AccountLogin fresh(game.path, 1);
  EXPECT_TRUE(fresh.Echo());
  EXPECT_NE(fresh.Line("new warrior", false).find("Choose a password"), std::string::npos);
  EXPECT_FALSE(fresh.Echo());
  EXPECT_NE(fresh.Line("first-try", false).find("Once more"), std::string::npos);
  EXPECT_NE(fresh.Line("another-one", false).find("The two differ."), std::string::npos);
  // A mismatch drops both entries, so the choice starts over and takes two more equal lines before
  // there is a job.
  fresh.Line("first-try", false);
  fresh.Line("first-try", false);
  std::optional<PasswordWork::Job> job = fresh.TakeJob();
  ASSERT_TRUE(job);
  EXPECT_TRUE(job->make);
  EXPECT_EQ(job->name, "New Warrior");
  // The login hashes nothing itself: it hands out a job and waits for the answer, which carries
  // the number the login was made with. This answer is also what writes the account to the file.
  fresh.Answered({1, true, "stored-hash"});
  EXPECT_EQ(fresh.step(), AccountLogin::Step::kReady);
  EXPECT_EQ(FindAccount(game.path, "new warrior")->hash, "stored-hash");

  AccountLogin known(game.path, 2);
  EXPECT_NE(known.Line("New Warrior", false).find("Password: "), std::string::npos);
  for (int wrong = 1; wrong <= AccountLogin::kTries; ++wrong) {
    // The second try is an empty line marked as refused; it must still yield a job, so that it
    // takes as long a way round as a wrong guess and uses up a try.
    known.Line(wrong == 2 ? "" : "guess-guess", wrong == 2);  // a refused line counts too
    ASSERT_TRUE(known.TakeJob()) << wrong;
    std::string told = known.Answered({2, false, ""});
    EXPECT_TRUE(known.lastWrong());
    EXPECT_EQ(known.step(), wrong < AccountLogin::kTries ? AccountLogin::Step::kPassword
                                                         : AccountLogin::Step::kFailed)
        << told;
  }
  EXPECT_EQ(known.problem(), "3 wrong passwords");
}
