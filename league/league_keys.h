#pragma once
// A member's Ed25519 keys (libsodium) and the hex text they are stored and
// handed out in.
#include <array>
#include <optional>
#include <string>
#include <string_view>

using PublicKey = std::array<unsigned char, 32>;

// The secret half, wiped from memory when it goes.
struct SecretKey {
  SecretKey() = default;
  SecretKey(const SecretKey&) = delete;
  SecretKey& operator=(const SecretKey&) = delete;
  ~SecretKey();
  std::array<unsigned char, 64> bytes{};
};

inline constexpr size_t kSignatureSize = 64;

// A new key pair from the system's random source.
void MakeKeyPair(PublicKey& pub, SecretKey& secret);
PublicKey PublicOf(const SecretKey& secret);
// The detached signature of `message`, kSignatureSize bytes.
std::string Sign(std::string_view message, const SecretKey& secret);
bool Verify(std::string_view message, std::string_view signature, const PublicKey& pub);

std::string HexText(std::string_view bytes);
// The bytes of a hex text of exactly `size` bytes; nothing for any other text.
std::optional<std::string> FromHex(std::string_view hex, size_t size);
std::optional<PublicKey> PublicKeyFromHex(std::string_view hex);
std::string PublicKeyHex(const PublicKey& pub);
