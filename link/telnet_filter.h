#pragma once
// Telnet on the caller's line: commands and option talk taken out of what
// the caller sends, answers to the caller's option talk, 0xFF escaped in
// what the door sends, and (when asked to) the opening offers that make an
// ordinary telnet client a character-at-a-time terminal.
#include <string>
#include <string_view>

struct telnet_t;
union telnet_event_t;

enum class TelnetMode {
  kOff,        // plain bytes
  kAnswer,     // start nothing; answer what the peer starts, and speak telnet once it has
  kNegotiate,  // offer the door's options at once, and speak telnet from the start
};

class TelnetFilter {
 public:
  explicit TelnetFilter(TelnetMode mode = TelnetMode::kNegotiate);
  ~TelnetFilter();
  TelnetFilter(const TelnetFilter&) = delete;
  TelnetFilter& operator=(const TelnetFilter&) = delete;

  // The opening offers (the door echoes, no go-aheads, binary both ways),
  // appended to `wire`; nothing unless the door negotiates first.
  void Announce(std::string& wire);
  // Bytes from the line: the caller's data goes to `data`, answers to the
  // caller's option talk to `wire`.
  void Receive(std::string_view bytes, std::string& data, std::string& wire);
  // The door's bytes as they go on the line, appended to `wire`.
  void Send(std::string_view data, std::string& wire);

 private:
  static void OnEvent(telnet_t* telnet, telnet_event_t* event, void* self);
  void Feed(std::string_view bytes);
  void Restart();

  TelnetMode mode_;
  telnet_t* telnet_;
  std::string* data_ = nullptr;
  std::string* wire_ = nullptr;
  bool peerSpoke_ = false;   // the peer has sent a telnet command
  bool afterIac_ = false;    // the last byte fed was 0xFF
  bool compressed_ = false;  // the peer turned on compression unasked
};
