/*
 * Keeps scripted arrivals (bytes on the line, keys at the console) in queues ordered by their
 * moment on the clock, and releases each once the clock has reached it. Type and the key calls
 * insert, Receive and TakeKey take from the front, and NextEvent and NextKey tell the next moment
 * still to come, which a jumping clock needs to know how far to go. Output runs the other way:
 * Send appends to `sent` and, on a paced line, pushes the drain time forward.
 */
#include "support/fakes.h"

#include <algorithm>

#include "term/caller_utf8.h"

namespace {
// Queues an arrival behind everything due at or before its moment. Most
// arrive in time order, so the place is looked for from the back.
template <typename Queue, typename Item>
void InsertInTimeOrder(Queue& queue, Item item) {
  auto after =
      std::find_if(queue.rbegin(), queue.rend(), [&](const Item& q) { return q.at <= item.at; });
  // base() of the item found is the place just behind it, so arrivals of the same moment keep the
  // order they were queued in; when nothing is that early it is the front.
  queue.insert(after.base(), std::move(item));
}

// Queues are in time order: the first arrival after now is the next one.
template <typename Queue>
std::optional<microseconds> FirstAfter(const Queue& queue, microseconds now) {
  for (const auto& item : queue)
    if (item.at > now) return item.at;
  return std::nullopt;
}
}  // namespace

void FakeLink::Type(std::string_view bytes, microseconds after) {
  for (unsigned char b : bytes) InsertInTimeOrder(input_, Arrival{clock_.Now() + after, b});
}

void FakeLink::DropCarrier(microseconds after) {
  carrierLostAt_ = clock_.Now() + after;
}

void FakeLink::StopReading(microseconds after) {
  stopsReadingAt_ = clock_.Now() + after;
}

size_t FakeLink::Send(std::string_view bytes) {
  // After a hang-up everything counts as taken but is recorded nowhere: no `sent`, no `writes`, no
  // onSend.
  if (hungUp) return bytes.size();
  if (Stopped()) return 0;
  size_t n = sendLimit ? std::min(sendLimit, bytes.size()) : bytes.size();
  if (n == 0) return 0;
  std::string_view taken = bytes.substr(0, n);
  sent += utf8 ? Cp437ForUtf8Caller(taken) : std::string(taken);
  ++writes;
  writeEnds.push_back(sent.size());
  // The max restarts the pace after an idle spell. With a byteTime of 1 ms, 10 bytes at 5 ms drain
  // at 15 ms, and 5 more at 7 ms make that 20 ms.
  drainedAt_ = std::max(drainedAt_, clock_.Now()) + static_cast<int64_t>(n) * byteTime;
  if (onSend) onSend(taken);
  return n;
}

microseconds FakeLink::TimeToDrain() {
  return std::max(drainedAt_ - clock_.Now(), 0us);
}

bool FakeLink::ReceiveWaiting() {
  return !input_.empty() && input_.front().at <= clock_.Now();
}

std::optional<unsigned char> FakeLink::Receive() {
  if (!ReceiveWaiting()) return std::nullopt;
  unsigned char b = input_.front().byte;
  input_.pop_front();
  ++received;
  return b;
}

bool FakeLink::Carrier() {
  ++carrierAsks;
  return !carrierLostAt_ || clock_.Now() < *carrierLostAt_;
}

std::optional<microseconds> FakeLink::NextEvent() const {
  std::optional<microseconds> next = FirstAfter(input_, clock_.Now());
  if (hangUpWakes && carrierLostAt_ && *carrierLostAt_ > clock_.Now() &&
      (!next || *carrierLostAt_ < *next))
    next = carrierLostAt_;
  return next;
}

void FakeLink::PutBack(std::string_view bytes) {
  // Backwards, because each push_front lands ahead of the last: "ab" goes in as b, then a, and is
  // received as "ab".
  for (auto b = bytes.rbegin(); b != bytes.rend(); ++b)
    input_.push_front(Arrival{clock_.Now(), static_cast<unsigned char>(*b)});
}

void FakeLink::Purge() {
  while (ReceiveWaiting()) input_.pop_front();
}

void ScriptedConsole::Type(std::string_view chars, microseconds after) {
  for (char c : chars) InsertInTimeOrder(keys_, Pending{clock_.Now() + after, {std::string(1, c)}});
}

void ScriptedConsole::AltKey(int scanCode, microseconds after) {
  InsertInTimeOrder(
      keys_, Pending{clock_.Now() + after, {std::string{'\0', static_cast<char>(scanCode)}, true}});
}

void ScriptedConsole::ScanKey(int scanCode, microseconds after) {
  InsertInTimeOrder(
      keys_, Pending{clock_.Now() + after, {std::string{'\0', static_cast<char>(scanCode)}}});
}

const LocalKey* ScriptedConsole::PeekKey() {
  if (keys_.empty() || keys_.front().at > clock_.Now()) return nullptr;
  return &keys_.front().key;
}

std::optional<microseconds> ScriptedConsole::NextKey() const {
  return FirstAfter(keys_, clock_.Now());
}

LocalKey ScriptedConsole::TakeKey() {
  if (!PeekKey()) return {};
  LocalKey key = keys_.front().key;
  keys_.pop_front();
  return key;
}

double ScriptedRandom::Next() {
  // `next` goes on counting past the end while the index stays at the last draw: with two draws,
  // the third call reads index 1 again.
  double d = draws[std::min(next, draws.size() - 1)];
  ++next;
  return d;
}
