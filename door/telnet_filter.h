#pragma once
// Telnet on the caller's socket: commands and option talk taken out of what
// the caller sends, 0xFF escaped in what the door sends, and the options
// that make an ordinary telnet client a character-at-a-time terminal.
#include <string>
#include <string_view>

struct telnet_t;
union telnet_event_t;

class TelnetFilter {
 public:
  TelnetFilter();
  ~TelnetFilter();
  TelnetFilter(const TelnetFilter&) = delete;
  TelnetFilter& operator=(const TelnetFilter&) = delete;

  // The opening offers (the door echoes, no go-aheads, binary both ways),
  // appended to `wire`.
  void Announce(std::string& wire);
  // Bytes from the socket: the caller's data goes to `data` (CR LF and
  // CR NUL as one CR), answers to the caller's option talk to `wire`.
  void Receive(std::string_view bytes, std::string& data, std::string& wire);
  // The door's bytes as they go on the socket, appended to `wire`.
  void Send(std::string_view data, std::string& wire);

 private:
  static void OnEvent(telnet_t* telnet, telnet_event_t* event, void* self);
  void Data(std::string_view bytes);

  telnet_t* telnet_;
  std::string* data_ = nullptr;
  std::string* wire_ = nullptr;
  bool afterCr_ = false;
};
