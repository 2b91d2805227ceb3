// The server's pieces that need no network: the RLogin handshake, the
// telnet name prompt, terminal types, address ranges, its options and the
// node's drop file and command line as the door reads them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "door/drop_file.h"
#include "door/link_choice.h"
#include "server/accounts.h"
#include "server/call_opening.h"
#include "server/node_launch.h"
#include "server/node_messages.h"
#include "server/node_table.h"
#include "server/peer_address.h"
#include "server/rlogin_handshake.h"
#include "server/server_log.h"
#include "server/server_options.h"
#include "server/terminal_encoding.h"
#include "support/scratch_directory.h"

namespace {

using namespace std::string_literals;

// The s suffix keeps the embedded NULs; without it the string would be built from a const char*
// and end at the very first byte. The handshake is 30 bytes: the opening NUL, "bbsuser" and its
// NUL (8), "Blade" and its NUL (6), "ansi-bbs/38400" and its NUL (15).
const std::string kHandshake = "\0bbsuser\0Blade\0ansi-bbs/38400\0"s;

TEST(RloginHandshake, TakesTheFourFieldsInAnyPiecesAndNothingAfterThem) {
  // The sizes move the breaks around inside the fields. Pieces of 1, 2 and 30 end exactly on the
  // last NUL, but pieces of 7 reach it from offset 28, where Feed is given "0", the NUL and "keys"
  // together and has to return 2 so that taken stops at 30.
  for (size_t piece : {size_t{1}, size_t{2}, size_t{7}, kHandshake.size()}) {
    RloginHandshake handshake;
    std::string bytes = kHandshake + "keys";
    size_t taken = 0;
    // Feed returns how many bytes it used, and the next piece starts right after them. The loop
    // ends when the state leaves kReading, so a handshake that stopped making progress would hang
    // this test rather than fail it.
    while (handshake.state() == RloginHandshake::State::kReading)
      taken += handshake.Feed(std::string_view(bytes).substr(taken, piece));
    EXPECT_EQ(taken, kHandshake.size()) << "pieces of " << piece;
    EXPECT_EQ(handshake.state(), RloginHandshake::State::kDone);
    EXPECT_EQ(handshake.clientUser(), "bbsuser");
    EXPECT_EQ(handshake.serverUser(), "Blade");
    EXPECT_EQ(handshake.TerminalType(), "ansi-bbs");
    EXPECT_EQ(handshake.Speed(), "38400");
  }
}

TEST(RloginHandshake, RefusesWhatNoClientSends) {
  // The first case lacks the opening NUL. The second puts one byte more than kFieldLimit in the
  // first field. The third completes a short first field and then overruns the second with 10 MB,
  // so the limit has to hold for later fields as well.
  struct Case {
    std::string bytes;
    const char* problem;
  } cases[] = {
      {"GET / HTTP/1.0\r\n", "NUL"},
      {"\0"s + std::string(RloginHandshake::kFieldLimit + 1, 'x'), "longer than"},
      {"\0a\0"s + std::string(10 * 1024 * 1024, 'x'), "longer than"},
  };
  for (const Case& c : cases) {
    RloginHandshake handshake;
    size_t taken = handshake.Feed(c.bytes);
    EXPECT_EQ(handshake.state(), RloginHandshake::State::kBad);
    EXPECT_NE(handshake.problem().find(c.problem), std::string::npos) << handshake.problem();
    // An accepted handshake is at most three full fields and four NULs, hence 3 * kFieldLimit + 4.
    // Holding the 10 MB case to that bound shows that Feed gives up early instead of reading
    // through everything it is handed.
    EXPECT_LE(taken, 3 * RloginHandshake::kFieldLimit + 4);
  }
  // A terminal field without a speed has none.
  RloginHandshake bare;
  bare.Feed("\0a\0b\0vt100\0"s);
  EXPECT_EQ(bare.TerminalType(), "vt100");
  EXPECT_EQ(bare.Speed(), "");
}

TEST(RloginOpening, AnswersTheNulOnceDoneAndNeedsAName) {
  RloginOpening opening;
  std::string reply;
  // The first five bytes are the NUL and "bbsu", so the break falls inside the client's name. The
  // reply has to stay empty until the last field is closed; the single NUL is the server's answer
  // to a complete handshake.
  opening.Take(kHandshake.substr(0, 5), reply);
  EXPECT_EQ(reply, "");
  EXPECT_EQ(opening.state(), CallOpening::State::kReading);
  opening.Take(kHandshake.substr(5), reply);
  EXPECT_EQ(reply, "\0"s);
  EXPECT_EQ(opening.state(), CallOpening::State::kReady);
  EXPECT_EQ(opening.Name(), "Blade");
  EXPECT_EQ(opening.Encoding(), CallerEncoding::kCp437);

  // A name with nothing the game keeps is no name: every such caller would
  // be one shared warrior.
  for (std::string name : {""s, "  "s, "\x01\x1b\x7f"s, " \t\r\n "s}) {
    RloginOpening nameless;
    // The name goes in the second field, the server user, which is also where "Blade" came from
    // above. An empty name leaves two NULs side by side: the field is there and the framing is
    // complete, so it is the opening that refuses the call, with a problem of its own.
    nameless.Take("\0bbs\0"s + name + "\0ansi/9600\0"s, reply);
    EXPECT_EQ(nameless.state(), CallOpening::State::kFailed) << name;
    EXPECT_EQ(nameless.Problem(), "the handshake names no user");
  }
  // A CP437 letter (0x80-0xFF) is a letter.
  RloginOpening accented;
  // The name is the byte 0x80 followed by an ESC. One byte that counts as a letter is enough, even
  // beside a control byte that would be no name by itself.
  accented.Take("\0bbs\0\x80\x1b\0ansi/9600\0"s, reply);
  EXPECT_EQ(accented.state(), CallOpening::State::kReady);
}

TEST(TelnetOpening, AsksTheNameEchoesItButNoPasswordAndLeavesTheKeysAfterIt) {
  ScratchDirectory game("telnet");
  // The 7 is this call's id. It comes back in the password job and is given again with the answer,
  // which ties a hash made elsewhere to the call that asked for it.
  TelnetOpening opening(game.path, 7);
  std::string greeting = opening.Greeting();
  EXPECT_NE(greeting.find(kNamePrompt), std::string::npos);
  EXPECT_EQ(greeting[0], '\xff');  // the server's telnet offers come first

  std::string reply;
  // ENTER on an empty line asks again; a rubbed-out letter is gone.
  opening.Take("\r\nSwx\x7f\bword\r\n", reply);
  EXPECT_EQ(opening.Name(), "Sword");
  EXPECT_NE(reply.find(kNamePrompt), std::string::npos);
  // Rubbing out on the caller's screen takes three bytes: step back, overwrite with a space, step
  // back again.
  EXPECT_NE(reply.find("\b \b"), std::string::npos);
  EXPECT_NE(reply.find("Choose a password"), std::string::npos) << "a new name";
  // Emptied so that the search below looks just at what is sent in answer to the password lines.
  reply.clear();
  // A new name gives its password twice. Both lines arrive in one Take, and the opening then waits
  // for the hash instead of computing it inside the call.
  opening.Take("secret-one\r\nsecret-one\r\n", reply);
  EXPECT_EQ(reply.find("secret"), std::string::npos) << "never echoed";
  EXPECT_TRUE(opening.Waiting());
  // A return of 0 means that the byte was not used, so whoever calls Take has to keep it and offer
  // it again later. This is how keys typed ahead survive the wait.
  EXPECT_EQ(opening.Take("q", reply), 0u) << "nothing is read while the hash runs";
  std::optional<PasswordWork::Job> job = opening.TakeJob();
  ASSERT_TRUE(job);
  EXPECT_EQ(job->id, 7u);
  EXPECT_TRUE(job->make);
  EXPECT_EQ(job->password, "secret-one");
  // The test does the hashing itself, in place of whatever runs the job. The opening becomes ready
  // after this answer, not when the second password line is read.
  opening.Answered({7, true, *HashPassword("secret-one")}, reply);
  EXPECT_EQ(opening.state(), CallOpening::State::kReady);
  // The name was typed as "Sword" and is looked up as "SWORD", so accounts are found whatever the
  // case of the letters.
  ASSERT_TRUE(FindAccount(game.path, "SWORD"));

  TelnetOpening flood(game.path, 8);
  // There is no line end in the flood, so the total of bytes read has to end the call; waiting for
  // ENTER would let the input grow without bound.
  flood.Take(std::string(TelnetOpening::kByteLimit + 10, 'x'), reply);
  EXPECT_EQ(flood.state(), CallOpening::State::kFailed);
}

TEST(TerminalEncoding, FollowsTheTable) {
  // The table pins the near misses: case is ignored ("ANSI-BBS"), "ansi-utf8" is UTF-8 although it
  // starts like "ansi", and "cterm" is CP437 although "xterm" is not. A type that says nothing
  // about the terminal, such as "network" or an empty one, gives kDetect instead of a guess.
  struct Case {
    const char* type;
    CallerEncoding encoding;
  } cases[] = {
      {"ansi", CallerEncoding::kCp437},         {"ANSI-BBS", CallerEncoding::kCp437},
      {"pcansi", CallerEncoding::kCp437},       {"syncterm", CallerEncoding::kCp437},
      {"cterm", CallerEncoding::kCp437},        {"xterm", CallerEncoding::kUtf8},
      {"xterm-kitty", CallerEncoding::kUtf8},   {"screen.linux", CallerEncoding::kUtf8},
      {"tmux-256color", CallerEncoding::kUtf8}, {"linux", CallerEncoding::kUtf8},
      {"vt100", CallerEncoding::kUtf8},         {"rxvt-unicode", CallerEncoding::kUtf8},
      {"foot-256color", CallerEncoding::kUtf8}, {"ansi-utf8", CallerEncoding::kUtf8},
      {"network", CallerEncoding::kDetect},     {"", CallerEncoding::kDetect},
  };
  for (const Case& c : cases) EXPECT_EQ(EncodingForTerminal(c.type), c.encoding) << c.type;
}

TEST(PeerAddress, RangesOfBothFamiliesWithV4MappedAddressesAsV4) {
  AllowList list{{*ParseAddressRange("192.0.2.0/24"), *ParseAddressRange("2001:db8::/32")}};
  EXPECT_TRUE(list.Allows(*ParsePeerAddress("192.0.2.77")));
  EXPECT_TRUE(list.Allows(*ParsePeerAddress("::ffff:192.0.2.77")));
  EXPECT_FALSE(list.Allows(*ParsePeerAddress("192.0.3.1")));
  EXPECT_TRUE(list.Allows(*ParsePeerAddress("2001:db8:1::5")));
  EXPECT_FALSE(list.Allows(*ParsePeerAddress("2001:db9::5")));
  EXPECT_EQ(ParsePeerAddress("::ffff:10.1.2.3")->Text(), "10.1.2.3");
  EXPECT_EQ(ParsePeerAddress("2001:db8::1")->Text(), "2001:db8::1");

  AllowList loopback = LoopbackOnly();
  for (const char* allowed : {"127.0.0.1", "127.9.9.9", "::1", "::ffff:127.0.0.1"})
    EXPECT_TRUE(loopback.Allows(*ParsePeerAddress(allowed))) << allowed;
  for (const char* refused : {"10.0.0.1", "::2", "0.0.0.0"})
    EXPECT_FALSE(loopback.Allows(*ParsePeerAddress(refused))) << refused;
}

TEST(PeerAddress, ARangeIsAnAddressAndAPlainPrefixOfItsOwnFamily) {
  struct Case {
    const char* range;
    std::vector<const char*> inside, outside;
  } cases[] = {
      {"0.0.0.0/0", {"203.0.113.9", "::ffff:10.0.0.1"}, {"2001:db8::1", "::1"}},
      {"192.0.2.0/24",
       {"192.0.2.0", "192.0.2.255", "::ffff:c000:201"},
       {"192.0.3.0", "::c000:201"}},
      {"192.0.2.7", {"192.0.2.7"}, {"192.0.2.8"}},
      {"::/0", {"2001:db8::1", "10.0.0.1"}, {}},
      {"::ffff:0:0/96", {"10.0.0.1", "255.255.255.255"}, {"::1", "::fffe:0:1"}},
      {"::ffff:192.0.2.0/120", {"192.0.2.1", "192.0.2.200"}, {"192.0.3.1", "10.0.0.1"}},
      {"::ffff:192.0.2.9/128", {"192.0.2.9"}, {"192.0.2.8"}},
      {"2001:db8::/32", {"2001:db8:ffff::1"}, {"2001:db9::1", "0.0.0.0"}},
  };
  for (const Case& c : cases) {
    std::optional<AddressRange> range = ParseAddressRange(c.range);
    ASSERT_TRUE(range) << c.range;
    for (const char* address : c.inside)
      EXPECT_TRUE(range->Contains(*ParsePeerAddress(address))) << c.range << " " << address;
    for (const char* address : c.outside)
      EXPECT_FALSE(range->Contains(*ParsePeerAddress(address))) << c.range << " " << address;
  }
  // The prefix has to be plain decimal digits without sign, space or leading zero, and within its
  // family's 32 or 128 bits. 4294967304 is 2^32 + 8, which would pass as /8 if it wrapped in 32
  // bits.
  for (const char* bad :
       {"192.0.2.0/33", "192.0.2.0/", "192.0.2/24", "::/129", "host/8", "/8", "127.0.0.1/-0",
        "127.0.0.1/-8", "127.0.0.1/+8", "127.0.0.1/08", "127.0.0.1/00", "::1/0128", "127.0.0.1/8 ",
        "127.0.0.1/ 8", "127.0.0.1/8/8", "127.0.0.1/0x8", "::ffff:0:0/97x", "127.0.0.1/4294967304"})
    EXPECT_FALSE(ParseAddressRange(bad)) << bad;
}

TEST(PeerAddress, RangesThatTakeEveryoneAreKnownAndNamed) {
  struct Case {
    const char* range;
    const char* text;
    bool everyIpv4, everyone;
  } cases[] = {
      {"0.0.0.0/0", "0.0.0.0/0", true, false},
      {"10.1.2.3/0", "10.1.2.3/0", true, false},
      {"::ffff:0:0/96", "0.0.0.0/0", true, false},
      {"::/0", "::/0", true, true},
      {"0.0.0.0/1", "0.0.0.0/1", false, false},
      {"192.0.2.0/24", "192.0.2.0/24", false, false},
      {"::ffff:192.0.2.0/120", "192.0.2.0/24", false, false},
      {"2000::/3", "2000::/3", false, false},
  };
  for (const Case& c : cases) {
    AddressRange range = *ParseAddressRange(c.range);
    EXPECT_EQ(range.Text(), c.text);
    EXPECT_EQ(range.TakesEveryIpv4(), c.everyIpv4) << c.range;
    EXPECT_EQ(range.TakesEveryone(), c.everyone) << c.range;
  }
}

TEST(PeerAddress, TheNeighbourhoodIsTheIpv4Slash24OrTheIpv6Slash64) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"192.0.2.1", "192.0.2.254", true},
      {"192.0.2.1", "192.0.3.1", false},
      {"127.0.0.1", "127.0.0.5", true},
      {"::ffff:192.0.2.1", "192.0.2.9", true},
      {"2001:db8:1:2:aaaa::1", "2001:db8:1:2:ffff::9", true},
      {"2001:db8:1:2::1", "2001:db8:1:3::1", false},
      {"::1", "::2", true},
      {"::1", "0.0.0.1", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ParsePeerAddress(c.a)->Neighbourhood() == ParsePeerAddress(c.b)->Neighbourhood(),
              c.same)
        << c.a << " " << c.b;
  // A neighbourhood is itself an address, with the bits past the /24 or /64 cleared, so two of
  // them can be compared directly.
  EXPECT_EQ(ParsePeerAddress("192.0.2.77")->Neighbourhood().Text(), "192.0.2.0");
  EXPECT_EQ(ParsePeerAddress("2001:db8:1:2:3:4:5:6")->Neighbourhood().Text(), "2001:db8:1:2::");
}

