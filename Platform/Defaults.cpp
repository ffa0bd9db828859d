#include "Platform/Defaults.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <system_error>

#include "Platform/JsonFile.h"
#include "Platform/Paths.h"

namespace vesk {

Defaults::Defaults(std::filesystem::path file) : file_(std::move(file)) {}

Defaults& Defaults::standard() {
  static Defaults defaults(Paths::appDefaultsFile());
  return defaults;
}

Defaults& Defaults::shared() {
  static Defaults defaults(Paths::sharedDefaultsFile());
  return defaults;
}

nlohmann::json Defaults::snapshot() const {
  auto stored = JsonFile::read(file_);
  if (!stored || !stored->is_object()) return nlohmann::json::object();
  return std::move(*stored);
}

std::optional<nlohmann::json> Defaults::value(const std::string& key) const {
  auto all = snapshot();
  auto found = all.find(key);
  if (found == all.end()) return std::nullopt;
  return *found;
}

std::optional<bool> Defaults::boolValue(const std::string& key) const {
  auto stored = value(key);
  if (stored && stored->is_boolean()) return stored->get<bool>();
  return std::nullopt;
}

std::optional<double> Defaults::doubleValue(const std::string& key) const {
  auto stored = value(key);
  if (stored && stored->is_number()) return stored->get<double>();
  return std::nullopt;
}

std::optional<long long> Defaults::integerValue(const std::string& key) const {
  auto stored = value(key);
  if (stored && stored->is_number_integer()) return stored->get<long long>();
  return std::nullopt;
}

std::optional<std::string> Defaults::stringValue(const std::string& key) const {
  auto stored = value(key);
  if (stored && stored->is_string()) return stored->get<std::string>();
  return std::nullopt;
}

template <class Change>
void Defaults::update(Change change) {
  Paths::createPrivateDirectory(file_.parent_path());
  const auto lockPath = file_.string() + ".lock";
  int lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lockFd < 0) throw std::system_error(errno, std::generic_category(), "cannot lock " + file_.string());
  while (flock(lockFd, LOCK_EX) != 0 && errno == EINTR) {
  }
  try {
    auto all = snapshot();
    change(all);
    JsonFile::write(file_, all, 0600, 2);
  } catch (...) {
    ::close(lockFd);
    throw;
  }
  ::close(lockFd);
}

void Defaults::set(const std::string& key, const nlohmann::json& value) {
  update([&](nlohmann::json& all) { all[key] = value; });
}

void Defaults::remove(const std::string& key) {
  update([&](nlohmann::json& all) { all.erase(key); });
}

}  // namespace vesk
