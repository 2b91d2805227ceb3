// The real binary asks a real terminal emulator on the caller's end of the
// socket which characters it speaks, and sends those.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vterm.h>

#include <utility>

#include "support/game_server.h"
#include "support/real_call.h"

namespace {

// libvterm as the caller's terminal: it draws what the door sends and
// answers what the door asks.
class CallerTerminal {
 public:
  explicit CallerTerminal(bool utf8) : vt_(vterm_new(25, 80)) {
    vterm_set_utf8(vt_, utf8);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_reset(screen_, 1);
    vterm_output_set_callback(vt_, &CallerTerminal::Answer, this);
  }
  ~CallerTerminal() { vterm_free(vt_); }
  CallerTerminal(const CallerTerminal&) = delete;
  CallerTerminal& operator=(const CallerTerminal&) = delete;

  // Draws the bytes; the terminal's answers to them.
  std::string Draw(std::string_view bytes) {
    vterm_input_write(vt_, bytes.data(), bytes.size());
    return std::exchange(answers_, {});
  }
  // How many cells of the screen show `ch`.
  int Cells(uint32_t ch) const {
    int n = 0;
    for (int row = 0; row < 25; ++row)
      for (int col = 0; col < 80; ++col) {
        VTermScreenCell cell;
        vterm_screen_get_cell(screen_, {row, col}, &cell);
        if (cell.chars[0] == ch) ++n;
      }
    return n;
  }

 private:
  static void Answer(const char* bytes, size_t length, void* self) {
    static_cast<CallerTerminal*>(self)->answers_.append(bytes, length);
  }
  VTerm* vt_;
  VTermScreen* screen_;
  std::string answers_;
};

constexpr uint32_t kDoubleLine = 0x2550;  // ═, CP437's 0xCD

// The terminal answers the door's question, and the caller plays to the
// main menu, checks the characters of its frames, and quits.
void AnswerPlayAndQuit(int caller, bool utf8) {
  CallerTerminal terminal(utf8);
  std::string seen;
  ASSERT_TRUE(ReadUntil(caller, seen, "\x1b[6n")) << seen;
  std::string answer = terminal.Draw(seen);
  EXPECT_EQ(answer, utf8 ? "\x1b[1;2R" : "\x1b[1;3R");
  WriteAll(caller, answer);
  size_t asked = seen.size();
  ASSERT_TRUE(PlayToMainMenu(caller, seen)) << seen;
  std::string_view screens = std::string_view(seen).substr(asked);
  terminal.Draw(screens);
  // The menu's frames: box drawing that the UTF-8 terminal shows as such,
  // or the CP437 bytes themselves (which libvterm shows as other letters).
  EXPECT_EQ(terminal.Cells(kDoubleLine) > 10, utf8);
  EXPECT_EQ(screens.find("\xE2\x95\x90") != std::string_view::npos, utf8);
  EXPECT_EQ(screens.find('\xCD') != std::string_view::npos, !utf8);
  WriteAll(caller, "q");
  ASSERT_TRUE(ReadUntil(caller, seen, "Press a key to return to  BBS"));
  WriteAll(caller, "x");
  ReadToEnd(caller, seen);
}

TEST(EncodingProbeCall, ATerminalGetsTheCharactersItSpeaks) {
  for (bool utf8 : {true, false}) {
    SCOPED_TRACE(utf8 ? "UTF-8 terminal" : "8-bit terminal");
    GameDirectory dir;
    dir.Write("DOOR32.SYS", Door32Sys(2, 3));
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    Process door = DoorBinary({"--detect-encoding", "-D", "DOOR32.SYS"}, dir, {{3, pair[1]}});
    close(pair[1]);
    AnswerPlayAndQuit(pair[0], utf8);
    EXPECT_EQ(door.Wait(), 0);
    close(pair[0]);
  }
}

// An RLogin caller whose terminal type does not say: the server's node asks.
TEST(EncodingProbeCall, TheServersNodeAsksATerminalOfUnknownType) {
  GameDirectory dir;
  GameServer server(dir);
  int caller = RloginCall(server.rloginPort, "Probe Caller", "unknown/38400");
  AnswerPlayAndQuit(caller, true);
  close(caller);
  EXPECT_TRUE(server.WaitForLog("\"Probe Caller\"")) << server.Log();
}

}  // namespace