ServerOptionsResult Serve(std::vector<const char*> args) {
  // The parser expects the program's name in argv[0]. The vector is a copy, so the caller's list
  // stays as it was. No null pointer closes the array; the count passed along is what marks its
  // end.
  args.insert(args.begin(), "serve");
  return ParseServerOptions(static_cast<int>(args.size()), args.data());
}

TEST(ServerOptions, DefaultsAndEveryOption) {
  ServerOptionsResult plain = Serve({"--rlogin", "2513"});
  ASSERT_TRUE(plain.options) << plain.text;
  // A port without an address listens on loopback, so the server is reachable from other machines
  // just when an address is written out.
  EXPECT_EQ(plain.options->rlogin.at(0).Text(), "127.0.0.1:2513");
  EXPECT_EQ(plain.options->nodes, 16);
  EXPECT_EQ(plain.options->minutes, 60);
  EXPECT_EQ(plain.options->perAddress, 16);
  EXPECT_EQ(plain.options->firstNode, 1);
  EXPECT_FALSE(plain.options->shared);
  EXPECT_FALSE(plain.options->log);
  EXPECT_TRUE(plain.options->allow.Allows(*ParsePeerAddress("::1")));
  EXPECT_FALSE(plain.options->allow.Allows(*ParsePeerAddress("192.0.2.1")));

  ServerOptionsResult full = Serve(
      {"--rlogin",      "0.0.0.0:513", "--rlogin",  "[::]:2513",  "--telnet-listen", "2323",
       "--nodes",       "4",           "--minutes", "30",         "--allow",         "192.0.2.0/24",
       "--per-address", "2",           "--log",     "/tmp/x.log", "--data-dir",      "/tmp",
       "--first-node",  "5",           "--shared"});
  ASSERT_TRUE(full.options) << full.text;
  const ServerOptions& options = *full.options;
  EXPECT_EQ(options.rlogin.at(1).Text(), "[::]:2513");
  EXPECT_EQ(options.telnet.at(0).Text(), "127.0.0.1:2323");
  EXPECT_EQ(options.nodes, 4);
  EXPECT_EQ(options.minutes, 30);
  EXPECT_EQ(options.perAddress, 2);
  EXPECT_EQ(options.firstNode, 5);
  EXPECT_TRUE(options.shared);
  EXPECT_EQ(options.log, "/tmp/x.log");
  EXPECT_TRUE(options.allow.Allows(*ParsePeerAddress("192.0.2.1")));
  EXPECT_FALSE(options.allow.Allows(*ParsePeerAddress("127.0.0.1")));

  EXPECT_TRUE(plain.options->webCert.empty()) << "plain HTTP unless asked";
  ServerOptionsResult tls =
      Serve({"--web", "8443", "--web-cert", "/etc/web.crt", "--web-key", "/etc/web.key"});
  ASSERT_TRUE(tls.options) << tls.text;
  EXPECT_EQ(tls.options->webCert, "/etc/web.crt");
  EXPECT_EQ(tls.options->webKey, "/etc/web.key");

  // Four is the smallest accepted value; the next test has 3 refused.
  ServerOptionsResult fewest = Serve({"--rlogin", "513", "--minutes", "4"});
  ASSERT_TRUE(fewest.options) << fewest.text;
  EXPECT_EQ(fewest.options->minutes, 4);
}

