// The web listener's certificate and key, read when the server starts:
// every file that cannot be used stops the start with its name and why,
// and a key that other users may read is refused as ssh refuses one.
#include "server/tls_certificate.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "support/scratch_directory.h"
#include "support/test_certificate.h"

namespace {

namespace fs = std::filesystem;

TEST(TlsCertificate, AGoodPairIsDescribedForTheLog) {
  ScratchDirectory dir("tls-good");
  for (const char* kind : {"ec", "rsa"}) {
    TestCertificate made(dir.path, kind, kind);
    TlsCertificate certificate(made.certificate, made.key);
    EXPECT_NE(certificate.Description().find(made.certificate.string() + " (/CN=127.0.0.1, until "),
              std::string::npos)
        << certificate.Description();
  }
}

TEST(TlsCertificate, AFileThatCannotBeUsedIsNamed) {
  ScratchDirectory dir("tls-bad");
  TestCertificate ec(dir.path, "ec", "ec"), rsa(dir.path, "rsa", "rsa"),
      other(dir.path, "other", "ec");
  const fs::path junk = dir.path / "junk.pem", fifo = dir.path / "fifo.pem",
                 open = dir.path / "open.key", group = dir.path / "group.key",
                 folder = dir.path / "folder";
  std::ofstream(junk) << "-----BEGIN CERTIFICATE-----\nnot base64 at all\n";
  fs::permissions(junk, fs::perms(0600));
  const fs::path sealed = dir.path / "sealed.key";
  ASSERT_EQ(std::system(("openssl pkey -in '" + ec.key.string() +
                         "' -aes256 -passout pass:x -out '" + sealed.string() + "'")
                            .c_str()),
            0);
  fs::create_directory(folder);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const fs::path& copy : {open, group}) fs::copy_file(ec.key, copy);
  fs::permissions(open, fs::perms(0644));
  fs::permissions(group, fs::perms(0640));
  struct Case {
    fs::path certificate, key;
    std::string says;
  } cases[] = {
      {dir.path / "none.crt", ec.key,
       "cannot read the TLS certificate " + dir.path.string() + "/none.crt: missing"},
      {ec.certificate, dir.path / "none.key",
       "cannot read the TLS key " + dir.path.string() + "/none.key: missing"},
      {fifo, ec.key, "cannot read the TLS certificate " + fifo.string() + ": "},
      {ec.certificate, folder, "cannot read the TLS key " + folder.string() + ": "},
      {junk, ec.key,
       "cannot use the TLS certificate " + junk.string() + ": not a certificate in PEM"},
      {ec.certificate, junk, "cannot use the TLS key " + junk.string() + ": "},
      {ec.certificate, sealed,
       "cannot use the TLS key " + sealed.string() + ": not an unencrypted private key in PEM"},
      {ec.key, ec.certificate, "cannot use the TLS certificate " + ec.key.string() + ": "},
      {ec.certificate, other.key,
       "the TLS key " + other.key.string() + " is not the key of the certificate " +
           ec.certificate.string()},
      {ec.certificate, rsa.key, "the TLS key " + rsa.key.string() + " is not the key of"},
      {ec.certificate, open,
       "the TLS key " + open.string() + " is open to other users (mode 0644)"},
      {ec.certificate, group,
       "the TLS key " + group.string() + " is open to other users (mode 0640)"},
  };
  for (const Case& c : cases) {
    try {
      TlsCertificate certificate(c.certificate, c.key);
      ADD_FAILURE() << "took " << c.certificate << " with " << c.key;
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos)
          << error.what() << "\nnot: " << c.says;
    }
  }
}

TEST(TlsCertificate, TheKeyIsTheOwnersAloneOrTheGroupSslCertsBesides) {
  struct Case {
    mode_t mode;
    bool sslCertGroup, refused;
  } cases[] = {
      {0600, false, false}, {0400, false, false}, {0640, true, false},  {0440, true, false},
      {0640, false, true},  {0660, true, true},   {0604, false, true},  {0644, true, true},
      {0602, false, true},  {0620, true, true},   {0700, false, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(!KeyModeProblem(c.mode, c.sslCertGroup).empty(), c.refused)
        << std::oct << c.mode << " ssl-cert " << c.sslCertGroup;
}

}  // namespace
