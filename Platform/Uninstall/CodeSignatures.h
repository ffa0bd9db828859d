#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace vesk {

// The platform's static code signatures of application bundles and the code nested in them:
// whether a bundle is signed, whether its signature validates, and the signing identifier it
// names. Linux has no such facility (AbsentCodeSignatures); the fake is in tests/support.
class CodeSignatures {
 public:
  // How much of the signature is checked before the identifier is read.
  enum class Validation {
    none,   // the identifier only (nested code)
    basic,  // the signature itself, executable and resources not read
    full,   // executable and resources too
  };
  // What the facility answered. `cannotCreate`: no code object could be made for the path;
  // `notSigned`: the code carries no signature; `invalid`: the check failed; `unreadable`: the
  // signing information could not be read.
  enum class Status { valid, notSigned, cannotCreate, invalid, unreadable };
  struct Answer {
    Status status = Status::cannotCreate;
    std::optional<std::string> identifier;  // the signing identifier, when the information had one
  };

  virtual ~CodeSignatures() = default;
  virtual bool isAvailable() const = 0;
  // Never downloads cloud-only content; the caller runs it with that switched off.
  virtual Answer examine(const std::filesystem::path& code, Validation validation) const = 0;
};

// This machine's answer: no code object can be made for any path.
class AbsentCodeSignatures final : public CodeSignatures {
 public:
  static std::shared_ptr<const CodeSignatures> forThisMachine();
  bool isAvailable() const override { return false; }
  Answer examine(const std::filesystem::path&, Validation) const override { return {Status::cannotCreate, {}}; }
};

}  // namespace vesk