TEST(ServerOptions, MistakesAreNamed) {
  struct Case {
    std::vector<const char*> args;
    const char* says;
  } cases[] = {
      {{}, "--rlogin"},
      {{"--rlogin", "70000"}, "70000"},
      {{"--rlogin", "localhost:513"}, "numeric"},
      {{"--rlogin", "::1:513"}, "::1:513"},
      {{"--rlogin", "513", "--allow", "10.0.0.0/40"}, "10.0.0.0/40"},
      {{"--rlogin", "513", "--nodes", "0"}, "--nodes"},
      {{"--rlogin", "513", "--allow", "127.0.0.1/-0"}, "127.0.0.1/-0"},
      {{"--rlogin", "513", "--minutes", "3"}, "time left shows 3 minutes, so give at least 4"},
      {{"--rlogin", "513", "--minutes", "1"}, "--minutes 1 is too few"},
      {{"--rlogin", "513", "--minutes", "0"}, "--minutes"},
      {{"--rlogin", "513", "--first-node", "9990"},
       "--first-node 9990 leaves room for 10 nodes at most (node numbers end at 9999)"},
      {{"--rlogin", "513", "--data-dir", "/no/such/dir"}, "/no/such/dir"},
      {{"--rlogin", "513", "--bbs", "127.0.0.1/32"}, "give TAG=CIDR"},
      {{"--rlogin", "513", "--bbs", "=127.0.0.1/32"}, "give TAG=CIDR"},
      {{"--rlogin", "513", "--bbs", "a]b=127.0.0.1/32"}, "give TAG=CIDR"},
      {{"--rlogin", "513", "--bbs", "waytoolongtag=127.0.0.1/32"}, "give TAG=CIDR"},
      {{"--rlogin", "513", "--bbs", "a=127.0.0.1/33"}, "127.0.0.1/33 is not ADDRESS/BITS"},
      {{"--rlogin", "513", "--bbs", "a=127.0.0.1,"}, " is not ADDRESS/BITS"},
      {{"--rlogin", "513", "--bbs", "a=127.0.0.1:alias"}, "127.0.0.1:alias is not"},
      {{"--rlogin", "513", "--bbs", "Direct=127.0.0.1"}, "accounts of the server's own"},
      {{"--rlogin", "513", "--bbs", "a=127.0.0.0/8", "--bbs", "b=127.0.0.2/32"}, "share addresses"},
      {{"--rlogin", "513", "--bbs", "a=127.0.0.1", "--bbs", "A=127.0.0.2"},
       "two BBSes are tagged A"},
      {{"--rlogin", "513", "--bbs", "a=127.0.0.1", "--allow", "127.0.0.2"}, "not both"},
      {{"--rlogin", "513", "--rlogin-user", "alias"}, "--rlogin-user"},
      {{"--web", "8023", "--web-cert", "web.crt"}, "give --web-cert and --web-key together"},
      {{"--web", "8023", "--web-key", "web.key"}, "give --web-cert and --web-key together"},
      {{"--rlogin", "513", "--web-cert", "web.crt", "--web-key", "web.key"},
       "--web-cert and --web-key are for the --web listeners"},
  };
  for (const Case& c : cases) {
    ServerOptionsResult result = Serve(c.args);
    EXPECT_FALSE(result.options);
    // Without options the status must not be 0, so a mistake can be told from a request that ended
    // well.
    EXPECT_EQ(result.status == 0, false);
    EXPECT_NE(result.text.find(c.says), std::string::npos) << result.text;
  }
}

