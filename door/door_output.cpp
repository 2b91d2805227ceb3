// The door's start-up and output: to the caller's link and the local screen.
#include <algorithm>
#include <array>

#include "base/text.h"
#include "door/door.h"
#include "door/door_end.h"
#include "term/colours.h"
#include "term/frames.h"

namespace {
constexpr std::string_view kCrLf = "\r\n";
constexpr size_t kMaxPending = 64 * 1024;  // hand over at least this often
// A line that takes none of the door's output for this long has lost its
// caller, whether or not the carrier says so.
constexpr std::chrono::seconds kLostCallerStall{60};
// At the end of a call: how long one output wait may last, and how long a
// line may have refused output before the end stops offering it more.
constexpr std::chrono::seconds kEndingOutputLimit{3};
constexpr std::chrono::seconds kStalledLine{1};
// The most minutes a drop file can give a caller: what the door's 16-bit
// minute count (kept over a chat) holds, over three weeks. More would
// overflow the seconds count, and BBSes write huge numbers for "no limit".
constexpr int32_t kMostMinutes = 32767;

// DoorBox styles 2, 3, 4; every other style draws the single line.
constexpr FrameChars kBoxStyles[] = {
    kSingleFrame,        // 1 and any other
    kDoubleAcrossFrame,  // 2
    kDoubleDownFrame,    // 3
    kDoubleFrame,        // 4
};

std::string CursorForward(int n) {
  return "\x1b[" + NumText(n) + "C";
}
}  // namespace

Door::Door(Console& console, Clock& clock, LinkOpener openLink, Shell* shell)
    : console_(console), clock_(clock), openLink_(std::move(openLink)), shell_(shell) {}

Door::~Door() = default;

void Door::DoorStart(const DoorMessages& messages, const DoorSettings& settings) {
  messages_ = messages;
  settings_ = settings;
  statusRow_ = settings_[setting::kWindowBottomRow] + 1;
  idleTimeout_ = settings_[setting::kIdleTimeoutSeconds];
  port_ = ParseNumber(messages_[message::kPort]) - 1;
  budget_ = ParseNumberWithin(messages_[message::kMinutes], kMostMinutes) * 60;
  awake_ = clock_.Now();
  startSecond_ = CurrentSecond() - 1;
  ansiLevel_ = ParseNumber(messages_[message::kAnsi]);
  localMode_ = port_ == -1;
  if (!localMode_) {
    try {
      if (!openLink_) throw LinkError("no link is configured for port " + NumText(port_ + 1));
      link_ = openLink_(port_);
    } catch (const LinkError& error) {
      // The reason first; the word about serial drivers only for a serial line.
      DoorFatal(error.what(), error.serial ? messages_[message::kLinkFailed] : "");
    }
    callerAnsi_ = CallerHasAnsi(messages_[message::kAnsi]);
    if (callerAnsi_ && !exactOutput_) encoder_.emplace();
  }
  console_.Screen().Clear();
  console_.Screen().SetTextRows(statusRow_ - 1);
  DoorDrawStatusLine();
  // A caller without ANSI would see the question as text, and is refused.
  if (detectEncoding_ && link_ && callerAnsi_) DetectCallerEncoding();
  DoorPrint("\f");
}

void Door::DoorPrint(std::string_view text) {
  TimeCheck();
  DoorPrintRaw(text);
}

void Door::DoorPrintRaw(std::string_view text) {
  Output(text, true, true);
}

void Door::DoorPrintLine(std::string_view text) {
  DoorPrint(std::string(text) + std::string(kCrLf));
}

void Door::DoorNewLines(int n) {
  for (int i = 0; i < n; ++i) DoorPrint(kCrLf);
}

void Door::DoorClearScreen() {
  DoorPrint("\f");
  DoorDrawStatusLine();
}

void Door::DoorLocate(int row, int col) {
  DoorPrint("\x1b[" + NumText(row) + ";" + NumText(col) + "H");
}

void Door::DoorBox(int top, int left, int bottom, int right, int style) {
  const FrameChars& f = kBoxStyles[(style >= 2 && style <= 4) ? style - 1 : 0];
  int w = right - left - 1;
  std::string edge(std::max(w, 0), f.horizontal);
  DoorLocate(top, left);
  DoorPrint(std::string(1, f.topLeft));
  DoorPrint(edge);
  DoorPrintLine(std::string(1, f.topRight));
  for (int i = 0; i < bottom - top; ++i) {
    DoorPrint(CursorForward(left - 1) + f.vertical);
    DoorPrintLine(CursorForward(w) + f.vertical);
  }
  DoorPrint(CursorForward(left - 1) + f.bottomLeft);
  DoorPrint(edge);
  DoorPrint(std::string(1, f.bottomRight));
}

