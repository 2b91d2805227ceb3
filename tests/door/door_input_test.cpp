// Keys from both sides, the caller's time and the inactivity time-out.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/rig.h"
#include "term/key_decoder.h"

namespace {
bool Contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}
}  // namespace

// Play gives -1 when the lambda runs to its end and 0 when the door ends the call inside it; the
// tests below lean on the same two values. The keys lie on both sides of the 90 second mark: at 89
// s nothing has been sent, at 92 and 119 s the bells and the warning have, and the key is still
// returned.
TEST(DoorInput, IdleCallerIsWarnedAfter90SecondsAndHungUpAfter120) {
  struct Case {
    std::chrono::seconds keyAfter;
    bool warned;
  } cases[] = {{89s, false}, {92s, true}, {119s, true}};
  for (const Case& c : cases) {
    Rig rig(true);
    rig.Start();
    rig.Keys("k", c.keyAfter);
    std::string key;
    EXPECT_EQ(rig.Play([&](Game& g) { key = g.door.DoorGetKey(); }), -1);
    EXPECT_EQ(key, "k");
    std::string sent = Sent(rig);
    EXPECT_EQ(Contains(sent, "\a\a"), c.warned) << c.keyAfter.count();
    EXPECT_EQ(Contains(sent, "User inactivity timeout in 30 seconds."), c.warned);
    EXPECT_FALSE(Contains(sent, "Hanging Up..."));
  }
}

TEST(DoorInput, IdleHangUpEndsTheCallAfterMoreThan120Seconds) {
  Rig rig(true);
  rig.Start();
  auto start = rig.clock.Now();
  EXPECT_EQ(rig.Play([](Game& g) { g.door.DoorGetKey(); }), 0);
  auto waited = rig.clock.Now() - start;
  EXPECT_GT(waited, 120s);
  EXPECT_LT(waited, 130s);
  EXPECT_TRUE(Contains(Sent(rig), "**** User inactivity timeout, Hanging Up..."));
  EXPECT_EQ(rig.Caller().dtrChanges, (std::vector<bool>{false, true}));
  EXPECT_TRUE(rig.Caller().closed);
  EXPECT_EQ(rig.Text(25, 29, 21), "  Returning to BBS...");
}

TEST(DoorInput, LowTimeWarningComesOnceUnderTwoMinutes) {
  Rig rig(true);
  rig.session.minutesText = "3";
  rig.Start();
  // Three minutes are 180 s, so the warning is due once 60 s have gone. The key at 50 s finds 130
  // s left and nothing sent; those at 70 and 75 s find 110 and 105 s left, and the count of 1
  // shows that the later wait does not warn again.
  rig.Keys("a", 50s);
  rig.Keys("b", 70s);
  rig.Keys("c", 75s);
  EXPECT_EQ(rig.Play([](Game& g) { g.door.DoorGetKey(); }), -1);
  EXPECT_FALSE(Contains(Sent(rig), "Less than 2 minutes"));
  rig.Play([](Game& g) {
    g.door.DoorGetKey();
    g.door.DoorGetKey();
  });
  EXPECT_EQ(Count(Sent(rig), "**** Warning: Less than 2 minutes remaining this call."), 1);
}

TEST(DoorInput, StatusMinutesRoundUpAndTheWarningPrecedesTheLastMinute) {
  Rig rig(true);
  rig.session.minutesText = "2";
  rig.Start();
  std::string lastShown;
  bool warnedBeforeLastMinute = false;
  // Step through the call until the status line first shows one minute.
  while (rig.Text(25, 72, 8) != " 1 min. ") {
    // Both values are read before the clock moves, so after the loop they tell how things stood
    // one 50 ms step before the field changed to one minute.
    lastShown = rig.Text(25, 72, 8);
    warnedBeforeLastMinute = Contains(Sent(rig), "Less than 2 minutes");
    rig.clock.Advance(50ms);
    rig.door->DoorTimeTick();
    ASSERT_LT(rig.door->DoorMinutesLeft(), 3);
  }
  EXPECT_EQ(lastShown, " 2 min. ");
  EXPECT_TRUE(warnedBeforeLastMinute);
  EXPECT_EQ(Count(Sent(rig), "Less than 2 minutes"), 1);
}

