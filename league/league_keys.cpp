/*
 * Wraps libsodium's Ed25519 calls in C++ types and turns keys and signatures into hex text and
 * back. Making a key pair, signing and verifying each start the library first. Text on its way to
 * a key goes through FromHex, which demands an exact length, so a caller gets either all the bytes
 * it asked for or nothing.
 */
#include "league/league_keys.h"

#include <sodium.h>

#include <algorithm>
#include <stdexcept>

namespace {

// The static runs sodium_init once, on the first call, even when threads race for it. A result of
// 1 means the library was running already, so only a negative one is a failure.
void StartSodium() {
  static const bool started = sodium_init() >= 0;
  if (!started) throw std::runtime_error("libsodium cannot start");
}

const unsigned char* Bytes(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

}  // namespace

SecretKey::~SecretKey() {
  // A plain fill could be dropped by the compiler, as the object is about to die; sodium_memzero
  // is not.
  sodium_memzero(bytes.data(), bytes.size());
}

void MakeKeyPair(PublicKey& pub, SecretKey& secret) {
  StartSodium();
  crypto_sign_keypair(pub.data(), secret.bytes.data());
}

PublicKey PublicOf(const SecretKey& secret) {
  PublicKey pub;
  // libsodium's 64-byte secret key carries the public key in its second half, so this is a copy.
  crypto_sign_ed25519_sk_to_pk(pub.data(), secret.bytes.data());
  return pub;
}

std::string Sign(std::string_view message, const SecretKey& secret) {
  StartSodium();
  std::string signature(kSignatureSize, '\0');
  crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr, Bytes(message),
                       message.size(), secret.bytes.data());
  return signature;
}

bool Verify(std::string_view message, std::string_view signature, const PublicKey& pub) {
  StartSodium();
  // The size goes first because libsodium reads 64 bytes from the pointer whatever the view's
  // length.
  return signature.size() == kSignatureSize &&
         crypto_sign_verify_detached(Bytes(signature), Bytes(message), message.size(),
                                     pub.data()) == 0;
}

std::string HexText(std::string_view bytes) {
  // sodium_bin2hex also writes a closing NUL: 32 bytes need 65 characters here, and pop_back
  // leaves 64.
  std::string hex(bytes.size() * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), Bytes(bytes), bytes.size());
  hex.pop_back();
  return hex;
}

std::optional<std::string> FromHex(std::string_view hex, size_t size) {
  if (hex.size() != size * 2) return std::nullopt;
  std::string bytes(size, '\0');
  size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, sodium_hex2bin may succeed although it stopped at a character that is no
  // hex digit; the tests of length and end catch that.
  if (sodium_hex2bin(reinterpret_cast<unsigned char*>(bytes.data()), size, hex.data(), hex.size(),
                     nullptr, &length, &end) != 0 ||
      length != size || end != hex.data() + hex.size())
    return std::nullopt;
  return bytes;
}

std::optional<PublicKey> PublicKeyFromHex(std::string_view hex) {
  auto bytes = FromHex(hex, PublicKey().size());
  if (!bytes) return std::nullopt;
  PublicKey pub;
  std::copy(bytes->begin(), bytes->end(), pub.begin());
  return pub;
}

std::string PublicKeyHex(const PublicKey& pub) {
  return HexText({reinterpret_cast<const char*>(pub.data()), pub.size()});
}
