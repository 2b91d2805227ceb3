// Whether the caller's terminal speaks UTF-8, asked of the terminal itself
// as the call starts: a carriage return, one character that is one column
// wide in UTF-8 and two in CP437, and a request for the cursor's position.
// The column of the answer tells; no answer within a second means a
// terminal that cannot say, and CP437.
#include <algorithm>

#include "door/door.h"
#include "term/cursor_report.h"

namespace {
// The cent sign: C2 A2 is one glyph in UTF-8, and two in CP437 (and in
// Latin-1), with no byte a terminal might take for a control.
constexpr std::string_view kProbe = "\r\xC2\xA2\x1b[6n";
constexpr int kUtf8Column = 2;
constexpr std::chrono::seconds kAnswerWait{1};
// Blanks over whatever the probe drew (on a terminal that shows the request
// as text, up to six columns), and the cursor back at the line's start.
constexpr std::string_view kProbeErased = "\r      \r";
}  // namespace

// Bytes the caller types meanwhile go back to the line for the game's keys;
// a caller who floods is read no further than the reader's bound. The wait
// watches the carrier and the sysop's keys like every other.
void Door::DetectCallerEncoding() {
  pending_ += kProbe;
  FlushOutput();
  CursorReportReader answer;
  const auto deadline = clock_.Now() + kAnswerWait;
  while (true) {
    DoorSysopKeys();
    while (answer.WantsMore()) {
      auto byte = link_->Receive();
      if (!byte) break;
      answer.Take(*byte);
    }
    if (!answer.WantsMore() || clock_.Now() >= deadline) break;
    WaitForInput(std::min(deadline - clock_.Now(), IdleWaitLength()));
  }
  link_->PutBack(answer.Typed());
  link_->UseUtf8(answer.Column() == kUtf8Column);
  pending_ += kProbeErased;
}