TEST(DoorInput, AltEqualsThreeTimesGivesThreeMinutesMore) {
  Rig rig;
  rig.session.minutesText = "10";
  rig.Start();
  // The presses are queued before the door looks, and add a minute each: 10 + 3 = 13. No game runs
  // here, so the DoorKeyWaiting calls take the presses and DoorTimeTick brings the status field up
  // to date.
  for (int i = 0; i < 3; ++i) rig.console.AltKey(scan::kAltEquals);
  rig.door->DoorKeyWaiting();
  rig.door->DoorKeyWaiting();
  rig.door->DoorKeyWaiting();
  rig.door->DoorTimeTick();
  EXPECT_EQ(rig.Text(25, 72, 9), " 13 min. ");
  EXPECT_EQ(rig.door->DoorMinutesLeft(), 13);
}

TEST(DoorInput, AltMinusWithThirtySecondsLeftEndsTheCall) {
  Rig rig(true);
  rig.session.minutesText = "1";
  rig.Start();
  // After 29 s of the single minute 31 s are left. Alt-minus takes off a whole minute, 31 - 60 =
  // -29, so the key wait ends the call with the time-limit text.
  rig.clock.Advance(29s);
  rig.console.AltKey(scan::kAltMinus);
  EXPECT_EQ(rig.Play([](Game& g) { g.door.DoorGetKey(); }), 0);
  EXPECT_TRUE(Contains(Sent(rig), "**** Time Limit Exceeded. Call Back Tomorrow ****"));
}

TEST(DoorInput, SysopExitKeysEndTheCall) {
  for (int scan : {19, 45, 35}) {
    Rig rig(true);
    rig.Start();
    rig.console.AltKey(scan);
    EXPECT_EQ(rig.Play([](Game& g) { g.door.DoorGetKey(); }), 0) << scan;
    EXPECT_EQ(rig.Text(25, 29, 21), "  Returning to BBS...");
    // Two booleans are compared: for 19 and 45 the list of DTR changes must be empty, for 35 it
    // must not.
    EXPECT_EQ(rig.Caller().dtrChanges.empty(), scan != 35) << "only Alt-H drops DTR";
  }
}

TEST(DoorInput, OtherAltKeysAreDroppedAndNeverReachTheGame) {
  Rig rig;
  rig.Start();
  rig.console.AltKey(scan::kAltJ);  // the shell, not switched on
  rig.console.AltKey(AltScanCode('q'));
  rig.console.Type("k");
  std::string key;
  EXPECT_EQ(rig.Play([&](Game& g) { key = g.door.DoorGetKey(); }), -1);
  EXPECT_EQ(key, "k");
  EXPECT_EQ(rig.shell.runs, 0);
}

TEST(DoorInput, LostCarrierEndsTheCallAfterItsPause) {
  for (bool hangUpWakes : {true, false}) {
    Rig rig(true);
    rig.Start();
    // Says whether the drop wakes a waiting door. Both kinds of line are held to the same limit, 5
    // + 0.25 + 1 = 6.25 s, so one that does not wake it has to be asked for its carrier during the
    // wait.
    rig.Caller().hangUpWakes = hangUpWakes;
    rig.Caller().DropCarrier(5s);
    auto start = rig.clock.Now();
    EXPECT_EQ(rig.Play([](Game& g) { g.door.DoorGetKey(); }), 0);
    // Noticed within a quarter second, then the 18-tick pause.
    EXPECT_LT(rig.clock.Now() - start, 5s + 250ms + 1s) << hangUpWakes;
    EXPECT_TRUE(rig.Caller().closed);
  }
}

// Waiting for a key, the door wakes for the status-line clock once a
// second; only on a line whose hang-up does not wake a poll (a modem's DCD)
// does it wake four times a second to ask for the carrier.
TEST(DoorInput, AnIdleDoorWakesOnlyAsOftenAsItMust) {
  struct Case {
    bool remote, hangUpWakes;
    // One wake a second gives about 60 in the minute, four a second about 240. A busy loop or one
    // long sleep falls outside these ranges.
    int fewest, most;  // wake-ups in the minute
  } cases[] = {{false, true, 55, 66}, {true, true, 55, 66}, {true, false, 240, 250}};
  for (const Case& c : cases) {
    Rig rig(c.remote);
    rig.Start();
    if (c.remote) rig.Caller().hangUpWakes = c.hangUpWakes;
    rig.Keys("k", 60s);
    const int before = rig.clock.waits;
    std::string key;
    EXPECT_EQ(rig.Play([&](Game& g) { key = g.door.DoorGetKey(); }), -1);
    EXPECT_EQ(key, "k");
    const int waits = rig.clock.waits - before;
    EXPECT_GE(waits, c.fewest) << c.remote << c.hangUpWakes;
    EXPECT_LE(waits, c.most) << c.remote << c.hangUpWakes;
  }
}

