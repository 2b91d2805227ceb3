/*
 * Turns the arguments of serve into one checked set of options, or into an exit status and a text.
 * CLI11 parses first: it fills plain values directly and keeps addresses, ranges and BBSes as
 * typed. ParseServerOptions then parses those strings, checks how the options fit together, fills
 * in defaults and stops at the first mistake. In the result the allow list and the BBS list cover
 * the same ranges, so BbsOf can name a BBS for an address that the allow list admits.
 */
#include "server/server_options.h"

#include <charconv>

#include "base/cli_parse.h"
#include "server/web_page.h"
#include "store/game_data.h"
#include "store/player_key.h"

// Brackets go around IPv6 only, since its own colons would hide where the port starts: ::1 with
// port 2323 gives [::1]:2323, a form that ParseListenAddress reads back.
std::string ListenAddress::Text() const {
  std::string host = address.Text();
  return (address.IsV4() ? host : "[" + host + "]") + ":" + std::to_string(port);
}

// Splits host from port and then checks both at once. A bare port such as 2323 keeps the loopback
// host. In [::1]:2323 the "]:" is at index 4, so the host is the three characters from index 1 and
// the port starts at index 6.
std::optional<ListenAddress> ParseListenAddress(const std::string& text) {
  std::string host = "127.0.0.1";
  std::string_view port = text;
  if (!text.empty() && text[0] == '[') {
    size_t close = text.find("]:");
    if (close == std::string::npos) return std::nullopt;
    host = text.substr(1, close - 1);
    port = std::string_view(text).substr(close + 2);
  } else if (size_t colon = text.find(':'); colon != std::string::npos) {
    // Cuts at the first colon, so an IPv6 address without brackets fails: fe80::1:22 leaves
    // ":1:22" as the port, which is no number.
    host = text.substr(0, colon);
    port = std::string_view(text).substr(colon + 1);
  }
  ListenAddress listen;
  std::optional<PeerAddress> address = ParsePeerAddress(host);
  // from_chars stops at the first character that is no digit and reports no error for it, so 23x
  // is caught only by comparing end with the end of the text. It also accepts a minus sign, hence
  // the check for a port below 0. Port 0 itself passes.
  auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), listen.port);
  if (!address || port.empty() || error != std::errc() || end != port.data() + port.size() ||
      listen.port < 0 || listen.port > 65535)
    return std::nullopt;
  listen.address = *address;
  return listen;
}

std::optional<LinkedBbs> ParseLinkedBbs(const std::string& text, std::string& why) {
  size_t equals = text.find('=');
  LinkedBbs bbs;
  // Without an equals sign this takes the whole text as the tag; the next check refuses that
  // before equals + 1 is used.
  bbs.tag = text.substr(0, equals);
  if (equals == std::string::npos || !ValidTag(bbs.tag)) {
    why = "give TAG=CIDR, TAG 1 to " + std::to_string(kLongestTag) +
          " letters, digits, - or _ (e.g. dune=192.0.2.7/32)";
    return std::nullopt;
  }
  if (SameName(bbs.tag, kDirectTag)) {
    why = std::string("\"") + std::string(kDirectTag) +
          "\" names the callers with accounts of the server's own; choose another tag";
    return std::nullopt;
  }
  std::string_view ranges = std::string_view(text).substr(equals + 1);
  // The suffix must come off before the ranges are split, or it would stick to the last one. It
  // holds for the whole BBS, not just for the range it follows; without one, bbs.user keeps its
  // default.
  for (auto [suffix, user] :
       {std::pair{":client", RloginUser::kClient}, std::pair{":server", RloginUser::kServer}})
    if (ranges.ends_with(suffix)) {
      bbs.user = user;
      ranges.remove_suffix(std::string_view(suffix).size());
    }
  while (true) {
    size_t comma = ranges.find(',');
    // With no comma left, substr takes all the rest, and the loop ends after that last range.
    std::optional<AddressRange> range = ParseAddressRange(ranges.substr(0, comma));
    if (!range) {
      why = std::string(ranges.substr(0, comma)) + " is not ADDRESS/BITS (e.g. 192.0.2.0/24)";
      return std::nullopt;
    }
    bbs.ranges.ranges.push_back(*range);
    if (comma == std::string_view::npos) break;
    ranges.remove_prefix(comma + 1);
  }
  return bbs;
}