void Door::DoorSendRemote(std::string_view text) {
  Output(text, true, false);
}

void Door::DoorBell() {
  DoorSendRemote("\a");
}

void Door::DoorBackspaces(int n) {
  if (n > 0) DoorPrint(std::string(n, '\b'));
}

// A text too long for the line is clipped to end in column 80 rather than
// moved left (a negative move is no move the caller's terminal knows). A
// move of 0 still moves one column, so that leaves 79 bytes after it.
std::string Door::CenterText(std::string_view text) const {
  if (text.size() > 80) text = text.substr(0, ansiLevel_ == 1 ? 79 : 80);
  int pad = (80 - static_cast<int>(text.size())) / 2;
  std::string lead = ansiLevel_ == 1 ? CursorForward(pad) : std::string(pad, ' ');
  return lead + std::string(text);
}

void Door::LocalWrite(std::string_view text) {
  Output(text, false, true);
}

// Each text is read once, into the pieces both the caller's encoder and the
// local screen take; the door's own rules for the local screen (a form feed,
// a destructive backspace, the status row) are applied piece by piece.
void Door::Output(std::string_view text, bool toCaller, bool toLocal) {
  const bool toLink = toCaller && StartLinkText(text);
  const bool encode = toLink && encoder_;
  statusLineDue_ = false;
  CellScreen& screen = console_.Screen();
  if (encode || toLocal)
    splitter_.Split(text, [&](const AnsiPiece& piece) {
      if (encode) EncodePiece(piece);
      if (toLocal) WriteLocalPiece(piece, screen);
    });
  // Drawn once the text is written: drawing it may print (the time check).
  if (statusLineDue_) DoorDrawStatusLine();
  if (toLink && pending_.size() >= kMaxPending) FlushOutput();
}

// Every text for the caller first looks at the carrier and the sysop's keys,
// so chat, the shell and the exit keys work in the middle of output. Output
// the encoder does not follow goes on as written; false when there is no
// caller to send to.
bool Door::StartLinkText(std::string_view text) {
  if (localMode_ || !link_) return false;
  if (!ending_) DoorSysopKeys(CarrierFresh());
  ++linkTexts_;
  if (encoder_) return true;
  // Many ANSI terminals ignore a form feed; every one honours the ANSI clear.
  if (callerAnsi_ && text.find('\f') != std::string_view::npos)
    pending_ += FormFeedsAsAnsiClears(text);
  else
    pending_ += text;
  return true;
}

// The encoder's caller has ANSI: a form feed reaches it as the ANSI clear.
// One that cuts a sequence short is sent as the clear would be written in
// its place: the clear's ESC cuts the sequence instead.
void Door::EncodePiece(const AnsiPiece& piece) {
  const bool formFeed = piece.byte == '\f' && (piece.kind == AnsiPiece::Kind::kByte ||
                                               piece.kind == AnsiPiece::Kind::kSwallowed);
  if (!formFeed) {
    encoder_->Take(piece, pending_);
  } else if (piece.kind == AnsiPiece::Kind::kByte) {
    encoder_->Encode(kAnsiClearScreen, pending_);
  } else {
    std::array<char, AnsiSplitter::kLongestHeld + 1> cut;
    size_t length = piece.raw.size() - 1;
    std::copy_n(piece.raw.begin(), length, cut.begin());
    cut[length++] = '\x1b';
    encoder_->Take(AnsiPiece{AnsiPiece::Kind::kSwallowed, 0x1b, {}, {cut.data(), length}},
                   pending_);
    encoder_->Encode(kAnsiClearScreen.substr(1), pending_);
  }
}

