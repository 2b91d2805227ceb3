#pragma once
// What the game hands the door at start-up: the caller's values, the
// numbered message texts and the numbered settings.
#include <array>
#include <cstdint>
#include <string>

struct DoorSession {
  std::string userName = "Unknown";
  std::string connectionText;
  std::string portText = "0";
  std::string ansiText = "1";
  std::string minutesText = "180";
};

// Entries 1..37 (index 0 unused).
using DoorMessages = std::array<std::string, 38>;
// Entries 1..18 (index 0 unused).
using DoorSettings = std::array<int16_t, 19>;

// Setting numbers the door reads.
namespace setting {
inline constexpr int kDtrDropTicks = 1;
inline constexpr int kIdleTimeoutSeconds = 3;
inline constexpr int kNoCarrierTicks = 4;
inline constexpr int kWindowBottomRow = 6;
inline constexpr int kCarrierCheck = 7;
inline constexpr int kStatusAttribute = 8;
inline constexpr int kClockRunning = 9;
inline constexpr int kSavedMinutes = 10;
inline constexpr int kShellRow = 11;
inline constexpr int kExitKeysEnabled = 12;
inline constexpr int kLowTimeSeconds = 13;
inline constexpr int kTimeKeysEnabled = 14;
inline constexpr int kIdleResetRequest = 15;
inline constexpr int kChatActive = 16;
inline constexpr int kStatusLineOn = 17;
inline constexpr int kConnectionColumn = 18;
}  // namespace setting
