/*
 * Builds the two tables that configure the door: texts coloured from the palette and filled from
 * the session, and numeric settings. Both start value-initialised, so an entry not assigned here
 * keeps its empty or zero value.
 */
#include "game/door_tables.h"

namespace {
constexpr const char* kCrLf = "\r\n";
}  // namespace

DoorMessages BuildDoorMessages(const Colours& c, const DoorSession& s) {
  using namespace message;
  // A std::string, because adding two char pointers, as crlf + crlf would then do, does not
  // compile.
  const std::string crlf = kCrLf;
  DoorMessages m{};
  m[kChatEntered] =
      crlf + crlf + c.ColourReset + c.ColourBright + c.FgGreen + "Sysop Chat Mode Entered...";
  // The space after \xfe ends the hex escape; an E right behind it would be read as another hex
  // digit.
  m[kChatEndHint] = c.FgYellow + "\xfe ESC to End Chat Mode" + crlf;
  m[kChatGreeting] = crlf + c.FgGreen + "Hello " + s.userName + ", this is the Sysop." + crlf;
  m[kChatSysopColour] = c.FgCyan;
  m[kChatCallerColour] = c.FgMagenta;
  m[kChatEnded] = c.FgGreen + crlf + crlf + "Sysop Chat Mode Ended." + crlf;
  m[kIdleWarning] = c.FgRed + crlf + "**** Warning - User inactivity timeout in 30 seconds.";
  m[kIdleHangUp] = c.FgRed + crlf + "**** User inactivity timeout, Hanging Up..." + c.ColourReset;
  m[kErrorPrefix] = "ERROR: ";
  m[kHangingUp] = " Hanging Up...";
  m[kNoCarrier] = "No Carrier, Communication Lost.";
  m[kReturningToBbs] = "  Returning to BBS...";
  m[kTimeExceededStatus] = "Exceeded  ";
  m[kTimeExceeded] =
      c.FgRed + crlf + crlf + "**** Time Limit Exceeded. Call Back Tomorrow ****" + crlf + crlf;
  m[kLinkFailed] = "Needs a Revision 5 Fossil Communication Driver to Operate.";
  m[kPausedStatus] = "Paused   ";
  m[kShellNotice] = crlf + c.FgRed + "The Sysop has shelled to DOS...";
  m[kShellBanner] =
      c.ColourReset + "DOS Shell Function:" + crlf + crlf + "Type <EXIT> to Return to DOOR";
  m[kShellReturned] =
      c.ColourBright + c.FgGreen + "\f" + "The Sysop has Returned from DOS, Thanks for Waiting!";
  // The two minutes are fixed words: change them together with kLowTimeSeconds, which is 120.
  m[kLowTimeWarning] =
      c.FgRed + crlf + "**** Warning: Less than 2 minutes remaining this call." + crlf;
  m[kUserName] = s.userName;
  m[kConnection] = s.connectionText;
  m[kPort] = s.portText;
  m[kAnsi] = s.ansiText;
  m[kMinutes] = s.minutesText;
  m[kLocalMode] = "Local Mode";
  m[kMinutesSuffix] = " min. ";
  return m;
}

DoorSettings BuildDoorSettings() {
  using namespace setting;
  DoorSettings s{};
  // Ticks run at about 18.2 a second, so 55 is roughly three seconds.
  s[kDtrDropTicks] = 55;
  s[kIdleTimeoutSeconds] = 120;
  s[kNoCarrierTicks] = 18;  // the pause after the lost-carrier message
  s[kWindowBottomRow] = 24;
  s[kCarrierCheck] = 1;
  // The background sits in the high four bits: 1 * 16 + 11 = 27.
  s[kStatusAttribute] = 1 * 16 + 11;  // light cyan on blue
  s[kShellRow] = 5;
  s[kExitKeysEnabled] = 1;
  s[kLowTimeSeconds] = 120;  // the low-time warning comes under this many seconds
  s[kTimeKeysEnabled] = 1;
  s[kStatusLineOn] = 1;
  s[kConnectionColumn] = 42;
  return s;
}
