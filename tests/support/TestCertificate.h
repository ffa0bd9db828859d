#pragma once
#include <filesystem>
#include <string>

namespace vesk::test {

// A self-signed certificate for 127.0.0.1 and localhost with a fresh key, made when the object
// is built and trusted by nothing but the tests that hand `caFile()` to their client.
class TestCertificate {
 public:
  TestCertificate();
  ~TestCertificate();
  TestCertificate(const TestCertificate&) = delete;
  TestCertificate& operator=(const TestCertificate&) = delete;

  const std::string& certificatePEM() const { return certificate_; }
  const std::string& privateKeyPEM() const { return key_; }
  // A PEM file holding the certificate, for the client's trust store.
  std::string caFile() const { return file_.string(); }

 private:
  std::string certificate_;
  std::string key_;
  std::filesystem::path file_;
};

}  // namespace vesk::test
