// What the caller's line carries. Bytes per screen (the main screen drawn
// again after an unknown key, battle, saloon, top ten, the poker deal, one
// step of the strike bar) as the encoder sends them, beside the bytes the
// screens write and beside the least bytes a plain re-encoding of its own
// finds from the caller's screen before to the one after (`Least`). Then the
// strike bar on a 2400 bit/s line (a socket read at 240 bytes a second)
// beside the same crossing at full speed: how far the caller's picture
// falls behind the bar.
//
//   build-bench/caller_bytes_bench
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/startup.h"
#include "base/std_random.h"
#include "base/system_clock.h"
#include "base/text.h"
#include "bench_row.h"
#include "block_stamps.h"
#include "combat/strike_bar.h"
#include "door/door.h"
#include "door/screen_console.h"
#include "game/game.h"
#include "game/screen_text.h"
#include "link/socket_link.h"
#include "support/caller_screen.h"
#include "support/rig.h"

namespace {

using Steady = std::chrono::steady_clock;

// ---- The compact encoding of a screen, the baseline for bytes per screen.

// PC colour order to ANSI colour numbers.
constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::string Sgr(uint8_t from, uint8_t to, bool fromKnown) {
  auto codes = [to](std::optional<uint8_t> base) {
    std::string text;
    auto add = [&text](int code) { text += (text.empty() ? "" : ";") + std::to_string(code); };
    uint8_t was = base.value_or(7);
    if (!base) add(0);
    if ((to & 0x08) && !(was & 0x08)) add(1);
    if ((to & 0x80) && !(was & 0x80)) add(5);
    if ((to & 0x07) != (was & 0x07)) add(30 + kPcToAnsi[to & 0x07]);
    if ((to & 0x70) != (was & 0x70)) add(40 + kPcToAnsi[(to >> 4) & 0x07]);
    return "\x1b[" + text + "m";
  };
  std::string reset = codes(std::nullopt);
  if (!fromKnown || (from & ~to & 0x88)) return reset;
  std::string change = codes(from);
  return change.size() < reset.size() ? change : reset;
}

// The least bytes, as far as a plain re-encoding finds them, that turn the
// caller's screen `before` (cursor at row, col, row 0 when not known;
// colours `attr`, when known) into `after`. Row by row, each row either
// with its changed cells drawn, or erased (ESC [ K) from the start of one
// of its runs of blanks on black and the rest drawn, whichever is shorter;
// a cursor move is the shortest of an absolute one, a line break, a
// relative one and the blanks in between. The clear and the whole screen
// drawn over blanks is the other way, when `clearable`.
struct Terminal {
  int row, col;
  std::optional<uint8_t> attr;
};

bool Alike(const Cell& a, const Cell& b) {
  return a == b || (a.ch == ' ' && b.ch == ' ' && (a.attr & 0xf0) == (b.attr & 0xf0));
}

bool BlankOnBlack(const Cell& c) {
  return c.ch == ' ' && (c.attr & 0xf0) == 0;
}

std::string MoveFor(const Terminal& t, int r, int c, const std::array<Cell, 80>& shown) {
  std::string absolute = "\x1b[" + std::to_string(r) + (c > 1 ? ";" + std::to_string(c) : "") + "H";
  if (t.row == 0) return absolute;
  auto across = [&](int from) -> std::string {
    if (from == c) return "";
    if (from > c) return "\x1b[" + (from - c > 1 ? std::to_string(from - c) : "") + "D";
    std::string move = "\x1b[" + (c - from > 1 ? std::to_string(c - from) : "") + "C";
    std::string blanks;
    for (int g = from; g < c && t.attr; ++g) {
      if (!(shown[g - 1].ch == ' ' && Alike(shown[g - 1], Cell{' ', *t.attr}))) return move;
      blanks += ' ';
    }
    return t.attr && blanks.size() < move.size() ? blanks : move;
  };
  std::string best = absolute;
  auto consider = [&best](const std::string& way) {
    if (way.size() < best.size()) best = way;
  };
  if (t.row == r) consider(across(t.col));
  if (t.row == r - 1) consider("\r\n" + across(1));
  if (t.row != r) {
    int down = r - t.row;
    std::string vertical = "\x1b[" + (std::abs(down) > 1 ? std::to_string(std::abs(down)) : "") +
                           (down > 0 ? "B" : "A");
    consider(vertical + across(t.col));
  }
  return best;
}

// Cells from..to of row r that `shown` does not show alike.
void DrawCells(Terminal& t, int r, int from, int to, std::array<Cell, 80>& shown,
               const CellScreen& after, std::string& out) {
  for (int c = from; c <= to; ++c) {
    const Cell& cell = after.At(r, c);
    if (Alike(shown[c - 1], cell)) continue;
    if (t.attr != cell.attr) out += Sgr(t.attr.value_or(7), cell.attr, t.attr.has_value());
    t.attr = cell.attr;
    if (t.row != r || t.col != c) out += MoveFor(t, r, c, shown);
    out += static_cast<char>(cell.ch);
    shown[c - 1] = cell;
    t = {c < 80 ? r : 0, c + 1, t.attr};
  }
}

std::string DrawRow(Terminal& t, int r, const std::array<Cell, 80>& shown,
                    const CellScreen& after) {
  std::string best;
  Terminal bestEnd = t;
  std::array<Cell, 80> drawn = shown;
  DrawCells(bestEnd, r, 1, 80, drawn, after, best);
  for (int k = 1; k <= 80; ++k) {
    if (!BlankOnBlack(after.At(r, k)) || (k > 1 && BlankOnBlack(after.At(r, k - 1)))) continue;
    Terminal end = t;
    std::array<Cell, 80> row = shown;
    std::string out;
    DrawCells(end, r, 1, k - 1, row, after, out);
    if (!end.attr || (*end.attr & 0xf0) != 0) {
      uint8_t black = after.At(r, k).attr;
      out += Sgr(end.attr.value_or(7), black, end.attr.has_value());
      end.attr = black;
    }
    if (end.row != r || end.col != k) out += MoveFor(end, r, k, row);
    out += "\x1b[K";
    end.row = r, end.col = k;
    for (int c = k; c <= 80; ++c) row[c - 1] = Cell{' ', *end.attr};
    DrawCells(end, r, k, 80, row, after, out);
    if (out.size() < best.size()) {
      best = out;
      bestEnd = end;
    }
  }
  t = bestEnd;
  return best;
}

std::string DrawScreen(const CellScreen& before, const CellScreen& after, Terminal t) {
  std::string out;
  for (int r = 1; r <= 24; ++r) {
    std::array<Cell, 80> shown;
    for (int c = 1; c <= 80; ++c) shown[c - 1] = before.At(r, c);
    out += DrawRow(t, r, shown, after);
  }
  if (after.Row() != t.row || after.Col() != t.col) {
    std::array<Cell, 80> shown;
    for (int c = 1; c <= 80; ++c) shown[c - 1] = after.At(after.Row(), c);
    out += MoveFor(t, after.Row(), after.Col(), shown);
  }
  if (t.attr != after.Attr()) out += Sgr(t.attr.value_or(7), after.Attr(), t.attr.has_value());
  return out;
}

std::string Least(const CellScreen& before, const CellScreen& after, int row, int col,
                  std::optional<uint8_t> attr, bool clearable) {
  std::string changes = DrawScreen(before, after, {row, col, attr});
  if (!clearable) return changes;
  CellScreen blank;
  blank.Clear(after.At(24, 80).attr);  // cleared in the colours its last cell shows
  std::string clear = Sgr(attr.value_or(7), after.At(24, 80).attr, attr.has_value()) + "\x1b[2J" +
                      DrawScreen(blank, after, {0, 1, after.At(24, 80).attr});
  return clear.size() < changes.size() ? clear : changes;
}

// ---- Bytes per screen, from a whole call on the rig.

struct Piece {
  std::string described, encoded;
  CellScreen before, after;
  int row, col;  // the caller's cursor before the piece
  uint8_t attr;  // and the colours in force
};

// Every hand-over of a call that plays the screens measured: the main
// screen drawn again after an unknown key, a battle, the saloon and a deal.
std::vector<Piece> PlayCall() {
  Rig rig(true);
  rig.session.userName = "Blade";
  rig.door->ExactOutput(true);
  rig.Start();
  auto at = 0s;
  auto keys = [&](std::initializer_list<const char*> list) {
    for (const char* k : list) rig.Keys(k, at += 1s);
  };
  keys({"y", "n", " ", "z"});  // the start-up screens, then an unknown key
  keys({"s", "p", " ", "1", "0", "\r", "d", " ", "q"});  // a hand of poker
  keys({"o", "h", " "});                                 // the top ten, from the other menu
  keys({"f"});                                           // a battle, played to its end
  for (int i = 0; i < 60; ++i) keys({i % 4 == 1 ? "\r" : " "});
  keys({"q", "x"});
  rig.PlayWholeCall();
  std::vector<Piece> pieces;
  EncodedCaller caller;
  size_t from = 0;
  for (size_t end : rig.Caller().writeEnds) {
    Piece piece;
    piece.described = rig.Caller().sent.substr(from, end - from);
    piece.before = caller.described;
    piece.row = caller.described.Row();
    piece.col = caller.described.Col();
    piece.attr = caller.described.Attr();
    size_t sent = caller.bytes.size();
    if (!caller.HandOver(piece.described).empty()) throw std::runtime_error("screens differ");
    piece.encoded = caller.bytes.substr(sent);
    piece.after = caller.described;
    pieces.push_back(std::move(piece));
    from = end;
  }
  return pieces;
}

bool Has(const Piece& p, std::string_view text) {
  return p.described.find(text) != std::string::npos;
}

// The caller's screen is known from the second piece on (the first clears
// it); the bell of a redraw is counted on both sides.
void ScreenRow(const std::string& figure, const Piece& p, double goalTimes,
               std::optional<size_t> most = std::nullopt) {
  std::string least = Least(p.before, p.after, p.row, p.col, p.attr, true);
  least += std::string(std::count(p.described.begin(), p.described.end(), '\a'), '\a');
  double limit = goalTimes * static_cast<double>(least.size());
  bool met = static_cast<double>(p.encoded.size()) <= limit && (!most || p.encoded.size() <= *most);
  PrintRow("bytes for the caller: " + figure, WithUnit(static_cast<double>(p.encoded.size()), "B"),
           "least from the caller's screen " + WithUnit(static_cast<double>(least.size()), "B") +
               ", as written " + WithUnit(static_cast<double>(p.described.size()), "B"),
           "≤ " + Ratio(goalTimes) + " least" +
               (most ? ", ≤ " + WithUnit(static_cast<double>(*most), "B") : std::string()),
           met);
}

void BytesPerScreen() {
  std::vector<Piece> pieces = PlayCall();
  auto find = [&](const std::function<bool(const Piece&)>& is) -> const Piece& {
    auto it = std::find_if(pieces.begin(), pieces.end(), is);
    if (it == pieces.end()) throw std::runtime_error("a screen never showed");
    return *it;
  };
  // The main screen drawn again after an unknown key: nothing changes but
  // the bell.
  ScreenRow("main screen redrawn after an unknown key", find([](const Piece& p) {
              return p.described.starts_with("\a") && Has(p, "uit to BBS");
            }),
            1.1, 16);
  ScreenRow("battle screen", find([](const Piece& p) { return Has(p, "to stop the bar"); }), 1.1);
  ScreenRow("saloon", find([](const Piece& p) { return Has(p, "Hey! A video poker game"); }), 1.1);
  ScreenRow("top ten", find([](const Piece& p) { return Has(p, "TOP TEN"); }), 1.1);
  ScreenRow("poker deal", find([](const Piece& p) {
              return p.described.starts_with("\r\n\x1b[40m") && p.described.size() > 200;
            }),
            1.1);
  // Every step of the bar after the first, which also moves to the lane.
  size_t steps = 0, largest = 0, asWritten = 0;
  for (const Piece& p : pieces)
    if (p.described.ends_with("\xdb") && p.described.size() < 20 && p.before.At(13, 3).ch == 0xdb) {
      ++steps;
      largest = std::max(largest, p.encoded.size());
      asWritten = std::max(asWritten, p.described.size());
    }
  if (steps == 0) throw std::runtime_error("no strike bar steps");
  PrintRow("bytes for the caller: a strike bar step (largest of " + std::to_string(steps) + ")",
           WithUnit(static_cast<double>(largest), "B"),
           "compact 6 B (a colour code and the block), as written " +
               WithUnit(static_cast<double>(asWritten), "B"),
           "≤ 7 B", largest <= 7);
}

// ---- The strike bar on a 2400 bit/s line.

// The caller at the end of a line that carries a byte every `byteTime`
// (none: as fast as it comes): stamps the moment each block has arrived.
class PacedCaller {
 public:
  PacedCaller(int fd, std::chrono::microseconds byteTime)
      : fd_(fd), byteTime_(byteTime), thread_([this] { Read(); }) {}
  ~PacedCaller() {
    stop_ = true;
    thread_.join();
  }
  // Waits until the line has been quiet a while (and the door has nothing
  // queued for it); the stamps so far are dropped.
  void Settle() {
    size_t seen = Seen();
    do {
      seen = Seen();
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    } while (Seen() != seen);
    stamps_.Clear();
  }
  std::vector<Steady::time_point> Take(size_t count) {
    return stamps_.Take(count, std::chrono::seconds(30));
  }