// Each call's BBS is the one whose ranges hold its address; with two or
// more, each keeps its players under its tag, and each may take its
// callers' names from either RLogin field.
TEST(ServerOptions, LinkedBbsesByAddress) {
  // The word after the last colon belongs to the whole BBS entry, not to the range before it, even
  // though an IPv6 range has colons of its own.
  ServerOptionsResult two =
      Serve({"--rlogin", "513", "--bbs", "a=127.0.0.1/32", "--bbs",
             "Dune=192.0.2.0/24,2001:db8::/32:client", "--rlogin-user", "server"});
  ASSERT_TRUE(two.options) << two.text;
  const ServerOptions& options = *two.options;
  EXPECT_TRUE(TaggedHomes(options));
  struct Case {
    const char* from;
    const char* tag;  // nullptr: no BBS's
  } cases[] = {{"127.0.0.1", "a"},      {"127.0.0.2", nullptr}, {"192.0.2.200", "Dune"},
               {"2001:db8::7", "Dune"}, {"::1", nullptr},       {"::ffff:127.0.0.1", "a"}};
  for (const Case& c : cases) {
    const LinkedBbs* bbs = BbsOf(options, *ParsePeerAddress(c.from));
    // A null pointer on either side becomes "no BBS", so it can be compared and printed like a
    // tag.
    EXPECT_EQ(bbs ? bbs->tag : "no BBS", c.tag ? c.tag : "no BBS") << c.from;
    // The allow list follows from the BBSes' ranges: an address that belongs to none of them is
    // refused, ::1 included, although it is allowed by default.
    EXPECT_EQ(options.allow.Allows(*ParsePeerAddress(c.from)), c.tag != nullptr) << c.from;
  }
  // The entry for "a" names no field and stays unset although --rlogin-user was given; the general
  // choice is kept in options.rloginUser instead of being copied into each BBS.
  EXPECT_EQ(options.bbses.at(0).user, std::nullopt);
  EXPECT_EQ(options.bbses.at(1).user, RloginUser::kClient);

  ServerOptionsResult one =
      Serve({"--rlogin", "513", "--bbs", "a=127.0.0.1", "--rlogin-user", "client"});
  ASSERT_TRUE(one.options) << one.text;
  EXPECT_FALSE(TaggedHomes(*one.options)) << "one BBS plays under the names as they are";
  EXPECT_EQ(one.options->rloginUser, RloginUser::kClient);
  ServerOptionsResult none = Serve({"--rlogin", "513", "--allow", "192.0.2.0/24"});
  ASSERT_TRUE(none.options) << none.text;
  EXPECT_FALSE(TaggedHomes(*none.options));
  // Without --bbs there is still one BBS to find, with an empty tag, so an allowed caller does not
  // get a null pointer here.
  EXPECT_EQ(BbsOf(*none.options, *ParsePeerAddress("192.0.2.9"))->tag, "");
  EXPECT_EQ(none.options->rloginUser, RloginUser::kServer);
}

