/*
 * Creates a game directory's membership and reads it back: the identity, the secret key and the
 * league's configuration. InitMember checks the identity, writes the key and then the identity
 * file. ReadMemberIdentity puts the file's values through the same CheckIdentity, so a LEAGUE.TAG
 * edited by hand meets the rules of a new one. ReadLeagueConfig in turn compares the league's name
 * with that identity.
 */
#include "league/league_member.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/unique_fd.h"
#include "league/league_text.h"
#include "store/atomic_file.h"

namespace fs = std::filesystem;

namespace {

constexpr int kMostQuietDays = 3650;

// Turns the two failed outcomes of a bounded read into a LeagueError that names the file, so
// callers deal with bytes alone.
std::string ReadLeagueFile(const fs::path& file, size_t limit) {
  BoundedRead read = ReadBoundedFile(file, limit);
  if (read.outcome == BoundedRead::kMissing) throw LeagueError(file.string() + ": missing");
  if (read.outcome == BoundedRead::kRefused) throw LeagueError(file.string() + ": " + read.reason);
  return read.bytes;
}

// One keyword and its value a line. The reader splits at the first blank, so "bbs Red Dune" gives
// back "Red Dune", blanks and all.
std::string IdentityText(const MemberIdentity& id) {
  return "league " + id.league + "\ntag " + id.tag + "\nbbs " + id.bbs + "\nquiet-days " +
         std::to_string(id.quietDays) + "\n";
}

// The values go into LEAGUE.TAG unescaped. Refusing control bytes keeps a line end out of a name,
// where it would start another field.
void CheckIdentity(const MemberIdentity& id) {
  if (!ShowableText(id.league, kLongestLeagueName))
    throw LeagueError("the league's name is empty, longer than 60 or holds control bytes");
  if (!ValidLeagueTag(id.tag))
    throw LeagueError("the tag \"" + id.tag + "\" is not 1 to 8 letters and digits");
  if (!ShowableText(id.bbs, kLongestLeagueName))
    throw LeagueError("the BBS name is empty, longer than 60 or holds control bytes");
  if (id.quietDays < 1 || id.quietDays > kMostQuietDays)
    throw LeagueError("the quiet days are not from 1 to 3650");
}

// The key is written once, by this process alone, owner-only from its
// first byte.
void WriteSecretKey(const fs::path& file, const SecretKey& secret) {
  // O_EXCL fails when anything stands under the name already, so an existing key is not
  // overwritten. The mode is given at creation, which leaves no moment when group or others could
  // open the file.
  UniqueFd fd(open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) throw LeagueError(file.string() + ": " + std::strerror(errno));
  const std::string hex =
      HexText({reinterpret_cast<const char*>(secret.bytes.data()), secret.bytes.size()}) + "\n";
  // A short write counts as a failure too, and fsync has the key on disk before InitMember goes on
  // to the identity.
  if (write(fd.Get(), hex.data(), hex.size()) != static_cast<ssize_t>(hex.size()) ||
      fsync(fd.Get()) != 0) {
    // The reason is kept before unlink can change errno. The partial file has to go, or the next
    // InitMember would take it for a key.
    const std::string why = std::strerror(errno);
    unlink(file.c_str());
    throw LeagueError(file.string() + ": " + why);
  }
}

}  // namespace

void InitMember(const fs::path& dir, const MemberIdentity& identity) {
  CheckIdentity(identity);
  const fs::path keyFile = dir / kLeagueKeyFile;
  std::error_code error;
  // symlink_status looks at the name itself, so a link that leads nowhere also counts as a key in
  // place.
  if (fs::exists(fs::symlink_status(keyFile, error)))
    throw LeagueError(keyFile.string() + " already exists: this directory is a member already");
  PublicKey pub;
  SecretKey secret;
  MakeKeyPair(pub, secret);
  // The key goes first: of two runs at once, O_EXCL lets one through, and the other throws before
  // it touches the identity file.
  WriteSecretKey(keyFile, secret);
  FileReplacement files;
  files.Add(dir / kLeagueMemberFile, IdentityText(identity));
  files.Commit();
}