TEST(DoorInput, CallersCursorKeysArriveAsOneScanCodeKey) {
  struct Case {
    std::string bytes, key;
  } cases[] = {
      {"\x1b[A", ScanKeyText(scan::kUp)},
      {"\x1b[B", ScanKeyText(scan::kDown)},
      {"\x1b[C", ScanKeyText(scan::kRight)},
      {"\x1b[D", ScanKeyText(scan::kLeft)},
      {"\x1b", "\x1b"},
      {"\x7f", "\b"},
  };
  for (const Case& c : cases) {
    Rig rig(true);
    rig.Start();
    rig.Caller().Type(c.bytes);
    // The "z" comes a second later, so a lone ESC must be returned as a key of its own. In the
    // cursor cases it shows that nothing of the three bytes is left over.
    rig.Caller().Type("z", 1s);
    std::string first, second;
    rig.Play([&](Game& g) {
      first = g.door.DoorGetKey();
      second = g.door.DoorGetKey();
    });
    EXPECT_EQ(first, c.key) << c.bytes.substr(1);
    EXPECT_EQ(second, "z");
  }
}

TEST(DoorInput, ASequenceSplitAcrossPacketsIsStillOneKey) {
  Rig rig(true);
  rig.Start();
  rig.Caller().Type("\x1b");
  // The ESC has to be held back for at least these 10 ms: returned at once, the game would get ESC
  // alone instead of the cursor key.
  rig.Caller().Type("[D", 10ms);
  std::string key;
  rig.Play([&](Game& g) { key = g.door.DoorGetKey(); });
  EXPECT_EQ(key, ScanKeyText(scan::kLeft));
}

TEST(DoorInput, LocalKeysAndPolling) {
  Rig rig;
  rig.Start();
  EXPECT_EQ(rig.door->DoorPollKey(), "");
  rig.console.ScanKey(scan::kUp);
  EXPECT_EQ(rig.door->DoorGetKey(), ScanKeyText(scan::kUp));
}

TEST(DoorInput, ALocalKeyWinsOverARemoteByteInTheSamePoll) {
  Rig rig(true);
  rig.Start();
  rig.Caller().Type("r");
  rig.console.Type("l");
  EXPECT_EQ(rig.door->DoorPollKey(), "l");
  EXPECT_EQ(rig.door->DoorPollKey(), "") << "the caller's byte is lost";
}

TEST(DoorInput, FlushDiscardsBothSides) {
  Rig rig(true);
  rig.Start();
  rig.Caller().Type("abc");
  rig.console.Type("def");
  rig.door->DoorFlushInput();
  EXPECT_FALSE(rig.door->DoorKeyWaiting());
}

// The purge is the last look at the line before the key wait polls it: a
// key typed after it is the key taken.
TEST(DoorInput, AKeyTypedJustAfterTheFlushIsTaken) {
  Rig rig(true);
  rig.Start();
  rig.Caller().Type("abc");
  rig.door->DoorFlushInput();
  rig.Caller().Type("r");
  EXPECT_EQ(rig.door->DoorGetKey(), "r");
}

TEST(DoorInputLine, NegativeLengthUpperCasesAndIsMadePositive) {
  Rig rig;
  rig.Start();
  rig.Keys("abcdefghij\r");
  std::string result;
  // The sign asks for upper case and the size, 8, is the limit, so "i" and "j" are dropped. The
  // variable is passed by reference and comes back as 8: a second call with it would no longer ask
  // for upper case.
  int length = -8;
  rig.door->DoorInputLine("", "", result, length);
  EXPECT_EQ(result, "ABCDEFGH");
  EXPECT_EQ(length, 8);
}

TEST(DoorInputLine, EditsWithBackspaceAndEscape) {
  struct Case {
    std::string keys, result;
    // One backspace goes out for each character erased: ESC on "abcde" sends 5, and a backspace in
    // an empty field sends none.
    int backspaces;
  } cases[] = {
      {"abcde\x1b\r", "", 5},
      {"abcdef\r", "abcde", 0},
      {"ab\bc\r", "ac", 1},
      {"\b\ba\r", "a", 0},
  };
  for (const Case& c : cases) {
    Rig rig(true);
    rig.Start();
    rig.Keys(c.keys);
    std::string result;
    int length = 5;
    rig.Play([&](Game& g) { g.door.DoorInputLine("", "", result, length); });
    EXPECT_EQ(result, c.result) << c.keys;
    EXPECT_EQ(Count(Sent(rig), "\b"), c.backspaces) << c.keys;
  }
}

