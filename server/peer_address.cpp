/*
 * Brings socket addresses and address text into one 16-byte form and tests them against prefix
 * ranges. An IPv4 address sits in the last four bytes behind the mapped prefix, so comparing and
 * matching need no separate path for it. Range widths count the bits of that form: parsing adds 96
 * to an IPv4 width, and Text takes it off again.
 */
#include "server/peer_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr std::array<uint8_t, 12> kV4MappedPrefix{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

PeerAddress FromV4(const in_addr& v4) {
  PeerAddress address;
  std::copy(kV4MappedPrefix.begin(), kV4MappedPrefix.end(), address.bytes.begin());
  // in_addr is in network byte order, so the copy puts the highest byte first, as the prefix test
  // in Contains needs.
  std::memcpy(address.bytes.data() + 12, &v4, 4);
  return address;
}

PeerAddress FromV6(const in6_addr& v6) {
  PeerAddress address;
  std::memcpy(address.bytes.data(), &v6, 16);
  return address;
}

}  // namespace

bool PeerAddress::IsV4() const {
  return std::equal(kV4MappedPrefix.begin(), kV4MappedPrefix.end(), bytes.begin());
}

std::string PeerAddress::Text() const {
  char text[INET6_ADDRSTRLEN] = {};
  if (IsV4())
    inet_ntop(AF_INET, bytes.data() + 12, text, sizeof text);
  else
    inet_ntop(AF_INET6, bytes.data(), text, sizeof text);
  return text;
}

PeerAddress PeerAddress::Neighbourhood() const {
  PeerAddress network = *this;
  // An IPv4 address ending in .77 becomes the one ending in .0, still in mapped form.
  size_t kept = IsV4() ? 15 : 8;  // bytes: 12 of the mapped prefix and 3, or 8
  std::fill(network.bytes.begin() + static_cast<long>(kept), network.bytes.end(), 0);
  return network;
}

std::optional<PeerAddress> AddressOfSocket(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET)
    return FromV4(reinterpret_cast<const sockaddr_in&>(address).sin_addr);
  if (address.ss_family == AF_INET6)
    return FromV6(reinterpret_cast<const sockaddr_in6&>(address).sin6_addr);
  return std::nullopt;
}

std::optional<PeerAddress> ParsePeerAddress(std::string_view text) {
  // inet_pton reads up to a NUL, which a string_view need not have at its end.
  std::string copy(text);
  in_addr v4;
  if (inet_pton(AF_INET, copy.c_str(), &v4) == 1) return FromV4(v4);
  in6_addr v6;
  if (inet_pton(AF_INET6, copy.c_str(), &v6) == 1) return FromV6(v6);
  return std::nullopt;
}

bool AddressRange::Contains(const PeerAddress& address) const {
  for (int bit = 0; bit < bits; ++bit) {
    // Bits count from the top of the first byte: bit 26 is in byte 3 under the mask 0x20. Bits of
    // the base beyond the prefix are not compared, and with 0 bits every address matches.
    int byte = bit / 8, mask = 0x80 >> (bit % 8);
    if ((address.bytes[byte] & mask) != (base.bytes[byte] & mask)) return false;
  }
  return true;
}

namespace {

// Plain decimal: digits only, no sign, no leading zero (a "/08" could be
// meant as anything), at most `largest`.
std::optional<int> ParsePrefixBits(std::string_view text, int largest) {
  // Three characters at most keep the number at 999 or below, so the sum cannot overflow.
  if (text.empty() || text.size() > 3 || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  int bits = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    bits = bits * 10 + (c - '0');
  }
  if (bits > largest) return std::nullopt;
  return bits;
}

}  // namespace

std::optional<AddressRange> ParseAddressRange(std::string_view text) {
  size_t slash = text.find('/');
  // Without a slash, find gives npos and the host is the whole text.
  std::string_view host = text.substr(0, slash);
  std::optional<PeerAddress> base = ParsePeerAddress(host);
  if (!base) return std::nullopt;
  // The width follows how the address is written: an IPv4-mapped IPv6
  // address takes an IPv6 prefix.
  int width = host.find(':') == std::string_view::npos ? 32 : 128;
  int bits = width;
  if (slash != std::string_view::npos) {
    std::optional<int> given = ParsePrefixBits(text.substr(slash + 1), width);
    if (!given) return std::nullopt;
    bits = *given;
  }
  // A /24 after an IPv4 address becomes 24 + 96 = 120 bits; an IPv6 prefix stays as given.
  return AddressRange{*base, bits + (128 - width)};
}

std::string AddressRange::Text() const {
  bool v4 = bits >= 96 && base.IsV4();
  return base.Text() + "/" + std::to_string(v4 ? bits - 96 : bits);
}

bool AddressRange::TakesEveryIpv4() const {
  // A prefix holds every address between its lowest and its highest.
  return Contains(*ParsePeerAddress("0.0.0.0")) && Contains(*ParsePeerAddress("255.255.255.255"));
}

// An empty list allows nobody.
bool AllowList::Allows(const PeerAddress& address) const {
  return std::any_of(ranges.begin(), ranges.end(),
                     [&](const AddressRange& range) { return range.Contains(address); });
}

AllowList LoopbackOnly() {
  return {{*ParseAddressRange("127.0.0.0/8"), *ParseAddressRange("::1/128")}};
}
