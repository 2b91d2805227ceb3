/*
 * Passes both directions of the call through one libtelnet state machine. Each public call points
 * data_ and wire_ at the strings it was given, and libtelnet calls OnEvent before that call
 * returns, which appends to them. The pointers are null between calls, so they never outlast the
 * strings. Only the negotiation state and afterCr_ carry over.
 */
#include "door/telnet_filter.h"

#include <libtelnet.h>

namespace {

// Each row gives an option, whether the door agrees to do it, and whether it wants the caller to.
// For ECHO the door echoes and the caller must not. The -1 row ends the table.
constexpr telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

}  // namespace

TelnetFilter::TelnetFilter() : telnet_(telnet_init(kOptions, &TelnetFilter::OnEvent, 0, this)) {}

TelnetFilter::~TelnetFilter() {
  telnet_free(telnet_);
}

void TelnetFilter::Announce(std::string& wire) {
  wire_ = &wire;
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
  wire_ = nullptr;
}

void TelnetFilter::Receive(std::string_view bytes, std::string& data, std::string& wire) {
  data_ = &data;
  wire_ = &wire;
  telnet_recv(telnet_, bytes.data(), bytes.size());
  data_ = wire_ = nullptr;
}

void TelnetFilter::Send(std::string_view data, std::string& wire) {
  wire_ = &wire;
  telnet_send(telnet_, data.data(), data.size());
  wire_ = nullptr;
}

void TelnetFilter::OnEvent(telnet_t*, telnet_event_t* event, void* self) {
  auto& filter = *static_cast<TelnetFilter*>(self);
  if (event->type == TELNET_EV_DATA && filter.data_)
    filter.Data({event->data.buffer, event->data.size});
  else if (event->type == TELNET_EV_SEND && filter.wire_)
    filter.wire_->append(event->data.buffer, event->data.size);
  // Everything else (option talk, subnegotiations, protocol errors) is the
  // line's business, never a key.
}

// A telnet client ends a line with CR LF or CR NUL; the game wants the CR.
void TelnetFilter::Data(std::string_view bytes) {
  // afterCr_ outlives the call, so a CR ending one read still swallows an LF starting the next.
  // Only one byte is dropped: CR LF LF gives CR LF, as the first LF clears the flag.
  for (char byte : bytes) {
    bool follower = afterCr_ && (byte == '\n' || byte == '\0');
    afterCr_ = byte == '\r';
    if (!follower) data_->push_back(byte);
  }
}