TEST(NodeLaunch, TheDoorReadsTheNodesCommandLineAndDropFileAsTheCall) {
  NodeStart start{.node = 7,
                  .socket = 12,
                  .name = "Sword Man",
                  .home = "",
                  .speed = "19200",
                  .minutes = 45,
                  .telnet = false,
                  .encoding = CallerEncoding::kUtf8,
                  .dataDir = "/tmp"};
  std::vector<std::string> args = NodeArguments(start);
  std::vector<const char*> argv{"sandreavers"};
  // argv points into the strings of args, so args has to outlive the parsing. The later rounds
  // keep their own vectors for the same reason.
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  CommandLineResult parsed = ParseCommandLine(static_cast<int>(argv.size()), argv.data());
  ASSERT_TRUE(parsed.call) << parsed.text;
  EXPECT_EQ(parsed.call->dropFile, "/tmp/nodes/7/DOOR32.SYS");
  EXPECT_EQ(parsed.call->dataDir, "/tmp");
  EXPECT_TRUE(parsed.call->utf8);
  EXPECT_FALSE(parsed.call->sysopShell);

  // The drop file's text goes straight from the function that makes it to the door's reader, so
  // both ends have to agree on the order of its lines.
  DropFile drop = ReadDropLines(DropFamily::kDoor32, SplitLines(NodeDoor32Sys(start)));
  EXPECT_EQ(drop.session.userName, "Sword Man");
  EXPECT_EQ(drop.session.minutesText, "45");
  EXPECT_EQ(drop.session.ansiText, "1");
  EXPECT_EQ(drop.session.connectionText, "19200 BAUD");
  LinkChoice link = ChooseLink(*parsed.call, drop);
  EXPECT_EQ(link.kind, LinkKind::kSocket);
  // The door is told the fixed number kNodeSocketFd and not the value in start.socket, which is
  // the descriptor as the server knows it.
  EXPECT_EQ(link.fd, kNodeSocketFd);
  EXPECT_EQ(link.coding.telnet, TelnetMode::kOff);  // RLogin carries plain bytes
  EXPECT_FALSE(link.coding.relayed);  // the caller's own connection, from loopback too

  start.telnet = true;
  // This is not a number, so the drop file falls back to 38400, as the end of the test checks; the
  // 19200 above went through unchanged.
  start.speed = "fast";
  start.encoding = CallerEncoding::kCp437;
  std::vector<std::string> telnet = NodeArguments(start);
  EXPECT_NE(std::find(telnet.begin(), telnet.end(), "--telnet"), telnet.end());
  start.encoding = CallerEncoding::kDetect;
  std::vector<std::string> detecting = NodeArguments(start);
  argv = {"sandreavers"};
  for (const std::string& arg : detecting) argv.push_back(arg.c_str());
  EXPECT_TRUE(ParseCommandLine(static_cast<int>(argv.size()), argv.data()).call->detectEncoding);
  EXPECT_EQ(ParseCommandLine(static_cast<int>(argv.size()), argv.data()).call->home, "");
  start.home = "dune";
  std::vector<std::string> tagged = NodeArguments(start);
  argv = {"sandreavers"};
  for (const std::string& arg : tagged) argv.push_back(arg.c_str());
  EXPECT_EQ(ParseCommandLine(static_cast<int>(argv.size()), argv.data()).call->home, "dune");
  EXPECT_EQ(
      ReadDropLines(DropFamily::kDoor32, SplitLines(NodeDoor32Sys(start))).session.connectionText,
      "38400 BAUD");
}

