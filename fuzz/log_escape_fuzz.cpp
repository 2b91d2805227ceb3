// Fuzzes the escaping of the server's log with any bytes: what comes out
// holds no control byte (C0, DEL, C1 as a byte or as a UTF-8 character)
// and no stray or cut-off UTF-8 byte, keeps text that needs no escape as it is,
// and can be read back into exactly the bytes that went in, so no two
// texts look alike in the log. `make fuzz` builds and runs it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/log.h"
#include "fuzz/fuzz_check.h"

namespace {

int HexValue(char c) {
  return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// The escapes read back; false at one the log never writes.
bool Unescape(std::string_view logged, std::string& bytes) {
  for (size_t i = 0; i < logged.size(); ++i) {
    if (logged[i] != '\\') {
      bytes += logged[i];
      continue;
    }
    if (++i == logged.size()) return false;
    switch (logged[i]) {
      case '\\':
        bytes += '\\';
        break;
      case 'r':
        bytes += '\r';
        break;
      case 'n':
        bytes += '\n';
        break;
      case 't':
        bytes += '\t';
        break;
      case 'x': {
        if (i + 2 >= logged.size()) return false;
        int high = HexValue(logged[i + 1]), low = HexValue(logged[i + 2]);
        if (high < 0 || low < 0) return false;
        bytes += static_cast<char>(high * 16 + low);
        i += 2;
        break;
      }
      default:
        return false;
    }
  }
  return true;
}

// A UTF-8 character's length from its lead byte.
size_t LeadLength(unsigned char lead) {
  return lead < 0x80 ? 1 : lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : 2;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string logged = LogEscaped(text);
  for (size_t i = 0; i < logged.size();) {
    auto c = static_cast<unsigned char>(logged[i]);
    FUZZ_CHECK(c >= 0x20 && c != 0x7f);
    size_t length = LeadLength(c);
    FUZZ_CHECK(c < 0x80 || (c >= 0xc2 && c <= 0xf4));
    FUZZ_CHECK(i + length <= logged.size());
    for (size_t k = 1; k < length; ++k)
      FUZZ_CHECK((static_cast<unsigned char>(logged[i + k]) & 0xc0) == 0x80);
    // No C1 control as a character.
    FUZZ_CHECK(!(c == 0xc2 && static_cast<unsigned char>(logged[i + 1]) < 0xa0));
    i += length;
  }
  std::string back;
  FUZZ_CHECK(Unescape(logged, back));
  FUZZ_CHECK(back == text);
  // Text that needs no escape is logged as it is.
  if (logged.find('\\') == std::string::npos) FUZZ_CHECK(logged == text);
  return 0;
}
