// The sysop's chat with the caller, and the shell reached from the keyboard.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/rig.h"
#include "term/key_decoder.h"

namespace {
using scan::kAltC, scan::kAltJ;

// A remote call in which the sysop opens chat after a second; the caller's
// key `k` at `keyAfter` ends the key wait that chat interrupted. The caller
// is sent chat's bytes exactly as chat writes them.
struct ChatCall {
  // Chat opens at 1 s. The caller's key has to come after the sysop's Escape, or chat would take
  // it and the interrupted wait would have nothing to return.
  explicit ChatCall(std::chrono::seconds keyAfter = 60s) {
    rig.door->ExactOutput(true);
    rig.Start();
    rig.console.AltKey(kAltC, 1s);
    rig.Caller().Type("k", keyAfter);
  }
  // The sysop's keys during chat, then Escape to end it.
  void Sysop(std::string_view keys, microseconds at = 2s) {
    // `at` has to be later than the 1 s at which chat opens. The Escape follows 10 ms behind the
    // keys, so they are handled before chat ends.
    rig.console.Type(keys, at);
    rig.console.Type("\x1b", at + 10ms);
  }
  int Play() {
    // Chat runs inside this one key wait; once it is over the same wait goes on and returns the
    // caller's key.
    return rig.Play([this](Game& g) { key = g.door.DoorGetKey(); });
  }
  // What the caller saw after the chat's greeting.
  std::string Chat() {
    std::string sent = Sent(rig);
    // Cutting at the greeting keeps earlier colour codes out of the counts. If chat never opened,
    // find gives npos and substr throws, which fails the test.
    return sent.substr(sent.find("this is the Sysop."));
  }
  Rig rig{true};
  std::string key;
};
}  // namespace

TEST(Chat, ALineWithoutABlankIsCutAndItsLastByteNotShown) {
  ChatCall call;
  call.Sysop(std::string(80, 'a'));
  EXPECT_EQ(call.Play(), -1);
  std::string chat = call.Chat();
  // With no blank to wrap at, the 80th letter only triggers the line break: 79 letters go out,
  // then CR LF.
  EXPECT_NE(chat.find("\x1b[36m" + std::string(79, 'a') + "\r\n"), std::string::npos);
  EXPECT_EQ(chat.find(std::string(80, 'a')), std::string::npos);
  EXPECT_EQ(call.key, "k") << "the key wait goes on after chat";
}

TEST(Chat, ALongLineWrapsAtItsLastBlank) {
  ChatCall call;
  call.Sysop(std::string(59, 'a') + " " + std::string(20, 'b'));
  call.Play();
  std::string chat = call.Chat();
  // The 59 letters and the blank fill 60 columns, and 19 of the b's reach column 79. The 20th
  // forces the wrap, so 19 backspaces step over the shown part and the whole word of 20 follows on
  // the next line.
  std::string expected = std::string(59, 'a') + " " + std::string(19, 'b') + std::string(19, '\b') +
                         "\r\n" + std::string(20, 'b');
  EXPECT_NE(chat.find(expected), std::string::npos);
  // The chat's row depends on what was printed before it, so it is searched for; row 25 is left
  // out because it holds the status line.
  int row = 1;
  while (row < 24 && call.rig.Text(row, 1, 21) != std::string(20, 'b') + " ") ++row;
  EXPECT_LT(row, 24) << "the new line shows the wrapped word";
  // Two blanks after the letters, the typed one and the cell where the word began, show that the
  // word was wiped from the old row.
  EXPECT_EQ(call.rig.Text(row - 1, 1, 61), std::string(59, 'a') + "  ");
}

TEST(Chat, EachSpeakerTypesInTheirColourSwitchedOnlyOnAChange) {
  ChatCall call;
  // Distinct times fix the order of the speakers, since keys from both sides at the same moment
  // would not all be shown.
  call.rig.console.Type("hi", 2s);
  call.rig.Caller().Type("yo", 3s);
  call.rig.console.ScanKey(scan::kUp, 4s);
  call.rig.console.Type("\x1b", 5s);
  call.Play();
  std::string chat = call.Chat();
  EXPECT_NE(chat.find("\x1b[36mhi\x1b[35myo\x1b[36m\x1b[32m"), std::string::npos)
      << "a cursor key switches colour but shows nothing";
  // Once for "hi", whose two letters share one switch, and once for the cursor key.
  EXPECT_EQ(Count(chat, "\x1b[36m"), 2);
}

