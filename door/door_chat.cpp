// The sysop's chat with the caller and the sysop's shell.
#include "door/door.h"

namespace {
enum class Speaker { kNone, kSysop, kCaller };
constexpr size_t kChatLineLength = 80;

// Where a full chat line breaks: the last blank found looking from each of
// positions 1 to 79 (1-based; 0 when there is none).
size_t ChatBreak(const std::string& line) {
  size_t b = 0;
  for (size_t i = 1; i <= kChatLineLength - 1; ++i)
    if (size_t p = line.find(' ', i - 1); p != std::string::npos) b = p + 1;
  return b;
}
}  // namespace

std::string Door::Activity() const {
  return chatActive_ ? "a chat with the sysop" : activity_;
}

void Door::DoorChat() {
  DoorPauseClock();
  chatActive_ = true;
  DoorPrintLine(messages_[message::kChatEntered]);
  LocalWrite(messages_[message::kChatEndHint]);
  DoorPrintLine(messages_[message::kChatGreeting]);
  DoorFlushInput();
  Speaker speaker = Speaker::kNone;
  std::string line;
  while (true) {
    DoorSysopKeys();
    std::string remote = localMode_ ? std::string() : TakeRemoteKey();
    std::string local;
    if (const LocalKey* k = console_.PeekKey(); k && !k->alt) local = console_.TakeKey().text;
    std::string key;
    if (!local.empty()) {
      if (speaker != Speaker::kSysop) DoorPrint(messages_[message::kChatSysopColour]);
      speaker = Speaker::kSysop;
      key = local;  // a caller's byte in the same pass is lost
    } else if (!remote.empty()) {
      if (speaker != Speaker::kCaller) DoorPrint(messages_[message::kChatCallerColour]);
      speaker = Speaker::kCaller;
      key = remote;
    }
    if (key.size() == 2) continue;  // a function or cursor key shows nothing
    if (key.empty()) {
      DoorPrint("");  // keeps the status line's clock field current
      WaitForInput(IdleWaitLength());
    } else if (key[0] == '\r') {
      line.clear();
      DoorNewLines(1);
    } else if (key[0] == '\b') {
      if (!line.empty()) {
        line.pop_back();
        DoorPrint("\b");
      }
    } else if (key[0] == 27) {
      if (speaker == Speaker::kSysop) break;  // the caller cannot end chat
    } else {
      line += key;
      if (line.size() < kChatLineLength) {
        DoorPrint(key);
      } else if (size_t b = ChatBreak(line); b > 0) {
        DoorBackspaces(static_cast<int>(kChatLineLength - 1 - b));
        DoorNewLines(1);
        line.erase(0, b);
        DoorPrint(line);
      } else {
        line.clear();  // no blank to break at: the 80th byte is not shown
        DoorNewLines(1);
      }
    }
  }
  DoorPrintLine(messages_[message::kChatEnded]);
  idleResetRequested_ = true;
  chatActive_ = false;
  DoorResumeClock();
}

void Door::DoorShell() {
  inShell_ = true;
  DoorPrintLine("\r\n" + messages_[message::kShellNotice]);
  FlushOutput();
  CellScreen& screen = console_.Screen();
  screen.Clear();
  LocalWrite("\r\n" + messages_[message::kShellBanner]);
  screen.MoveTo(settings_[setting::kShellRow], 1);
  console_.Present();
  console_.ReleaseTerminal();
  shell_->Run();
  console_.ReclaimTerminal();
  idleResetRequested_ = true;
  DoorDrawStatusLine();
  DoorPrintLine("\r\n" + messages_[message::kShellReturned] + "\r\n");
  inShell_ = false;
}
