#pragma once
// Network addresses the server compares: every address held as IPv6, an
// IPv4 one as its v4-mapped form (::ffff:a.b.c.d), so a caller on an IPv6
// socket who comes from an IPv4 address is that IPv4 address.
#include <sys/socket.h>

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct PeerAddress {
  std::array<uint8_t, 16> bytes{};
  bool operator==(const PeerAddress&) const = default;
  auto operator<=>(const PeerAddress&) const = default;
  bool IsV4() const;
  // Dotted IPv4 for an IPv4 address, else the usual IPv6 text.
  std::string Text() const;
  // The address with only its network part kept: the /24 of an IPv4
  // address, the /64 of an IPv6 one. One party usually holds a whole
  // neighbourhood, so limits meant for one party count by it.
  PeerAddress Neighbourhood() const;
};

std::optional<PeerAddress> AddressOfSocket(const sockaddr_storage& address);
// A numeric IPv4 or IPv6 address.
std::optional<PeerAddress> ParsePeerAddress(std::string_view text);

// ADDRESS/BITS (or a lone address: that address only). BITS is a decimal
// number without a sign or a leading zero, 0-32 after an IPv4 address and
// 0-128 after an IPv6 one (so ::ffff:0:0/96 is every IPv4 caller).
struct AddressRange {
  PeerAddress base;
  int bits = 128;  // of the IPv6 form
  bool Contains(const PeerAddress& address) const;
  // "192.0.2.0/24", "2001:db8::/32"
  std::string Text() const;
  // It takes every IPv4 caller, or every caller at all.
  bool TakesEveryIpv4() const;
  bool TakesEveryone() const { return bits == 0; }
};
std::optional<AddressRange> ParseAddressRange(std::string_view text);

// The ranges the server takes callers from; with none given, loopback only.
struct AllowList {
  std::vector<AddressRange> ranges;
  bool Allows(const PeerAddress& address) const;
};
AllowList LoopbackOnly();