TEST(Chat, OnlyTheSysopsEscapeEndsIt) {
  ChatCall call;
  call.rig.Caller().Type("\x1b", 2s);
  // This key comes after the caller's Escape and before the sysop's, so seeing it ahead of the
  // closing line proves the chat was still open.
  call.rig.Caller().Type("x", 3s);
  call.rig.console.Type("\x1b", 4s);
  call.Play();
  std::string chat = call.Chat();
  size_t ended = chat.find("Sysop Chat Mode Ended.");
  ASSERT_NE(ended, std::string::npos);
  EXPECT_LT(chat.find("x"), ended) << "chat went on after the caller's Escape";
  EXPECT_EQ(call.key, "k");
}

TEST(Chat, TheCallersClockStandsStillAndShowsPaused) {
  Rig rig(true);
  rig.session.minutesText = "10";
  rig.Start();
  rig.console.AltKey(kAltC, 1s);
  // Chat lasts 299 s, almost five of the ten minutes; if the clock ran on, the minutes compared
  // below would differ.
  rig.console.Type("\x1b", 300s);
  rig.Caller().Type("k", 301s);
  int minutesBefore = rig.door->DoorMinutesLeft();
  rig.Play([](Game& g) { g.door.DoorGetKey(); });
  EXPECT_EQ(rig.door->DoorMinutesLeft(), minutesBefore);
  EXPECT_EQ(Count(Sent(rig), "Less than 2 minutes"), 0);
  auto& shown = rig.console.statusLines;
  // Offset 71 is column 72 of the status line, the nine cells that show the minutes again once
  // chat is over.
  EXPECT_NE(std::find_if(shown.begin(), shown.end(),
                         [](const std::string& s) { return s.substr(71, 9) == "Paused   "; }),
            shown.end());
  EXPECT_EQ(rig.Text(25, 72, 9), " 10 min. ");
}

TEST(Chat, LostCarrierDuringChatEndsTheCall) {
  Rig rig(true);
  rig.Start();
  rig.console.AltKey(kAltC, 1s);
  rig.Caller().DropCarrier(5s);
  // Play gives 0 here because the lost carrier ends the call inside chat, so neither the closing
  // line nor the key wait is reached.
  EXPECT_EQ(rig.Play([](Game& g) { g.door.DoorGetKey(); }), 0);
  EXPECT_TRUE(rig.Caller().closed);
  EXPECT_NE(Sent(rig).find("Sysop Chat Mode Entered..."), std::string::npos);
  EXPECT_EQ(Sent(rig).find("Sysop Chat Mode Ended."), std::string::npos);
}

TEST(Chat, AltCIsRefusedWhileChatRuns) {
  ChatCall call;
  call.rig.console.AltKey(kAltC, 2s);
  call.rig.console.Type("\x1b", 3s);
  call.Play();
  EXPECT_EQ(Count(Sent(call.rig), "Sysop Chat Mode Entered..."), 1);
  EXPECT_EQ(Count(Sent(call.rig), "Sysop Chat Mode Ended."), 1);
}

TEST(Chat, ARemoteByteInTheSamePassAsALocalKeyIsLost) {
  ChatCall call;
  call.rig.console.Type("s", 2s);
  // Due at the same moment as the sysop's s, so one pass finds both; the local key is handled and
  // the caller's byte dropped.
  call.rig.Caller().Type("c", 2s);
  call.rig.console.Type("\x1b", 3s);
  call.Play();
  std::string chat = call.Chat();
  EXPECT_NE(chat.find("\x1b[36ms"), std::string::npos);
  EXPECT_EQ(chat.find("\x1b[35m"), std::string::npos) << "the caller never spoke";
}