// The result points into options.bbses, so it is good only while that vector lives unchanged. Null
// means that no BBS has the address. Taking the first match is enough, because ParseServerOptions
// refuses BBSes whose ranges overlap.
const LinkedBbs* BbsOf(const ServerOptions& options, const PeerAddress& address) {
  for (const LinkedBbs& bbs : options.bbses)
    if (bbs.ranges.Allows(address)) return &bbs;
  return nullptr;
}

// A single BBS counts as untagged even when --bbs gave it a tag; ParseServerOptions always leaves
// at least one entry in the list.
bool TaggedHomes(const ServerOptions& options) {
  return options.bbses.size() > 1;
}

namespace {

// Option values as typed, kept until ParseServerOptions converts or copies them.
struct RawOptions {
  std::vector<std::string> rlogin, telnet, ssh, web, allow, bbs;
  std::string log, rloginUser;
};

// Two ranges share an address when the wider one holds the other's base.
bool Overlap(const AddressRange& a, const AddressRange& b) {
  return a.bits <= b.bits ? a.Contains(b.base) : b.Contains(a.base);
}

// The first two BBSes that share an address, said; empty when none do: a
// call from such an address could not be told apart.
std::string SharedAddress(const std::vector<LinkedBbs>& bbses) {
  // Starting j after i compares each pair once and never a BBS with itself, so ranges within one
  // BBS may overlap.
  for (size_t i = 0; i < bbses.size(); ++i)
    for (size_t j = i + 1; j < bbses.size(); ++j) {
      // Tags come before ranges, so a tag given twice is refused even when the addresses differ;
      // one BBS lists its ranges in a single --bbs, with commas.
      if (SameName(bbses[i].tag, bbses[j].tag))
        return "two BBSes are tagged " + bbses[j].tag + " (letter case does not tell tags apart)";
      for (const AddressRange& a : bbses[i].ranges.ranges)
        for (const AddressRange& b : bbses[j].ranges.ranges)
          if (Overlap(a, b))
            return bbses[i].tag + "'s " + a.Text() + " and " + bbses[j].tag + "'s " + b.Text() +
                   " share addresses: each call must come from one BBS";
    }
  return "";
}

// CLI11 keeps references to these targets and writes to them during the parse, so `options` and
// `raw` must outlive it.
void AddOptions(CLI::App& app, ServerOptions& options, RawOptions& raw) {
  app.add_option("--rlogin", raw.rlogin,
                 "Take RLogin calls on [ADDR:]PORT (127.0.0.1 unless an address is given; "
                 "IPv6 in brackets); may be given more than once")
      ->type_name("[ADDR:]PORT");
  app.add_option("--telnet-listen", raw.telnet,
                 "Also take plain telnet calls on [ADDR:]PORT, asking each caller's name (for "
                 "the sysop's own testing)")
      ->type_name("[ADDR:]PORT");
  app.add_option("--ssh", raw.ssh,
                 "Take SSH calls on [ADDR:]PORT, each caller logging in to an account by "
                 "password or key (the host key is made in the game directory on the first "
                 "start)")
      ->type_name("[ADDR:]PORT");
  app.add_option("--web", raw.web,
                 "Take calls from browsers on [ADDR:]PORT: the page with its terminal, and the "
                 "call over a WebSocket, each caller logging in to an account (plain HTTP "
                 "unless --web-cert and --web-key are given: beyond this machine, use them or "
                 "put a TLS proxy in front of it)")
      ->type_name("[ADDR:]PORT");
  app.add_option("--web-cert", options.webCert,
                 "Speak HTTPS on the --web listeners with the certificate in FILE (PEM, the "
                 "server's own first, then its chain); SIGHUP reads it and its key anew")
      ->type_name("FILE");
  app.add_option("--web-key", options.webKey,
                 "The private key of --web-cert's certificate (PEM without a passphrase, "
                 "readable by the server's user alone, or by the group ssl-cert besides)")
      ->type_name("FILE");
  app.add_option("--web-page", options.webPage,
                 "The folder of the browser's page (as the build or the package installs it)")
      ->check(CLI::ExistingDirectory)
      ->type_name("DIR");
  app.add_option("--data-dir", options.dataDir,
                 "Directory of the game's files (the nodes share it)")
      ->check(CLI::ExistingDirectory);
  app.add_option("--nodes", options.nodes, "How many calls play at once (16)")
      ->check(CLI::Range(1, 255));
  app.add_option("--first-node", options.firstNode,
                 "The number of the server's first node (1); a BBS's own nodes in the same game "
                 "directory keep the numbers below it")
      ->check(CLI::Range(1, 9999));
  app.add_flag("--shared", options.shared,
               "Serve the game directory even when another server serves it already");
  app.add_option(
         "--minutes", options.minutes,
         "Each call's time limit in minutes (60; at least " + std::to_string(kFewestMinutes) + ")")
      ->check(CLI::Range(1, 1440));
  app.add_option("--allow", raw.allow,
                 "Take calls from this address range only, ADDR/BITS (IPv4 or IPv6); may be "
                 "given more than once (loopback only by default)")
      ->type_name("CIDR");
  app.add_option("--bbs", raw.bbs,
                 "A linked BBS: its tag, and the address ranges its calls come from, "
                 "TAG=CIDR[,CIDR...], with :client to take its callers' names from RLogin's "
                 "client-user field; may be given more than once, and each BBS then keeps "
                 "players of its own")
      ->type_name("TAG=CIDR");
  app.add_option("--rlogin-user", raw.rloginUser,
                 "Which RLogin field names the player: server (the server user, as the "
                 "protocol means it; the default) or client (the client user, where Synchronet "
                 "sends the caller's alias)")
      ->check(CLI::IsMember({"server", "client"}))
      ->type_name("server|client");
  app.add_option("--per-address", options.perAddress,
                 "The most calls one address may hold at once (as many as there are nodes: "
                 "a BBS's callers all come from its address)")
      ->check(CLI::Range(1, 255));
  app.add_option("--log", raw.log, "Write the log to FILE instead of stderr (SIGHUP reopens it)")
      ->type_name("FILE");
}

// For mistakes found after CLI11's own parse: without options the caller has nothing to serve
// with, only a status and a text.
ServerOptionsResult Mistake(const std::string& text) {
  return {.options = std::nullopt, .status = 2, .text = "sandreavers serve: " + text + "\n"};
}

}  // namespace