// A form feed clears the local screen, also where it cuts a sequence short,
// and the status line returns; a backspace is destructive (one that cuts a
// sequence short writes its blank where the cursor stands, which may wrap
// it onto the status row too); and a piece that leaves the cursor on the
// status row or below scrolls the text window instead.
void Door::WriteLocalPiece(const AnsiPiece& piece, CellScreen& screen) {
  const bool control =
      piece.kind == AnsiPiece::Kind::kByte || piece.kind == AnsiPiece::Kind::kSwallowed;
  if (control && piece.byte == '\f') {
    screen.Clear();
    statusMinutes_.reset();
    statusLineDue_ = true;
    return;
  }
  if (piece.kind == AnsiPiece::Kind::kGlyphs) {
    for (std::string_view run = piece.raw; !run.empty();) {
      run.remove_prefix(screen.GlyphRun(run));
      KeepAboveStatusRow(screen);
    }
    return;
  }
  if (control && piece.byte == '\b') {
    if (piece.kind == AnsiPiece::Kind::kByte) screen.Apply(piece);
    screen.GlyphRun(" ");
    screen.Apply(AnsiPiece{AnsiPiece::Kind::kByte, '\b', {}});
  } else {
    screen.Apply(piece);
  }
  KeepAboveStatusRow(screen);
}

void Door::KeepAboveStatusRow(CellScreen& screen) {
  if (screen.Row() < statusRow_) return;
  int bottom = settings_[setting::kWindowBottomRow];
  screen.MoveTo(bottom, 1);
  screen.ScrollUp(1, bottom);
}

void Door::DoorClearStatusLine() {
  statusMinutes_.reset();
  if (settings_[setting::kStatusLineOn])
    console_.Screen().FillRow(statusRow_,
                              static_cast<uint8_t>(settings_[setting::kStatusAttribute]));
}

void Door::DoorDrawStatusLine() {
  statusMinutes_.reset();
  if (!settings_[setting::kStatusLineOn]) return;
  DoorClearStatusLine();
  CellScreen& screen = console_.Screen();
  screen.PutText(statusRow_, 2, messages_[message::kUserName]);
  screen.PutText(statusRow_, settings_[setting::kConnectionColumn],
                 localMode_ ? messages_[message::kLocalMode] : messages_[message::kConnection]);
  DoorTimeTick();
}

void Door::DoorStatusMessage(std::string_view text) {
  statusMinutes_.reset();
  CellScreen& screen = console_.Screen();
  screen.PutText(statusRow_, 1, std::string(80, ' '));
  int col = (80 - static_cast<int>(text.size())) / 2;
  if (col < 1) {
    text.remove_prefix(std::min<size_t>(1 - col, text.size()));
    col = 1;
  }
  screen.PutText(statusRow_, col, text);
}

// Hands collected output to the link. While the line takes nothing the wait
// keeps every watch of a key wait (sysop keys and carrier, the time limit,
// the inactivity time-out of a key wait in progress), and a line that takes
// nothing for a minute is a lost caller. Once the call is ending the wait
// is bounded, and a line that has already refused output for a while is
// given up at once.
void Door::FlushOutput(bool settleAlone) {
  auto deadline = clock_.Now() + kEndingOutputLimit;
  if (encoder_ && link_) encoder_->Settle(pending_, settleAlone);
  while (!pending_.empty() && link_) {
    HandOutput();
    if (pending_.empty()) break;
    if (ending_) {
      if (clock_.Now() >= deadline || OutputStalledFor(kStalledLine)) {
        pending_.clear();  // the line will not take it: give up at the end
        break;
      }
      pollfd fds[] = {link_->OutputPoll()};
      Wait(TickLength(), fds);
    } else {
      WatchStalledOutput();
      // The local screen is not held back by the caller's line.
      console_.Present();
      pollfd fds[] = {link_->OutputPoll(), console_.InputPoll(), console_.OutputPoll()};
      Wait(TickLength(), fds, &fds[1]);
    }
  }
  console_.Present();
}

void Door::HandOutput() {
  linePurged_ = false;  // a link may read the line as it sends
  size_t taken = link_->Send(pending_);
  pending_.erase(0, taken);
  if (taken > 0)
    stalledSince_.reset();
  else if (!stalledSince_)
    stalledSince_ = clock_.Now();
}

bool Door::OutputStalledFor(std::chrono::microseconds span) {
  return stalledSince_ && clock_.Now() - *stalledSince_ >= span;
}

void Door::WatchStalledOutput() {
  DoorSysopKeys();
  DoorTimeTick();
  if (awaitingKey_ && !chatActive_) WatchIdle();
  if (OutputStalledFor(kLostCallerStall)) DoorLostCarrier();
}