TEST(Chat, InactivityTimerRestartsAfterChat) {
  Rig rig(true);
  rig.Start();
  rig.console.AltKey(kAltC, 100s);
  rig.console.Type("\x1b", 101s);
  // This is 200 s after the start, so the key arrives in time only because the wait is measured
  // afresh from the end of chat.
  rig.Caller().Type("k", 200s);  // 99 s after chat: no hang-up yet
  std::string key;
  EXPECT_EQ(rig.Play([&](Game& g) { key = g.door.DoorGetKey(); }), -1);
  EXPECT_EQ(key, "k");
}

TEST(Chat, StartsFromTheMiddleOfOutput) {
  Rig rig(true);
  rig.Start();
  // With no time given the key is already waiting when the text is printed, so chat opens from
  // within output and not from a key wait.
  rig.console.AltKey(kAltC);
  rig.console.Type("\x1b", 10ms);
  rig.door->DoorPrint("after chat");
  std::string sent = Sent(rig);
  size_t ended = sent.find("Sysop Chat Mode Ended.");
  ASSERT_NE(ended, std::string::npos);
  EXPECT_GT(sent.find("after chat"), ended) << "the text goes out once chat is over";
}

TEST(Shell, RunsOnlyWhenSwitchedOnAndFromTheSysopsKeyboard) {
  // The shell needs both the switch and a terminal on the sysop's side; either one missing leaves
  // the count at 0.
  struct Case {
    bool enabled, hasTerminal;
    int runs;
  } cases[] = {{false, true, 0}, {true, false, 0}, {true, true, 1}};
  for (const Case& c : cases) {
    Rig rig(true);
    rig.door->EnableShell(c.enabled);
    rig.console.hasTerminal = c.hasTerminal;
    rig.Start();
    rig.console.AltKey(kAltJ, 1s);
    rig.Caller().Type("k", 2s);
    rig.Play([](Game& g) { g.door.DoorGetKey(); });
    EXPECT_EQ(rig.shell.runs, c.runs) << c.enabled << c.hasTerminal;
  }
}

TEST(Shell, ACallersEscapeJOrXStartsNothing) {
  Rig rig(true);
  rig.door->EnableShell(true);
  rig.Start();
  rig.Caller().Type("\x1bj\x1bx\x1bh");
  std::string keys;
  EXPECT_EQ(rig.Play([&](Game& g) {
    // One key per byte: the three Escape pairs are six keys, and reading them all shows that none
    // was taken as a sysop's command.
    for (int i = 0; i < 6; ++i) keys += g.door.DoorGetKey();
  }),
            -1);
  EXPECT_EQ(keys, "\x1bj\x1bx\x1bh");
  EXPECT_EQ(rig.shell.runs, 0);
}

TEST(Shell, ClearsTheCallersScreenAfterwardsAndRedrawsTheStatusLine) {
  Rig rig(true);
  rig.door->EnableShell(true);
  rig.door->ExactOutput(true);
  rig.Start();
  rig.console.AltKey(kAltJ, 1s);
  rig.Caller().Type("k", 2s);
  rig.Play([](Game& g) { g.door.DoorGetKey(); });
  std::string sent = Sent(rig);
  EXPECT_NE(sent.find("The Sysop has shelled to DOS..."), std::string::npos);
  EXPECT_NE(sent.find("\x1b[2J\x1b[H"
                      "The Sysop has Returned from DOS, Thanks for Waiting!"),
            std::string::npos);
  // The console is let go once for the shell and taken back once after it; an unmatched release
  // would leave the door without its keyboard and screen.
  EXPECT_EQ(rig.console.releases, 1);
  EXPECT_EQ(rig.console.reclaims, 1);
  EXPECT_EQ(rig.Text(25, 2, 7), "Unknown");
}

TEST(Shell, StartsFromInsideChat) {
  ChatCall call;
  call.rig.door->EnableShell(true);
  // At 2 s chat has been open for a second. The Escape at 3 s still has to close it, so the
  // closing line shows that chat went on after the shell.
  call.rig.console.AltKey(kAltJ, 2s);
  call.rig.console.Type("\x1b", 3s);
  call.Play();
  EXPECT_EQ(call.rig.shell.runs, 1);
  EXPECT_NE(Sent(call.rig).find("Sysop Chat Mode Ended."), std::string::npos);
}