TEST(NodeMessages, KeepsTheLastOfWhatTheNodeSaysOnOneLine) {
  int pipeFds[2];
  // Both ends are non-blocking so that Read can empty the pipe and return while the write end is
  // still open; a blocking read would wait for more text forever.
  ASSERT_EQ(pipe2(pipeFds, O_NONBLOCK), 0);
  // The read end now belongs to messages, so the test closes just the write end.
  NodeMessages messages{UniqueFd(pipeFds[0])};
  auto say = [&](const std::string& text) {
    // A failed ASSERT returns from this lambda, not from the test. Reading after each write keeps
    // the pipe empty, which leaves room for the 20000 bytes below to be written in one go.
    ASSERT_EQ(write(pipeFds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    messages.Read();
  };
  EXPECT_EQ(messages.Said(), "");
  say("Cannot read DELAY.DAT\n");
  // The \r before the line end is dropped, and the empty line made by the second \n adds no
  // separator.
  say("/games/DELAY.DAT: no such \x1b[1mfile\r\n\n");
  // Lines are joined; every other byte is kept for the log to escape.
  EXPECT_EQ(messages.Said(), "Cannot read DELAY.DAT | /games/DELAY.DAT: no such \x1b[1mfile");
  EXPECT_GE(messages.Fd(), 0);
  // Long output is cut at the front, since a node's last words tell most about why it ended: the
  // result is kShown bytes plus three, and its last 11 are an x, the separator and "the end".
  say(std::string(20000, 'x') + "\nthe end");
  EXPECT_EQ(messages.Said().size(), NodeMessages::kShown + 3);
  EXPECT_EQ(messages.Said().substr(messages.Said().size() - 11), "x | the end");
  // With its one write end closed, the pipe reports end of file, and messages then gives up its
  // descriptor. An Fd of -1 means there is nothing left to watch.
  close(pipeFds[1]);
  messages.Read();
  EXPECT_EQ(messages.Fd(), -1);
}

TEST(ServerLog, EscapesEveryByteThatIsNotPrintableTextOfItsOwn) {
  // Backslashes are doubled so that a caller who types \x1b as four characters cannot be mistaken
  // for an escaped ESC byte. Some literals are split in two because a hex escape takes in every
  // hex digit after it: \x9b2 would be read as one number.
  struct Case {
    std::string text, logged;
  } cases[] = {
      {"node 1 127.0.0.1 \"Blade\" (RLogin, ansi)", "node 1 127.0.0.1 \"Blade\" (RLogin, ansi)"},
      {"ansi\r\n2026-01-01 00:00:00 forged", "ansi\\r\\n2026-01-01 00:00:00 forged"},
      {"tab\there", "tab\\there"},
      {"\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},
      {"nul\0end"s, "nul\\x00end"},
      {"del\x7f", "del\\x7f"},
      {"back\\slash \\x1b", "back\\\\slash \\\\x1b"},
      // C1 as raw bytes, and as UTF-8 characters, which terminals may obey too.
      {"csi\x9b"
       "2J \x85",
       "csi\\x9b2J \\x85"},
      {"\xc2\x9b"
       "2J",
       "\\xc2\\x9b2J"},
      // Valid UTF-8 stays: Latin, CJK, an emoji, the first and last letters past C1.
      {"Jos\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x97\xa1 \xc2\xa0",
       "Jos\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x97\xa1 \xc2\xa0"},
      {"\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
      // Invalid UTF-8: a lone continuation, a cut-off character, overlong
      // forms, a surrogate, past U+10FFFF, bytes that never occur.
      {"\x80", "\\x80"},
      {"\xe6\x97", "\\xe6\\x97"},
      {"\xe6\x97x", "\\xe6\\x97x"},
      {"\xc0\xaf \xc1\xbf", "\\xc0\\xaf \\xc1\\xbf"},
      {"\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
      {"\xf0\x80\x80\xaf", "\\xf0\\x80\\x80\\xaf"},
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      {"\xf5\xfe\xff", "\\xf5\\xfe\\xff"},
      // CP437 from a BBS is not UTF-8: each byte is shown.
      {"\x8e\x84rger", "\\x8e\\x84rger"},
  };
  for (const Case& c : cases) EXPECT_EQ(LogEscaped(c.text), c.logged) << c.text;
  // Whatever comes in, what goes out is printable text on one line.
  std::string every;
  // The counter is an int because a char cannot reach 256 and the loop would not end.
  for (int byte = 0; byte < 256; ++byte) every += static_cast<char>(byte);
  // In rising order no lead byte is followed by its continuation bytes, so nothing here is valid
  // UTF-8 and the output has to be pure ASCII. Doubling the string also puts 0xFF next to 0x00.
  std::string logged = LogEscaped(every + every);
  EXPECT_EQ(logged.find_first_of("\r\n\x1b\x7f"), std::string::npos);
  // The two bounds reject bytes from 0x80 up whether char is signed, where they are negative, or
  // unsigned, where they exceed 0x7f.
  for (char c : logged) EXPECT_TRUE(c >= ' ' && c < 0x7f) << static_cast<int>(c);
}

TEST(NodeTable, KnowsWhichOfItsNumbersAreFree) {
  NodeTable nodes(5, 3);  // nodes 5, 6 and 7
  PeerAddress bbs = *ParsePeerAddress("192.0.2.1");
  EXPECT_EQ(nodes.FreeNumbers(), (std::vector<int>{5, 6, 7}));
  // Taking the first free number gives pid 101 node 5, 102 node 6 and 103 node 7. All three share
  // one address, which is what CountFrom counts.
  for (int pid : {101, 102, 103})
    nodes.Start({nodes.FreeNumbers()[0], pid, bbs, "x", "", "", {}, {}});
  EXPECT_TRUE(nodes.FreeNumbers().empty());
  EXPECT_EQ(nodes.CountFrom(bbs), 3);
  // End finds the node by its pid, removes it and returns it. A second End for the same pid
  // therefore finds nothing, and number 6 can be given out again.
  EXPECT_EQ(nodes.End(102)->node, 6);
  EXPECT_FALSE(nodes.End(102));
  EXPECT_EQ(nodes.FreeNumbers(), std::vector<int>{6});
  EXPECT_EQ(nodes.CountFrom(*ParsePeerAddress("192.0.2.2")), 0);
}

}  // namespace
