/*
 * Builds the TLS context of the web listener from a PEM chain and its key, or throws an error that
 * names the file at fault. The constructor reads both files, checks who may read the key, sets the
 * protocol's limits, then loads the chain and after it the key. That last order matters: OpenSSL
 * can compare the key with the certificate only when the certificate is already there.
 */
#include "server/tls_certificate.h"

#include <grp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

#include "base/bounded_read.h"

namespace {

namespace ssl = boost::asio::ssl;

// A chain of a few certificates is a few kilobytes.
constexpr size_t kLargestFile = 256 * kKilobyte;

// A missing file has no reason of its own from the read, so the message says "missing" in its
// place; `what` tells the certificate from the key.
std::string Read(const std::filesystem::path& file, const char* what) {
  BoundedRead read = ReadBoundedFile(file, kLargestFile);
  if (read.outcome != BoundedRead::kRead)
    throw std::runtime_error(std::string("cannot read the TLS ") + what + " " + file.string() +
                             ": " +
                             (read.outcome == BoundedRead::kMissing ? "missing" : read.reason));
  return std::move(read.bytes);
}

// stat follows symbolic links, so a link to the key is judged by the mode and group of the file it
// leads to.
void CheckKeyMode(const std::filesystem::path& key) {
  struct stat status;
  if (stat(key.c_str(), &status) != 0)
    throw std::runtime_error("cannot read the TLS key " + key.string());
  // Null on a system without the group; a key its group can read is then refused like any other
  // open one.
  const group* sslCert = getgrnam("ssl-cert");
  std::string problem = KeyModeProblem(status.st_mode, sslCert && sslCert->gr_gid == status.st_gid);
  if (!problem.empty()) throw std::runtime_error("the TLS key " + key.string() + " " + problem);
}

// What the file should have held, and OpenSSL's reason.
std::string Reason(const char* expected, const boost::system::system_error& error) {
  return std::string("not ") + expected + " (OpenSSL: " + error.code().message() + ")";
}

// The error's value is OpenSSL's packed code, library and reason together, so the reason must be
// taken out before it is compared.
bool KeyMismatch(const boost::system::system_error& error) {
  return ERR_GET_REASON(static_cast<unsigned long>(error.code().value())) ==
         X509_R_KEY_VALUES_MISMATCH;
}

std::string NotAfter(X509* certificate) {
  std::unique_ptr<BIO, decltype(&BIO_free)> text(BIO_new(BIO_s_mem()), BIO_free);
  if (!text || ASN1_TIME_print(text.get(), X509_get0_notAfter(certificate)) != 1) return "?";
  char* bytes = nullptr;
  // The bytes belong to the BIO and have no terminating zero: they are copied by length before the
  // BIO is freed.
  long size = BIO_get_mem_data(text.get(), &bytes);
  return std::string(bytes, static_cast<size_t>(size));
}

std::string Subject(X509* certificate) {
  char name[256];
  // A longer name is cut to 255 characters and the terminating zero.
  X509_NAME_oneline(X509_get_subject_name(certificate), name, sizeof name);
  return name;
}

}  // namespace

std::string KeyModeProblem(mode_t mode, bool sslCertGroup) {
  char octal[8];
  std::snprintf(octal, sizeof octal, "%04o", static_cast<unsigned>(mode & 07777));
  // 0600 passes for all, 0640 only when the group is ssl-cert. 0660 fails even then, as the group
  // may write, and 0644 fails because others may read.
  const bool open = (mode & S_IRWXO) || (mode & S_IWGRP) || ((mode & S_IRGRP) && !sslCertGroup);
  if (!open) return "";
  return std::string("is open to other users (mode ") + octal +
         "): make it readable by the server's user alone (chmod 600), or by the group "
         "ssl-cert besides (chmod 640)";
}

TlsCertificate::TlsCertificate(const std::filesystem::path& certificate,
                               const std::filesystem::path& key) {
  const std::string chain = Read(certificate, "certificate");
  const std::string keyBytes = Read(key, "key");
  CheckKeyMode(key);
  SSL_CTX* native = context_.native_handle();
  // A server started without a terminal cannot be asked a passphrase.
  context_.set_password_callback([](size_t, ssl::context::password_purpose) { return ""; });
  SSL_CTX_set_min_proto_version(native, TLS1_2_VERSION);
  SSL_CTX_set_options(
      native, SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE | SSL_OP_NO_COMPRESSION);
  try {
    context_.use_certificate_chain(boost::asio::buffer(chain));
  } catch (const boost::system::system_error& error) {
    throw std::runtime_error("cannot use the TLS certificate " + certificate.string() + ": " +
                             Reason("a certificate in PEM", error));
  }
  // Made ahead of the try because two checks throw it: the load, when a key of the certificate's
  // kind does not fit, and the check after it.
  const std::runtime_error notItsKey("the TLS key " + key.string() +
                                     " is not the key of the certificate " + certificate.string());
  try {
    context_.use_private_key(boost::asio::buffer(keyBytes), ssl::context::pem);
  } catch (const boost::system::system_error& error) {
    if (KeyMismatch(error)) throw notItsKey;
    throw std::runtime_error("cannot use the TLS key " + key.string() + ": " +
                             Reason("an unencrypted private key in PEM", error));
  }
  // A key of another kind than the certificate's is taken beside it, not for it.
  if (SSL_CTX_check_private_key(native) != 1) throw notItsKey;
  // Borrowed from the context, which still owns it, so it is not freed here.
  X509* own = SSL_CTX_get0_certificate(native);
  description_ = certificate.string() + " (" + Subject(own) + ", until " + NotAfter(own) + ")";
}
