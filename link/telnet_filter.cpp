#include "link/telnet_filter.h"

#include <libtelnet.h>

namespace {

constexpr telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};
constexpr unsigned char kIac = 0xff;

}  // namespace

TelnetFilter::TelnetFilter(TelnetMode mode)
    : mode_(mode), telnet_(telnet_init(kOptions, &TelnetFilter::OnEvent, 0, this)) {}

TelnetFilter::~TelnetFilter() {
  telnet_free(telnet_);
}

void TelnetFilter::Announce(std::string& wire) {
  if (mode_ != TelnetMode::kNegotiate) return;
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
  Feed(bytes);
  data_ = wire_ = nullptr;
}

// The library turns on inflation as soon as a peer sends the start of
// COMPRESS2, asked for or not, and inflates the rest of what it is given.
// It can only start on the byte after an IAC, so the bytes go in pieces that
// end there; a piece that started it is the last one that state sees.
void TelnetFilter::Feed(std::string_view bytes) {
  size_t from = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    bool ends = afterIac_;
    afterIac_ = !afterIac_ && static_cast<unsigned char>(bytes[i]) == kIac;
    if (!ends) continue;
    telnet_recv(telnet_, bytes.data() + from, i + 1 - from);
    from = i + 1;
    if (compressed_) Restart();
  }
  if (from < bytes.size()) telnet_recv(telnet_, bytes.data() + from, bytes.size() - from);
}

// Compression was never offered: the line goes on uncompressed, with what
// the peer sent as compressed data read as plain bytes.
void TelnetFilter::Restart() {
  telnet_free(telnet_);
  telnet_ = telnet_init(kOptions, &TelnetFilter::OnEvent, 0, this);
  compressed_ = false;
}

void TelnetFilter::Send(std::string_view data, std::string& wire) {
  if (mode_ == TelnetMode::kAnswer && !peerSpoke_) {
    wire.append(data);  // nobody has spoken telnet on this line yet
    return;
  }
  wire_ = &wire;
  telnet_send(telnet_, data.data(), data.size());
  wire_ = nullptr;
}

void TelnetFilter::OnEvent(telnet_t*, telnet_event_t* event, void* self) {
  auto& filter = *static_cast<TelnetFilter*>(self);
  switch (event->type) {
    case TELNET_EV_DATA:
      if (filter.data_) filter.data_->append(event->data.buffer, event->data.size);
      break;
    case TELNET_EV_SEND:
      if (filter.wire_) filter.wire_->append(event->data.buffer, event->data.size);
      break;
    case TELNET_EV_COMPRESS:
      filter.compressed_ = event->compress.state != 0;
      break;
    case TELNET_EV_WARNING:
    case TELNET_EV_ERROR:
      break;  // a protocol error of the peer's is no key either
    default:
      filter.peerSpoke_ = true;  // commands, option talk, subnegotiations
      break;
  }
}