TEST(DoorInputLine, DrawsTheFieldAndIgnoresScanKeys) {
  Rig rig(true);
  rig.Start();
  rig.Keys("\x1b[D7\r");
  std::string result;
  int length = 3;
  rig.Play([&](Game& g) { g.door.DoorInputLine("Amount? ", "\x1b[44m", result, length); });
  EXPECT_EQ(result, "7");
  std::string sent = Sent(rig);
  // Prompt, colour, as many blanks as the field is long, then 3 columns back to its start; the "7"
  // goes there, and the background is set back after the line end.
  EXPECT_TRUE(Contains(sent, "Amount? \x1b[44m   \x1b[3D7\r\n\x1b[40m"));
  EXPECT_EQ(rig.Text(1, 1, 9), "Amount? 7");
  // "Amount? " takes 8 columns, so the field is columns 9 to 11 and the "7" stands in 9. Column 10
  // still holds a blank drawn at the start: 0x17 is background 1, blue, from code 44, with
  // foreground 7.
  EXPECT_EQ(rig.AttrAt(1, 10), 0x17) << "the field keeps its colour";
}

// Terminals and BBS relays send ENTER as CR, CR LF or CR NUL, and a packet
// may split it: it is one key whichever, on every link.
TEST(DoorInput, EnterIsOneKeyWhicheverWayItIsSent) {
  struct Case {
    const char* what;
    std::string first, then;
    std::vector<std::string> keys;
  } cases[] = {
      {"CR LF", "\r\n", "z", {"\r", "z"}},
      {"CR NUL", std::string("\r\0", 2), "z", {"\r", "z"}},
      {"CR, then its LF in the next packet", "\r", "\nz", {"\r", "z"}},
      {"two ENTERs", "\r\n\r\n", "z", {"\r", "\r", "z"}},
      {"CR CR", "\r\r", "z", {"\r", "\r", "z"}},
      {"a lone LF is a key", "\n", "z", {"\n", "z"}},
      {"LF CR", "\n\r", "z", {"\n", "\r", "z"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(true);
    rig.Start();
    rig.Caller().Type(c.first);
    // In the split case the LF comes a second after its CR and is still part of that ENTER, so the
    // CR has to be remembered from one packet to the next.
    rig.Caller().Type(c.then, 1s);
    std::vector<std::string> keys;
    rig.Play([&](Game& g) {
      while (keys.empty() || keys.back() != "z") keys.push_back(g.door.DoorGetKey());
    });
    EXPECT_EQ(keys, c.keys);
  }
}

// The sysop's Alt keys pressed in a row all count, however fast they come.
TEST(DoorInput, AltKeysInARowAllCount) {
  Rig rig(true);
  rig.session.minutesText = "10";
  rig.Start();
  for (int i = 0; i < 5; ++i) rig.console.AltKey(scan::kAltMinus);
  rig.Caller().Type("k", 1s);
  rig.Play([](Game& g) { g.door.DoorGetKey(); });
  // One DoorGetKey takes all five presses before the "k" at 1 s ends it: 600 - 1 - 300 = 299 s,
  // which rounds up to 5 minutes.
  EXPECT_EQ(rig.door->DoorMinutesLeft(), 5);
}

// The BBS's hang-up signal (SIGHUP, SIGTERM) reaches the door through the
// check it watches, and ends the call as a lost carrier does.
TEST(DoorInput, TheBbsHangUpSignalEndsTheCallLikeALostCarrier) {
  for (bool remote : {true, false}) {
    Rig rig(remote);
    rig.Start();
    auto start = rig.clock.Now();
    // The check answers from the rig's clock, so the hang-up comes 5 s into the wait without a
    // real signal being raised.
    rig.door->WatchHangup([&] { return rig.clock.Now() >= start + 5s; });
    EXPECT_EQ(rig.Play([](Game& g) { g.door.DoorGetKey(); }), 0);
    // Noticed at the next wake, within a second, then the 18-tick pause.
    EXPECT_LT(rig.clock.Now() - start, 5s + 1s + 1s) << remote;
    EXPECT_GE(rig.clock.Now() - start, 5s) << remote;
    const std::vector<std::string>& shown = rig.console.statusLines;
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const std::string& line) {
      return line.find("No Carrier, Communication Lost.") != std::string::npos;
    })) << remote;
  }
}
