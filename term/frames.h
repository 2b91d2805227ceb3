#pragma once
// The CP437 characters of a frame's corners and sides, shared by the door's
// boxes and the game's windows.
struct FrameChars {
  char topLeft, topRight, bottomLeft, bottomRight, horizontal, vertical;
};

inline constexpr FrameChars kBlankFrame{' ', ' ', ' ', ' ', ' ', ' '};
inline constexpr FrameChars kSingleFrame{'\xDA', '\xBF', '\xC0', '\xD9', '\xC4', '\xB3'};
// Double lines across, single lines down.
inline constexpr FrameChars kDoubleAcrossFrame{'\xD5', '\xB8', '\xD4', '\xBE', '\xCD', '\xB3'};
// Single lines across, double lines down.
inline constexpr FrameChars kDoubleDownFrame{'\xD6', '\xB7', '\xD3', '\xBD', '\xC4', '\xBA'};
inline constexpr FrameChars kDoubleFrame{'\xC9', '\xBB', '\xC8', '\xBC', '\xCD', '\xBA'};