 private:
  size_t Seen() {
    std::lock_guard lock(mutex_);
    return bytes_;
  }
  // One byte at a time, as a UART delivers them: a byte that was waiting
  // goes out as soon as the line is free, one that comes later as it comes,
  // and each takes byteTime to come through.
  void Read() {
    auto lineFree = Steady::now();
    for (bool waiting = true; !stop_;) {
      // The line is watched without sleeping, so that a byte's coming is
      // seen when it comes.
      char byte;
      ssize_t n = recv(fd_, &byte, 1, MSG_DONTWAIT);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return;
      if (n < 0) {
        waiting = false;
        continue;
      }
      auto start = waiting ? lineFree : std::max(Steady::now(), lineFree);
      waiting = true;
      auto arrived = start + byteTime_;
      std::this_thread::sleep_until(arrived);
      lineFree = arrived;
      {
        std::lock_guard lock(mutex_);
        ++bytes_;
      }
      if (byte == '\xDB') stamps_.Add(arrived);
    }
  }

  int fd_;
  std::chrono::microseconds byteTime_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  size_t bytes_ = 0;
  BlockStamps stamps_;
  std::thread thread_;
};

constexpr size_t kBlocks = 74;  // columns 3 to 76 when no ENTER comes

int16_t ShippedStrikeDelay() {
  std::ifstream in(std::filesystem::path(__FILE__).parent_path().parent_path() / "data" /
                   "DELAY.DAT");
  std::string text;
  std::getline(in, text);
  return static_cast<int16_t>(ParseNumber(text));
}

// The door's link, noting when each block is handed to it.
class StampingLink : public Link {
 public:
  StampingLink(std::unique_ptr<Link> line, std::vector<Steady::time_point>& stamps)
      : line_(std::move(line)), stamps_(stamps) {}
  size_t Send(std::string_view bytes) override {
    size_t taken = line_->Send(bytes);
    auto now = Steady::now();
    for (char c : bytes.substr(0, taken))
      if (c == '\xDB') stamps_.push_back(now);
    return taken;
  }
  std::optional<unsigned char> Receive() override { return line_->Receive(); }
  bool ReceiveWaiting() override { return line_->ReceiveWaiting(); }
  bool Carrier() override { return line_->Carrier(); }
  void Purge() override { line_->Purge(); }
  void PutBack(std::string_view bytes) override { line_->PutBack(bytes); }
  void UseUtf8(bool on) override { line_->UseUtf8(on); }
  void SetDtr(bool raised) override { line_->SetDtr(raised); }
  bool OutputEmpty() override { return line_->OutputEmpty(); }
  void Close() override { line_->Close(); }
  pollfd InputPoll() override { return line_->InputPoll(); }
  pollfd OutputPoll() override { return line_->OutputPoll(); }