std::optional<MemberIdentity> ReadMemberIdentity(const fs::path& dir) {
  const fs::path file = dir / kLeagueMemberFile;
  // A missing file alone means "no member"; a file that is there but refused gets its error from
  // ReadLeagueFile below.
  if (ReadBoundedFile(file, kKilobyte).outcome == BoundedRead::kMissing) return std::nullopt;
  MemberIdentity id;
  const std::string text = ReadLeagueFile(file, 4 * kKilobyte);
  // Unknown keywords are passed over, and of a repeated one the last value counts.
  for (std::string_view line : TextLines(text)) {
    auto [keyword, value] = SplitWord(line);
    if (keyword == "league") id.league = value;
    if (keyword == "tag") id.tag = value;
    if (keyword == "bbs") id.bbs = value;
    // Text that is no number, or is above 3650, becomes 0, which CheckIdentity refuses. Without
    // the line the default of 7 days stands.
    if (keyword == "quiet-days")
      id.quietDays = static_cast<int>(ParseSigned(value, 0, kMostQuietDays).value_or(0));
  }
  try {
    CheckIdentity(id);
  } catch (const LeagueError& error) {
    throw LeagueError(file.string() + ": " + error.what());
  }
  return id;
}

void ReadSecretKey(const fs::path& dir, SecretKey& secret) {
  const fs::path file = dir / kLeagueKeyFile;
  struct stat info {};
  // lstat describes the link and not its target, without which the test for a link below could not
  // find one.
  if (lstat(file.c_str(), &info) != 0)
    throw LeagueError(file.string() + ": " + std::strerror(errno));
  if (S_ISLNK(info.st_mode))
    throw LeagueError(file.string() + ": a symbolic link; the key must be a file of its own");
  // 077 picks out the bits of group and others: 0600 leaves 0 and passes, 0640 leaves 040 and is
  // refused.
  if ((info.st_mode & 077) != 0)
    throw LeagueError(file.string() +
                      ": others may read it; chmod 600 it (and ask whether it leaked)");
  std::string text = ReadLeagueFile(file, kKilobyte);
  // The key is the first line, 128 hex digits for 64 bytes. A file without lines gives an empty
  // text, which FromHex refuses for its length.
  auto bytes = FromHex(TextLines(text).empty() ? "" : TextLines(text)[0], secret.bytes.size());
  std::fill(text.begin(), text.end(), '\0');
  if (!bytes) throw LeagueError(file.string() + ": not a secret key");
  std::copy(bytes->begin(), bytes->end(), secret.bytes.begin());
  std::fill(bytes->begin(), bytes->end(), '\0');
}

std::string OwnMemberLine(const fs::path& dir) {
  auto identity = ReadMemberIdentity(dir);
  if (!identity)
    throw LeagueError((dir / kLeagueMemberFile).string() + ": missing; run league init");
  SecretKey secret;
  ReadSecretKey(dir, secret);
  // The public key is taken from the secret one, so the line handed out matches the key that will
  // sign.
  return MemberLine({identity->tag, identity->bbs, PublicOf(secret)});
}

LeagueConfig ReadLeagueConfig(const fs::path& dir) {
  const fs::path file = dir / kLeagueConfigFile;
  LeagueConfig config;
  try {
    config = ParseLeagueConfig(ReadLeagueFile(file, kMegabyte));
  } catch (const LeagueError& error) {
    throw LeagueError(file.string() + ": " + error.what());
  }
  // A directory without an identity has nothing to compare and passes with whatever league
  // LEAGUE.CFG names.
  if (auto identity = ReadMemberIdentity(dir); identity && identity->league != config.name)
    throw LeagueError(file.string() + " is the league \"" + config.name +
                      "\", but this member joined \"" + identity->league + "\"");
  return config;
}
