#pragma once
// A self-signed certificate for 127.0.0.1 and its key, made by the openssl
// command in a folder, for the web listener's TLS.
#include <filesystem>
#include <string>

struct TestCertificate {
  // Makes NAME.crt and NAME.key (owner-only) in `dir`, with a key of `kind`
  // ("ec" or "rsa"); throws when openssl cannot.
  TestCertificate(const std::filesystem::path& dir, const std::string& name = "web",
                  const std::string& kind = "ec");
  std::filesystem::path certificate, key;
};
