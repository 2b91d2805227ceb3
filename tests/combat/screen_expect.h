#pragma once
// Reads back from the cell screen exactly as many cells as a text needs.
#include <string>
#include <string_view>

#include "support/rig.h"

inline std::string TextFor(Rig& rig, int row, int col, std::string_view expected) {
  return rig.Text(row, col, static_cast<int>(expected.size()));
}

#define EXPECT_TEXT_AT(rig, row, col, text) EXPECT_EQ(TextFor(rig, row, col, text), text)