ServerOptionsResult ParseServerOptions(int argc, const char* const* argv) {
  CLI::App app(
      "Serves the game to callers that a BBS hands over by RLogin, each call a node of its "
      "own in one game directory.",
      "sandreavers serve");
  ServerOptions options;
  RawOptions raw;
  AddOptions(app, options, raw);
  if (std::optional<ParseStop> stop = ParseArguments(app, argc, argv))
    return {.options = std::nullopt, .status = stop->status, .text = stop->text};
  // The tuples hold pointers, so into->push_back fills the lists in `options` themselves and not
  // copies.
  for (auto [texts, into, option] :
       {std::tuple{&raw.rlogin, &options.rlogin, "--rlogin"},
        std::tuple{&raw.telnet, &options.telnet, "--telnet-listen"},
        std::tuple{&raw.ssh, &options.ssh, "--ssh"}, std::tuple{&raw.web, &options.web, "--web"}})
    for (const std::string& text : *texts) {
      std::optional<ListenAddress> listen = ParseListenAddress(text);
      if (!listen)
        return Mistake(std::string(option) + ": " + text +
                       " is not [ADDR:]PORT with a numeric address and a port 0-65535");
      into->push_back(*listen);
    }
  // The range given to CLI11 starts at 1, so that a low value gets this explanation instead of a
  // bare range error.
  if (options.minutes < kFewestMinutes)
    return Mistake("--minutes " + std::to_string(options.minutes) +
                   " is too few: the game ends a "
                   "call as soon as its time left shows 3 minutes, so give at least " +
                   std::to_string(kFewestMinutes));
  if (options.rlogin.empty() && options.telnet.empty() && options.ssh.empty() &&
      options.web.empty())
    return Mistake(
        "give --rlogin [ADDR:]PORT (or --telnet-listen, --ssh or --web [ADDR:]PORT) to listen "
        "on");
  // True when just one of the two is given. After this check, testing the certificate alone speaks
  // for both.
  if (options.webCert.empty() != options.webKey.empty())
    return Mistake("give --web-cert and --web-key together: the certificate and its key");
  if (!options.webCert.empty() && options.web.empty())
    return Mistake("--web-cert and --web-key are for the --web listeners: give --web [ADDR:]PORT");
  if (options.webPage.empty()) options.webPage = DefaultWebPageDir();
  for (const std::string& text : raw.allow) {
    std::optional<AddressRange> range = ParseAddressRange(text);
    if (!range) return Mistake("--allow: " + text + " is not ADDRESS/BITS (e.g. 192.0.2.0/24)");
    options.allow.ranges.push_back(*range);
  }
  // Without --allow only this machine can call, unless --bbs replaces the list below.
  if (raw.allow.empty()) options.allow = LoopbackOnly();
  if (!raw.allow.empty() && !raw.bbs.empty())
    return Mistake("give the BBSes with --bbs or the one BBS with --allow, not both");
  for (const std::string& text : raw.bbs) {
    std::string why;
    std::optional<LinkedBbs> bbs = ParseLinkedBbs(text, why);
    if (!bbs) return Mistake("--bbs " + text + ": " + why);
    options.bbses.push_back(*bbs);
  }
  if (std::string shared = SharedAddress(options.bbses); !shared.empty())
    return Mistake("--bbs: " + shared);
  if (options.bbses.empty()) {
    // The server without --bbs becomes one BBS with an empty tag and the allowed ranges, so
    // lookups need no special case.
    options.bbses.push_back({.tag = "", .ranges = options.allow, .user = std::nullopt});
  } else {
    // Drops the loopback default set above: with --bbs, a call from this machine is allowed only
    // when some BBS lists its address.
    options.allow.ranges.clear();
    for (const LinkedBbs& bbs : options.bbses)
      options.allow.ranges.insert(options.allow.ranges.end(), bbs.ranges.ranges.begin(),
                                  bbs.ranges.ranges.end());
  }
  if (raw.rloginUser == "client") options.rloginUser = RloginUser::kClient;
  // The last node is first + nodes - 1: from 9990, 16 nodes would end at 10005, and the message
  // offers 10000 - 9990 = 10, which are 9990 to 9999.
  if (options.firstNode + options.nodes - 1 > 9999)
    return Mistake("--first-node " + std::to_string(options.firstNode) + " leaves room for " +
                   std::to_string(10000 - options.firstNode) +
                   " nodes at most (node numbers end at 9999)");
  // Zero can only mean that the option was not given, since its range starts at 1. This has to
  // follow the parse, when the number of nodes is known.
  if (options.perAddress == 0) options.perAddress = options.nodes;
  if (!raw.log.empty()) options.log = raw.log;
  // Made absolute against the directory the server starts in, so a later change of directory does
  // not move it. Started in /srv, games/../sand becomes /srv/sand; this works on the text alone
  // and does not follow symbolic links.
  options.dataDir = std::filesystem::absolute(options.dataDir).lexically_normal();
  return {.options = options, .status = 0, .text = ""};
}
