// The caller's encoding asked of the caller's terminal as the call starts.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/rig.h"
#include "term/cursor_report.h"
#include "term/key_decoder.h"

namespace {

constexpr std::string_view kQuery = "\x1b[6n";

enum class Terminal { kUtf8, kCp437, kSilent };

// Columns the bytes take on a terminal of that kind: CP437 draws every
// byte, UTF-8 one glyph per character.
int Width(std::string_view bytes, Terminal terminal) {
  int width = 0;
  for (unsigned char b : bytes)
    if (terminal == Terminal::kCp437 || (b & 0xC0) != 0x80) ++width;
  return width;
}

// A terminal on the caller's end that answers the cursor position request
// `after` it comes, with the column where what followed the last carriage
// return has left the cursor. A silent one never answers.
void AnswerQueries(Rig& rig, Terminal terminal, microseconds after = 30ms) {
  rig.onLinkOpen = [terminal, after](FakeLink& link) {
    if (terminal == Terminal::kSilent) return;
    link.onSend = [&link, terminal, after](std::string_view bytes) {
      if (bytes.find(kQuery) == std::string_view::npos) return;
      std::string_view line = link.sent;
      line = line.substr(0, line.rfind(kQuery));
      line = line.substr(line.rfind('\r') + 1);
      link.Type("\x1b[7;" + std::to_string(1 + Width(line, terminal)) + "R", after);
    };
  };
}

// The call as the door starts it, with the probe on.
void StartProbing(Rig& rig) {
  rig.door->DetectEncoding(true);
  rig.Start();
}

TEST(EncodingProbe, TheTerminalsAnswerChoosesTheCallersCharacters) {
  struct Case {
    Terminal terminal;
    bool utf8;
    std::string frameCorner;  // what the caller gets for CP437's ╔
  } cases[] = {
      {Terminal::kUtf8, true, "\xE2\x95\x94"},
      {Terminal::kCp437, false, "\xC9"},
      {Terminal::kSilent, false, "\xC9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.terminal));
    Rig rig(true);
    AnswerQueries(rig, c.terminal);
    auto start = rig.clock.Now();
    StartProbing(rig);
    auto waited = rig.clock.Now() - start;
    EXPECT_EQ(rig.Caller().utf8, c.utf8);
    // The answer ends the wait; no answer, a second.
    if (c.terminal == Terminal::kSilent) {
      EXPECT_GE(waited, 1s);
      EXPECT_LT(waited, 1100ms);
    } else {
      EXPECT_LT(waited, 100ms);
    }
    std::string sent = Sent(rig);
    // The question, then the line it drew blanked, before the first screen.
    EXPECT_EQ(sent.find("\r\xC2\xA2\x1b[6n"), 0u) << sent;
    size_t erased = sent.find("\r      \r");
    ASSERT_NE(erased, std::string::npos) << sent;
    EXPECT_NE(sent.find("\x1b[2J", erased), std::string::npos) << sent;
    // The sysop's screen shows nothing of it.
    EXPECT_EQ(rig.Screen().RowText(1), std::string(80, ' '));
    rig.door->DoorPrint("\xC9");
    EXPECT_TRUE(Sent(rig).ends_with(c.frameCorner));
  }
}

TEST(EncodingProbe, KeysTypedMeanwhileStayForTheGame) {
  Rig rig(true);
  AnswerQueries(rig, Terminal::kUtf8, 200ms);
  rig.onLinkOpen = [open = rig.onLinkOpen](FakeLink& link) {
    open(link);
    link.Type("y\x1b[A", 10ms);  // before the answer: a key and a cursor key
    link.Type("n", 300ms);       // after it
  };
  StartProbing(rig);
  EXPECT_TRUE(rig.Caller().utf8);
  std::vector<std::string> keys;
  EXPECT_EQ(rig.Play([&](Game& g) {
    for (int i = 0; i < 3; ++i) keys.push_back(g.door.DoorGetKey());
  }),
            -1);
  EXPECT_EQ(keys, (std::vector<std::string>{"y", ScanKeyText(scan::kUp), "n"}));
}

// An answer that comes after the wait is no key of the game's.
TEST(EncodingProbe, ALateAnswerIsNoKey) {
  Rig rig(true);
  AnswerQueries(rig, Terminal::kUtf8, 1500ms);
  StartProbing(rig);
  EXPECT_FALSE(rig.Caller().utf8);
  rig.Keys("y", 1s);
  std::string key;
  EXPECT_EQ(rig.Play([&](Game& g) { key = g.door.DoorGetKey(); }), -1);
  EXPECT_EQ(key, "y");
}

TEST(EncodingProbe, AFloodEndsTheWaitUnreadAndGetsCp437) {
  Rig rig(true);
  rig.onLinkOpen = [](FakeLink& link) { link.Type(std::string(100'000, 'x'), 1ms); };
  auto start = rig.clock.Now();
  StartProbing(rig);
  EXPECT_LT(rig.clock.Now() - start, 1s);
  EXPECT_LE(rig.Caller().received, CursorReportReader::kMostBytes);
  EXPECT_FALSE(rig.Caller().utf8);
}

TEST(EncodingProbe, TheWaitEndsWithTheCarrier) {
  Rig rig(true);
  rig.onLinkOpen = [](FakeLink& link) { link.DropCarrier(50ms); };
  auto start = rig.clock.Now();
  EXPECT_EQ(rig.Play([&](Game&) { StartProbing(rig); }), 0);
  EXPECT_LT(rig.clock.Now() - start, 1s + 100ms) << "no more than the lost carrier's pause";
  const std::vector<std::string>& shown = rig.console.statusLines;
  EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const std::string& line) {
    return line.find("No Carrier, Communication Lost.") != std::string::npos;
  }));
}

TEST(EncodingProbe, ACallerWithoutAnsiIsNotAsked) {
  Rig rig(true);
  rig.session.ansiText = "0";
  AnswerQueries(rig, Terminal::kUtf8);
  StartProbing(rig);
  EXPECT_EQ(Sent(rig).find(kQuery), std::string::npos);
  EXPECT_FALSE(rig.Caller().utf8);
}

// What the reader makes of the bytes it is given while it wants more.
struct Reading {
  std::optional<int> column;
  std::string typed;
  size_t taken = 0;
};

Reading Read(std::string_view bytes) {
  CursorReportReader reader;
  Reading reading;
  for (unsigned char b : bytes) {
    if (!reader.WantsMore()) break;
    reader.Take(b);
    ++reading.taken;
  }
  reading.column = reader.Column();
  reading.typed = reader.Typed();
  return reading;
}

TEST(CursorReportReader, FindsTheAnswerAmongTheCallersKeys) {
  struct Case {
    std::string bytes;
    std::optional<int> column;
    std::string typed;
  } cases[] = {
      {"\x1b[24;80R", 80, ""},
      {"ab\x1b[1;2Rcd", 2, "ab"},                        // what follows is left on the line
      {"\x1b[A\x1b[1;3R", 3, "\x1b[A"},                  // a cursor key before it
      {"\x1b\x1b[9;2R", 2, "\x1b"},                      // a lone ESC before it
      {"\x1b[1;\x1b[1;2R", 2, "\x1b[1;"},                // a start broken off
      {"\x1b[12345;1R", std::nullopt, "\x1b[12345;1R"},  // no terminal's row
      {"\x1b[;2R\x1b[2R", std::nullopt, "\x1b[;2R\x1b[2R"},
      {"x\x1b[3;", std::nullopt, "x\x1b[3;"},  // unfinished: kept as typed
  };
  for (const Case& c : cases) {
    Reading reading = Read(c.bytes);
    EXPECT_EQ(reading.column, c.column) << c.bytes.substr(1);
    EXPECT_EQ(reading.typed, c.typed) << c.bytes.substr(1);
  }
}

TEST(CursorReportReader, StopsTakingAtItsBound) {
  Reading flood = Read(std::string(10'000, '\x1b'));
  EXPECT_EQ(flood.taken, CursorReportReader::kMostBytes);
  EXPECT_EQ(flood.typed, std::string(CursorReportReader::kMostBytes, '\x1b'));
  EXPECT_FALSE(flood.column);
}

}  // namespace
