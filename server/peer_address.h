#pragma once
// Network addresses the server compares: every address held as IPv6, an
// IPv4 one as its v4-mapped form (::ffff:a.b.c.d), so a caller on an IPv6
// socket who comes from an IPv4 address is that IPv4 address.
#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct PeerAddress {
  std::array<uint8_t, 16> bytes{};
  bool operator==(const PeerAddress&) const = default;
  bool IsV4() const;
  // Dotted IPv4 for an IPv4 address, else the usual IPv6 text.
  std::string Text() const;
};

std::optional<PeerAddress> AddressOfSocket(const sockaddr_storage& address);
// A numeric IPv4 or IPv6 address.
std::optional<PeerAddress> ParsePeerAddress(std::string_view text);

// ADDRESS/BITS (or a lone address: that address only).
struct AddressRange {
  PeerAddress base;
  int bits = 128;  // of the IPv6 form
  bool Contains(const PeerAddress& address) const;
};
std::optional<AddressRange> ParseAddressRange(std::string_view text);

// The ranges the server takes callers from; with none given, loopback only.
struct AllowList {
  std::vector<AddressRange> ranges;
  bool Allows(const PeerAddress& address) const;
};
AllowList LoopbackOnly();
