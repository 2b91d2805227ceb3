#pragma once
// Readable failure messages for player records.
#include <ostream>

#include "store/game_data.h"

inline void PrintTo(const PlayerRecord& record, std::ostream* out) {
  *out << RecordLine(record);
}
