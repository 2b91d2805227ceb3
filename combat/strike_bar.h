#pragma once
// The two aiming bars in the battle screen's lanes.
struct Game;

// The lanes: the opponent's bar runs in the upper, the player's in the lower,
// both between these columns.
inline constexpr int kOpponentLane = 11, kPlayerLane = 13;
inline constexpr int kLaneFirst = 3, kLaneLast = 77;

// Runs the player's bar from the left of the lower lane, one block a step,
// until ENTER or the lane's end; returns the column of the last block drawn.
// Each step pauses for the pacing number from DELAY.DAT. Every block is
// handed to the caller before its pause, and an ENTER typed during a pause
// is seen by the next step's poll.
int RunPlayerBar(Game& game);

// Draws the opponent's bar right to left in the upper lane at once: target
// minus 3 blocks from the lane's right end, so a target of 40 ends at column
// 41 and the strong target 41 ends on the mark at 40.
void RunOpponentBar(Game& game, int target);
