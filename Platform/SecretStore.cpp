/*
 * Looks up, writes and deletes secrets with libsecret's blocking calls, found by a service and
 * account pair. The three functions share one schema and make their own terminated copies of the
 * names, because libsecret takes C strings. store() runs clear() before it writes. Errors surface
 * only from store(), as an exception; lookup() turns them into no value and clear() drops them.
 */
#include "Platform/SecretStore.h"

#include <libsecret/secret.h>

#include <memory>

namespace vesk::SecretStore {
namespace {

// Matched by attributes alone, so `secret-tool lookup service … account …` finds the items.
const SecretSchema* schema() {
  // The entry with a null name ends the attribute list.
  static const SecretSchema value = {
      "app.halvendrik.Vesk.Secret",
      SECRET_SCHEMA_DONT_MATCH_NAME,
      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &value;
}

struct ErrorDeleter {
  void operator()(GError* error) const { g_error_free(error); }
};
struct ValueDeleter {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};

}  // namespace

std::optional<std::string> lookup(std::string_view service, std::string_view account, std::stop_token stop) {
  const std::string s(service), a(account);
  std::unique_ptr<GCancellable, decltype(&g_object_unref)> cancellable(g_cancellable_new(), g_object_unref);
  // Passes a stop on to the GCancellable; one requested earlier cancels it right here, before the
  // lookup begins. Declared after the cancellable, the callback is destroyed first and so cannot
  // touch a freed object.
  std::stop_callback cancel(stop, [token = cancellable.get()] { g_cancellable_cancel(token); });
  GError* raw = nullptr;
  std::unique_ptr<SecretValue, ValueDeleter> value(secret_password_lookup_binary_sync(
      schema(), cancellable.get(), &raw, "service", s.c_str(), "account", a.c_str(), nullptr));
  std::unique_ptr<GError, ErrorDeleter> error(raw);
  // A missing item gives null without an error, so both are tested; the caller cannot tell them
  // apart.
  if (error || !value) return std::nullopt;
  gsize length = 0;
  const gchar* data = secret_value_get(value.get(), &length);
  // Copied because the bytes belong to the SecretValue, and by length so that zero bytes inside
  // survive.
  return std::string(data, length);
}

void store(std::string_view service, std::string_view account, std::string_view label, std::string_view secret) {
  const std::string s(service), a(account), l(label);
  // libsecret replaces only an item of our own schema; one with the same attributes written by
  // another client (secret-tool, an older version) would otherwise shadow the new value.
  clear(service, account);
  // The length is given because a string_view need not end in a zero byte.
  std::unique_ptr<SecretValue, ValueDeleter> value(
      secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
  GError* raw = nullptr;
  const gboolean stored = secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, l.c_str(), value.get(),
                                                            nullptr, &raw, "service", s.c_str(), "account", a.c_str(),
                                                            nullptr);
  std::unique_ptr<GError, ErrorDeleter> error(raw);
  if (stored && !error) return;
  // Keeps status from ever being 0: a failure without an error, or an error whose code is 0,
  // becomes -1.
  const int code = error && error->code != 0 ? error->code : -1;
  throw Error(code, error ? error->message : "the secret could not be stored");
}

void clear(std::string_view service, std::string_view account) {
  const std::string s(service), a(account);
  GError* raw = nullptr;
  secret_password_clear_sync(schema(), nullptr, &raw, "service", s.c_str(), "account", a.c_str(), nullptr);
  if (raw) g_error_free(raw);
}

}  // namespace vesk::SecretStore
