#include "game/door_tables.h"

namespace {
constexpr const char* kCrLf = "\r\n";
}  // namespace

DoorMessages BuildDoorMessages(const Colours& c, const DoorSession& s) {
  const std::string crlf = kCrLf;
  DoorMessages m{};
  m[1] = crlf + crlf + c.ColourReset + c.ColourBright + c.FgGreen + "Sysop Chat Mode Entered...";
  m[2] = c.FgYellow + "\xfe ESC to End Chat Mode" + crlf;
  m[3] = crlf + c.FgGreen + "Hello " + s.userName + ", this is the Sysop." + crlf;
  m[4] = c.FgCyan;
  m[5] = c.FgMagenta;
  m[6] = c.FgGreen + crlf + crlf + "Sysop Chat Mode Ended." + crlf;
  m[7] = c.FgRed + crlf + "**** Warning - User inactivity timeout in 30 seconds.";
  m[8] = c.FgRed + crlf + "**** User inactivity timeout, Hanging Up..." + c.ColourReset;
  m[9] = "ERROR: ";
  m[14] = " Hanging Up...";
  m[15] = "No Carrier, Communication Lost.";
  m[17] = "  Returning to BBS...";
  m[18] = "Exceeded  ";
  m[19] = c.FgRed + crlf + crlf + "**** Time Limit Exceeded. Call Back Tomorrow ****" + crlf + crlf;
  m[24] = "Needs a Revision 5 Fossil Communication Driver to Operate.";
  m[25] = "Paused   ";
  m[26] = crlf + c.FgRed + "The Sysop has shelled to DOS...";
  m[27] = c.ColourReset + "DOS Shell Function:" + crlf + crlf + "Type <EXIT> to Return to DOOR";
  m[28] =
      c.ColourBright + c.FgGreen + "\f" + "The Sysop has Returned from DOS, Thanks for Waiting!";
  m[29] = c.FgRed + crlf + "**** Warning: Less than 2 minutes remaining this call." + crlf;
  m[30] = s.userName;
  m[32] = s.connectionText;
  m[33] = s.portText;
  m[34] = s.ansiText;
  m[35] = s.minutesText;
  m[36] = "Local Mode";
  m[37] = " min. ";
  return m;
}

DoorSettings BuildDoorSettings() {
  DoorSettings s{};
  s[1] = 55;  // ticks DTR is held low to hang up
  s[2] = 15;
  s[3] = 120;  // inactivity time-out, seconds
  s[4] = 18;   // pause after the lost-carrier message
  s[5] = 72;
  s[6] = 24;           // last row of the text window
  s[7] = 1;            // watch the carrier
  s[8] = 1 * 16 + 11;  // status line: light cyan on blue
  s[9] = 1;            // the caller's clock runs
  s[10] = 0;
  s[11] = 5;    // row where the sysop's shell starts
  s[12] = 1;    // sysop's return-to-BBS keys work
  s[13] = 120;  // low-time warning under this many seconds
  s[14] = 1;    // sysop's time keys work
  s[15] = 0;
  s[16] = 0;
  s[17] = 1;   // draw the status line
  s[18] = 42;  // column of the connection text
  return s;
}
