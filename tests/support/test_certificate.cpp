/*
 * Builds one openssl command line and runs it through the shell, which leaves the certificate and
 * the key at the two paths.
 */
#include "support/test_certificate.h"

#include <cstdlib>
#include <stdexcept>

TestCertificate::TestCertificate(const std::filesystem::path& dir, const std::string& name,
                                 const std::string& kind)
    : certificate(dir / (name + ".crt")), key(dir / (name + ".key")) {
  const std::string keyKind =
      kind == "ec" ? "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1" : "-newkey rsa:2048";
  // The umask holds only inside the shell that system starts, so the test's own is unchanged;
  // -nodes leaves the key without a passphrase.
  const std::string command = "umask 077 && openssl req -x509 " + keyKind +
                              " -nodes -days 2 -subj /CN=127.0.0.1 -addext "
                              "subjectAltName=IP:127.0.0.1 -keyout '" +
                              key.string() + "' -out '" + certificate.string() +
                              "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0)
    throw std::runtime_error("openssl could not make a certificate in " + dir.string());
}
