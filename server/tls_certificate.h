#pragma once
// The web listener's own TLS: its certificate and key, read once when the
// server starts (the key refused when other users may read it, as ssh
// refuses a private key), and the settings every connection gets: TLS 1.2
// at least, no renegotiation.
#include <boost/asio/ssl/context.hpp>
#include <filesystem>
#include <string>

class TlsCertificate {
 public:
  // Reads both files; throws std::runtime_error naming the file and what is
  // wrong with it (missing, unreadable, not PEM, not the certificate's key,
  // open to other users).
  TlsCertificate(const std::filesystem::path& certificate, const std::filesystem::path& key);

  boost::asio::ssl::context& Context() { return context_; }
  // For the log: the file, whom it names and until when it holds.
  const std::string& Description() const { return description_; }

 private:
  boost::asio::ssl::context context_{boost::asio::ssl::context::tls_server};
  std::string description_;
};

// Why the key file may not be used as its mode stands; empty when it may.
// Only its owner may read it, or besides the owner the group ssl-cert,
// Debian's group for the services that read keys; nobody else may write it.
std::string KeyModeProblem(mode_t mode, bool sslCertGroup);
