#pragma once
// What the game hands the door at start-up: the caller's values, the
// numbered message texts and the numbered settings, each number named.
#include <array>
#include <cstdint>
#include <string>

struct DoorSession {
  std::string userName = "Unknown";
  std::string connectionText;
  std::string portText = "0";
  std::string ansiText = "1";
  std::string minutesText = "180";
  std::string nodeText = "1";  // the BBS's node number for this call
};

// Entries 1..37 (index 0 unused).
using DoorMessages = std::array<std::string, 38>;
// Entries 1..18 (index 0 and the numbers not named below unused).
using DoorSettings = std::array<int16_t, 19>;

// Message numbers the door shows.
namespace message {
inline constexpr int kChatEntered = 1;          // chat: entering
inline constexpr int kChatEndHint = 2;          // chat: the sysop's hint, local only
inline constexpr int kChatGreeting = 3;         // chat: the greeting
inline constexpr int kChatSysopColour = 4;      // chat: the sysop's colour
inline constexpr int kChatCallerColour = 5;     // chat: the caller's colour
inline constexpr int kChatEnded = 6;            // chat: ending
inline constexpr int kIdleWarning = 7;          // inactivity: the warning
inline constexpr int kIdleHangUp = 8;           // inactivity: hanging up
inline constexpr int kErrorPrefix = 9;          // in front of a fatal error
inline constexpr int kHangingUp = 14;           // status line: the sysop hangs up
inline constexpr int kNoCarrier = 15;           // status line: the carrier is lost
inline constexpr int kReturningToBbs = 17;      // status line: the sysop returns the caller
inline constexpr int kTimeExceededStatus = 18;  // status line: out of time
inline constexpr int kTimeExceeded = 19;        // out of time, to the caller
inline constexpr int kLinkFailed = 24;          // the caller's link cannot be opened
inline constexpr int kPausedStatus = 25;        // status line: the clock is stopped
inline constexpr int kShellNotice = 26;         // shell: to the caller
inline constexpr int kShellBanner = 27;         // shell: on the local screen
inline constexpr int kShellReturned = 28;       // shell: back
inline constexpr int kLowTimeWarning = 29;      // less than 2 minutes left
inline constexpr int kUserName = 30;            // the caller's name
inline constexpr int kConnection = 32;          // status line: the connection
inline constexpr int kPort = 33;                // the port number (0 local)
inline constexpr int kAnsi = 34;                // the ANSI level
inline constexpr int kMinutes = 35;             // minutes left at the start
inline constexpr int kLocalMode = 36;           // status line: local play
inline constexpr int kMinutesSuffix = 37;       // status line: after the minutes
}  // namespace message

// Setting numbers the door reads.
namespace setting {
inline constexpr int kDtrDropTicks = 1;
inline constexpr int kIdleTimeoutSeconds = 3;
inline constexpr int kNoCarrierTicks = 4;
inline constexpr int kWindowBottomRow = 6;
inline constexpr int kCarrierCheck = 7;
inline constexpr int kStatusAttribute = 8;
inline constexpr int kShellRow = 11;
inline constexpr int kExitKeysEnabled = 12;
inline constexpr int kLowTimeSeconds = 13;
inline constexpr int kTimeKeysEnabled = 14;
inline constexpr int kStatusLineOn = 17;
inline constexpr int kConnectionColumn = 18;
}  // namespace setting
