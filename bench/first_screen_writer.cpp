// The baseline of start_bench: a C++ program that writes the bytes of a
// file to descriptor 3 (the caller's line, as a DOOR32.SYS names it) and
// ends, as a door with nothing to do before its first screen would.
//
//   first_screen_writer FILE
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::ifstream in(argv[1], std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  for (size_t sent = 0; sent < bytes.size();) {
    const ssize_t n = write(3, bytes.data() + sent, bytes.size() - sent);
    if (n <= 0) return 1;
    sent += static_cast<size_t>(n);
  }
  return 0;
}
