/*
 * Builds a P-256 key and a certificate signed with it through OpenSSL, keeps both as PEM text and
 * writes the certificate to a temporary file that the destructor removes. Fields and extensions go
 * in before the signature, which covers them. A failing key, extension, signature or PEM step
 * throws.
 */
#include "tests/support/TestCertificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace vesk::test {
namespace {

// The lambda's type is a stateless deleter, so a pointer needs no deleter argument and still frees
// its object when something throws.
template <class T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, decltype([](T* value) { Free(value); })>;

std::string toPEM(int (*write)(BIO*, void*), void* object) {
  Owned<BIO, BIO_free_all> bio(BIO_new(BIO_s_mem()));
  if (!bio || !write(bio.get(), object)) throw std::runtime_error("PEM encoding failed");
  char* data = nullptr;
  // `data` points into the BIO's own buffer, so the text is copied out before `bio` frees it.
  const long length = BIO_get_mem_data(bio.get(), &data);
  return std::string(data, static_cast<std::size_t>(length));
}

void addExtension(X509* certificate, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // The certificate stands as both issuer and subject. The value `hash` is worked out from the
  // subject's public key, so the key must be set before that extension is added.
  X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
  Owned<X509_EXTENSION, X509_EXTENSION_free> extension(X509V3_EXT_conf_nid(nullptr, &context, nid, value));
  if (!extension || !X509_add_ext(certificate, extension.get(), -1)) throw std::runtime_error("certificate extension failed");
}

}  // namespace

TestCertificate::TestCertificate() {
  Owned<EVP_PKEY, EVP_PKEY_free> key(EVP_EC_gen("P-256"));
  if (!key) throw std::runtime_error("key generation failed");
  Owned<X509, X509_free> certificate(X509_new());
  // Versions count from zero: 2 means X.509 v3, which extensions need.
  X509_set_version(certificate.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), static_cast<long>(::getpid()));
  // Valid from an hour ago, so a clock slightly behind still accepts it.
  X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 7 * 24 * 3600);
  X509_set_pubkey(certificate.get(), key.get());
  X509_NAME* name = X509_get_subject_name(certificate.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Vesk test server"), -1, -1, 0);
  X509_set_issuer_name(certificate.get(), name);
  addExtension(certificate.get(), NID_basic_constraints, "critical,CA:TRUE");
  addExtension(certificate.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
  addExtension(certificate.get(), NID_subject_key_identifier, "hash");
  if (!X509_sign(certificate.get(), key.get(), EVP_sha256())) throw std::runtime_error("signing failed");

  certificate_ = toPEM([](BIO* bio, void* object) { return PEM_write_bio_X509(bio, static_cast<X509*>(object)); },
                       certificate.get());
  key_ = toPEM(
      [](BIO* bio, void* object) {
        // No cipher or passphrase is given, so the key is written unencrypted.
        return PEM_write_bio_PrivateKey(bio, static_cast<EVP_PKEY*>(object), nullptr, nullptr, 0, nullptr, nullptr);
      },
      key.get());

  std::string pattern = (std::filesystem::temp_directory_path() / "vesk-test-ca-XXXXXX").string();
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  ::close(fd);
  file_ = pattern;
  std::ofstream(file_, std::ios::binary) << certificate_;
}

TestCertificate::~TestCertificate() {
  std::error_code ignored;
  std::filesystem::remove(file_, ignored);
}

}  // namespace vesk::test
