#include "server/peer_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

constexpr std::array<uint8_t, 12> kV4MappedPrefix{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

PeerAddress FromV4(const in_addr& v4) {
  PeerAddress address;
  std::copy(kV4MappedPrefix.begin(), kV4MappedPrefix.end(), address.bytes.begin());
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

std::optional<PeerAddress> AddressOfSocket(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET)
    return FromV4(reinterpret_cast<const sockaddr_in&>(address).sin_addr);
  if (address.ss_family == AF_INET6)
    return FromV6(reinterpret_cast<const sockaddr_in6&>(address).sin6_addr);
  return std::nullopt;
}

std::optional<PeerAddress> ParsePeerAddress(std::string_view text) {
  std::string copy(text);
  in_addr v4;
  if (inet_pton(AF_INET, copy.c_str(), &v4) == 1) return FromV4(v4);
  in6_addr v6;
  if (inet_pton(AF_INET6, copy.c_str(), &v6) == 1) return FromV6(v6);
  return std::nullopt;
}

bool AddressRange::Contains(const PeerAddress& address) const {
  for (int bit = 0; bit < bits; ++bit) {
    int byte = bit / 8, mask = 0x80 >> (bit % 8);
    if ((address.bytes[byte] & mask) != (base.bytes[byte] & mask)) return false;
  }
  return true;
}

std::optional<AddressRange> ParseAddressRange(std::string_view text) {
  size_t slash = text.find('/');
  std::optional<PeerAddress> base = ParsePeerAddress(text.substr(0, slash));
  if (!base) return std::nullopt;
  int width = base->IsV4() ? 32 : 128;
  int bits = width;
  if (slash != std::string_view::npos) {
    std::string_view count = text.substr(slash + 1);
    auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), bits);
    if (count.empty() || error != std::errc() || end != count.data() + count.size() || bits < 0 ||
        bits > width)
      return std::nullopt;
  }
  return AddressRange{*base, bits + (128 - width)};
}

bool AllowList::Allows(const PeerAddress& address) const {
  return std::any_of(ranges.begin(), ranges.end(),
                     [&](const AddressRange& range) { return range.Contains(address); });
}

AllowList LoopbackOnly() {
  return {{*ParseAddressRange("127.0.0.0/8"), *ParseAddressRange("::1/128")}};
}