 private:
  std::unique_ptr<Link> line_;
  std::vector<Steady::time_point>& stamps_;
};

// One crossing: how many steps late the caller sees the bar, the most
// blocks the door had handed to the line beyond the one the caller sees
// when it comes (the columns an ENTER could stop at that the caller has not
// yet seen).
int StepsLate(std::chrono::microseconds byteTime, bool exact) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) throw std::runtime_error("no socket pair");
  PacedCaller caller(pair[1], byteTime);
  ScreenConsole console;
  SystemClock clock;
  StdRandom random;
  std::vector<Steady::time_point> handed;
  Door door(console, clock, [&handed, fd = pair[0]](int) {
    return std::make_unique<StampingLink>(std::make_unique<SocketLink>(fd, LineCoding{}), handed);
  });
  door.ExactOutput(exact);
  Game game(door, random);
  game.session.portText = std::string("1");
  game.session.minutesText = std::string("60");
  StartDoor(game);
  game.strikeDelay = ShippedStrikeDelay();
  // The lane as the battle leaves it for the bar, and the line quiet.
  door.DoorPrint(game.colours.ColourReset + game.colours.ColourBright + game.colours.FgWhite);
  PrintAt(game, kPlayerLane, kLaneFirst, std::string(75, '\xb1'));
  door.DoorPrint(game.colours.FgCyan);
  door.FlushOutput();
  caller.Settle();
  handed.clear();
  RunPlayerBar(game);
  std::vector<Steady::time_point> seen = caller.Take(kBlocks);
  if (seen.size() != kBlocks || handed.size() != kBlocks)
    throw std::runtime_error("the caller did not see every block");
  int most = 0;
  for (size_t i = 0; i < kBlocks; ++i) {
    auto drawn = std::upper_bound(handed.begin(), handed.end(), seen[i]) - handed.begin();
    most = std::max(most, static_cast<int>(drawn) - static_cast<int>(i) - 1);
  }
  close(pair[1]);
  return most;
}

void BarAt2400() {
  const std::chrono::microseconds kByte2400{10'000'000 / 2400};  // ten bits a byte
  int full = StepsLate({}, false), late = StepsLate(kByte2400, false);
  int exact = StepsLate(kByte2400, true);
  PrintRow("strike bar on a 2400 bit/s line: how many steps late the caller sees it",
           WithUnit(late, late == 1 ? "step" : "steps"),
           "the same crossing at full speed: " + WithUnit(full, full == 1 ? "step" : "steps") +
               "; every byte as written, at 2400 bit/s: " + WithUnit(exact, "steps"),
           "≤ 1 step", late <= 1);
}

}  // namespace

int main() {
  try {
    BytesPerScreen();
    BarAt2400();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "caller_bytes_bench: %s\n", error.what());
    return 1;
  }
  return BenchStatus();
}
