// What a node and its watchers say on the node's socket.
#include "watch/watch_protocol.h"

#include <gtest/gtest.h>

namespace {
// A screen with a little of everything: text, colours, a glyph in the last
// cell of the status row (which a terminal's write would wrap), the cursor
// left mid-screen.
CellScreen BusyScreen() {
  CellScreen screen;
  screen.Write("\x1b[1;33;44mSANDREAVERS\r\n\x1b[0m\x03\x04\x05\x06 cards\x1b[12;40H");
  // PutText leaves the cursor where Write put it, at row 12, column 40, which the first test
  // checks after the replay.
  screen.PutText(25, 1, std::string(80, '\xdb'), 0x1b);
  return screen;
}

// Starts from a blank screen and a new reader, so whatever the result shows came from the frames
// alone.
CellScreen Replayed(std::string_view frames) {
  CellScreen screen;
  ScreenFrameReader reader;
  EXPECT_TRUE(reader.Read(frames, screen).ok);
  return screen;
}
}  // namespace

TEST(WatchProtocol, FramesRedrawTheScreenThenSendOnlyWhatChanges) {
  CellScreen screen = BusyScreen();
  // Remembers between calls what has been sent, so the same object has to go to all three appends.
  ShownScreen shown;
  std::string full;
  AppendScreenFrames(screen, shown, full);
  CellScreen watcher = Replayed(full);
  EXPECT_TRUE(watcher.SameCells(screen));
  EXPECT_EQ(std::make_pair(watcher.Row(), watcher.Col()), std::make_pair(12, 40));

  std::string none;
  AppendScreenFrames(screen, shown, none);
  EXPECT_EQ(none, "") << "nothing changed, nothing is sent";

  // Drawing the x at column 10 moves the cursor on to 11, so the change holds a cell and a cursor
  // move.
  screen.Write("\x1b[5;10Hx");
  std::string change;
  AppendScreenFrames(screen, shown, change);
  EXPECT_LT(change.size(), 16u) << "one cell and the cursor";
  // One reader takes all the bytes because it keeps the unfinished frame from one Read to the
  // next; an incomplete frame still counts as ok.
  ScreenFrameReader reader;
  // In whatever pieces the socket hands them over.
  for (char byte : change) ASSERT_TRUE(reader.Read(std::string_view(&byte, 1), watcher).ok);
  EXPECT_TRUE(watcher.SameCells(screen));
  EXPECT_EQ(watcher.Col(), 11);
}

TEST(WatchProtocol, AFrameOutOfBoundsBreaksTheStream) {
  // A run is 'R', row, column, count, then a character and a colour for each cell. The second one
  // starts in column 80 with two cells, so its last would fall in column 81.
  const std::string bad[] = {
      {'R', 26, 1, 1, 'x', 7},          // below the status row
      {'R', 1, 80, 2, 'x', 7, 'y', 7},  // past column 80
      {'R', 1, 1, 0},                   // an empty run
      {'P', 0, 5},                      // no row 0
      {'Z'},                            // no such frame
  };
  for (const std::string& frame : bad) {
    CellScreen screen;
    ScreenFrameReader reader;
    // For the one-byte 'Z' frame, frame[1] is the string's terminating null, so the message prints
    // 0.
    EXPECT_FALSE(reader.Read(frame, screen).ok) << static_cast<int>(frame[1]);
    EXPECT_TRUE(screen.SameCells(CellScreen())) << "nothing of it is drawn";
  }
  CellScreen screen;
  ScreenFrameReader reader;
  std::string events;
  AppendTone(events);
  AppendCursorVisibility(false, events);
  ScreenFrameReader::Events got = reader.Read(events, screen);
  EXPECT_TRUE(got.ok && got.tone);
  // cursorVisible is an optional: an empty one does not equal false, so this also proves that the
  // cursor frame was seen.
  EXPECT_EQ(got.cursorVisible, false);
}

TEST(WatchProtocol, TheStatusLineCarriesTheCallWithoutItsSeparators) {
  // Tabs part the fields and a newline ends the line, so either one inside a name has to become a
  // space.
  NodeStatus status{12, "Tab\tand\nline", -3, "a battle"};
  std::string line = StatusLine(status);
  ASSERT_EQ(line.back(), '\n');
  auto read = ParseStatusLine(std::string_view(line).substr(0, line.size() - 1));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->node, 12);
  EXPECT_EQ(read->player, "Tab and line");
  EXPECT_EQ(read->minutesLeft, -3);
  EXPECT_EQ(read->activity, "a battle");
  // After the empty line and the refusal come a node that is no number, a line one field short, a
  // control character in the name, and one field too many after the version.
  for (std::string_view other :
       {"", "refused: only the node's own user or root may watch", "SANDREAVERS-NODE\tx\ta\t1\tb",
        "SANDREAVERS-NODE\t1\ta\t1", "SANDREAVERS-NODE\t3\tBl\rad\t42\tthe main menu",
        "SANDREAVERS-NODE\t3\tBlade\t42\tthe main menu\t1.0\tx"})
    EXPECT_FALSE(ParseStatusLine(other)) << other;
}

// A watch draws only its own version's frames, and says by name why not.
TEST(WatchProtocol, TheStatusLineCarriesTheNodesVersion) {
  const std::string ours = SANDREAVERS_VERSION;
  NodeStatus current;
  current.node = 3;
  current.player = "Blade";
  std::string line = StatusLine(current);
  line.pop_back();
  // The version is the optional sixth field. A line with only five still parses, and its absence
  // is what makes the node "older".
  struct Case {
    std::string line;
    std::string problem;
  } cases[] = {
      {line, ""},
      {"SANDREAVERS-NODE\t3\tBlade\t42\tthe main menu\t0.9.1",
       "node 3 runs version 0.9.1; this watch is " + ours},
      {"SANDREAVERS-NODE\t3\tBlade\t42\tthe main menu",
       "node 3 runs an older version; this watch is " + ours},
  };
  // Parsing has to succeed even for another version, since VersionProblem needs the node's number
  // for its message.
  for (const Case& c : cases) {
    auto status = ParseStatusLine(c.line);
    ASSERT_TRUE(status) << c.line;
    EXPECT_EQ(status->player, "Blade");
    EXPECT_EQ(VersionProblem(*status), c.problem) << c.line;
  }
}

TEST(WatchProtocol, KeysTravelAsFramesAndABadOneEndsTheReading) {
  std::string frames;
  // Two of these texts contain a null byte, so a frame has to carry the text's length instead of
  // ending at a null.
  const LocalKey keys[] = {
      {"a", false}, {std::string{'\0', 46}, true}, {std::string(1, '\0'), false}};
  for (const LocalKey& key : keys) AppendKey(key, frames);
  std::vector<LocalKey> got;
  KeyFrameReader reader;
  for (char byte : frames)
    ASSERT_TRUE(
        reader.Read(std::string_view(&byte, 1), [&](const LocalKey& k) { got.push_back(k); }));
  // Stops here on a wrong count, because the loop below indexes keys by the size of got.
  ASSERT_EQ(got.size(), 3u);
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].text, keys[i].text);
    EXPECT_EQ(got[i].alt, keys[i].alt);
  }
  // The first announces three bytes of text but brings two: it is refused at once, not held as a
  // frame still arriving. The last has an unknown frame letter.
  for (const std::string& bad : {std::string{'K', 0, 3, 'a', 'b'}, std::string{'K', 0, 2, 'a', 'b'},
                                 std::string{'X', 0, 1, 'a', 0}}) {
    KeyFrameReader fresh;
    EXPECT_FALSE(fresh.Read(bad, [](const LocalKey&) { FAIL() << "no key in a bad frame"; }));
  }
}
