/*
 * Keeps the stored token, the cached record and the observed state in step while requests run off
 * the main thread. Each operation gives perform() a work closure, which captures copies, and a
 * completion, which updates the observables. Both sign-ins pass through establishSession(): device
 * name, login, token, device id, account record, in that order, because the client reads its token
 * from the keychain item. Their failures meet in failSignIn(). adopt() and forgetSession() move
 * sessionGeneration_, by which a slow restore() notices that it is too late.
 */
#include "App/Cloud/CloudAccount.h"

#include <unicode/uchar.h>

#include "App/Cloud/AppleCallback.h"
#include "App/Cloud/RequestOutcome.h"
#include "Core/Text/AppLocale.h"
#include "Core/Sessions/UnicodeText.h"
#include "Platform/Clock.h"
#include "Platform/Defaults.h"
#include "Platform/JsonFields.h"
#include "Platform/StringTable.h"
#include "Platform/Utf8.h"
#include "PlatformUI/DeviceName.h"

namespace vesk {
namespace {

// A sign-in that ended without an error to show: the user cancelled.
struct SignInCancelled : std::exception {
  const char* what() const noexcept override { return "cancelled"; }
};

// The type behind an exception_ptr can be learned only by rethrowing it. A null pointer is not
// rethrown and counts as no, as does an exception of another type.
bool isUnauthorized(const std::exception_ptr& failure) {
  try {
    if (failure) std::rethrow_exception(failure);
  } catch (const CloudError& error) {
    return error.kind() == CloudError::Kind::unauthorized;
  } catch (...) {
  }
  return false;
}

// Null is not a cancellation here; establishSession() turns a missing failure into SignInCancelled
// before it reaches this test.
bool isCancellation(const std::exception_ptr& failure) {
  try {
    if (failure) std::rethrow_exception(failure);
  } catch (const SignInCancelled&) {
    return true;
  } catch (...) {
  }
  return false;
}

// A 401 at the end of a sign-in means the attempt failed, not that a session expired.
std::exception_ptr replacingUnauthorized(const std::exception_ptr& failure, const char* text) {
  // Other failures, and the null of a successful login, pass through unchanged.
  return isUnauthorized(failure) ? std::make_exception_ptr(CloudError::rejected(localized(text))) : failure;
}

std::string languageCode() {
  const std::string locale = AppLocale::current();
  // Cuts the locale at its first separator: "pt_BR.UTF-8" gives "pt". Without a separator the
  // whole text is kept.
  const std::string code = locale.substr(0, locale.find_first_of("_-.@"));
  return code.empty() ? "en" : code;
}

CloudAccount::Environment completed(CloudAccount::Environment environment) {
  if (!environment.deviceName) environment.deviceName = DeviceName::current;
  if (!environment.language) environment.language = languageCode;
  // The clock is held by a shared_ptr because std::function needs a copyable closure; copies of
  // the environment then share one clock.
  if (!environment.now) environment.now = [clock = std::make_shared<SystemClock>()] { return clock->now(); };
  return environment;
}

// Done is optional, and calling an empty std::function would throw.
void call(const CloudAccount::Done& done) {
  if (done) done();
}

}  // namespace

// The requests of this class all go through requests_, which is what lets stop() cancel them
// together.
template <class Work, class Then>
void CloudAccount::perform(Work work, Then then) {
  performRequest(*requests_, this, std::move(work), std::move(then));
}

// Members are initialized in declaration order, so keychain_ must stay declared before client_:
// the token closure copies the member, the parameter having been moved from by then. restore()
// runs in the body because it needs requests_ and me_ to exist.
CloudAccount::CloudAccount(KeychainItem keychain, Defaults& defaults, std::string baseURL,
                           std::shared_ptr<HTTPTransport> transport, Environment environment, QObject* parent)
    : QObject(parent),
      keychain_(std::move(keychain)),
      defaults_(defaults),
      environment_(completed(std::move(environment))),
      client_(std::move(baseURL), std::move(transport), [item = keychain_] { return item.read(); }),
      requests_(std::make_unique<BackgroundWork>("app.halvendrik.Vesk.cloud", 3)),
      me_(std::nullopt, [this] { emit meChanged(); }),
      isWorking_(false, [this] { emit isWorkingChanged(); }),
      error_(std::nullopt, [this] { emit errorChanged(); }),
      pendingEmail_(std::nullopt, [this] { emit pendingEmailChanged(); }) {
  restore();
}

// Defined here because the header only declares BackgroundWork, and unique_ptr needs the full type
// to destroy it.
CloudAccount::~CloudAccount() = default;

void CloudAccount::stop() {
  requests_->cancelAll();
  // A cancelled request's completion never runs, so the flag must be lowered here or it would stay
  // set.
  isWorking_ = false;
}

// The cached record counts only while a token exists; without one it is left in place. The
// Secret Service is asked off the main thread (it may first have to be started); a session
// adopted or forgotten meanwhile wins over the cache.
void CloudAccount::restore() {
  // The counter is copied before the request starts. If a sign-in moves it from 0 to 1 before the
  // token answer arrives, the numbers differ and the cached record is ignored.
  const auto generation = sessionGeneration_;
  perform([item = keychain_](std::stop_token stop) { return item.read(stop).has_value(); },
          [this, generation](RequestOutcome<bool> token) {
            const auto cached = defaults_.value(kAccountKey);
            // The first test of the token asks whether the read succeeded, the second whether it
            // found a token.
            if (generation == sessionGeneration_ && token.value && *token.value && cached) {
              // A cached record that cannot be read leaves the account unset, and
              // restoreFinished() is still emitted.
              try {
                me_ = CloudMe::fromCache(*cached);
              } catch (const std::exception&) {
              }
            }
            emit restoreFinished();
          });
}

void CloudAccount::adopt(const CloudMe& record) {
  ++sessionGeneration_;
  me_ = record;
  refreshedAt_ = environment_.now();
  // Saving comes last, so an exception from it leaves me_ already changed. Both callers catch it:
  // establishSession() then clears the account through failSignIn(), refresh() only logs.
  defaults_.set(kAccountKey, record.cacheDocument());
}

void CloudAccount::forgetSession() {
  // Moved even when nobody is signed in, so a restore still under way cannot bring the account
  // back.
  ++sessionGeneration_;
  keychain_.remove();
  removeStored(kDeviceIDKey);
  removeStored(kAccountKey);
  me_ = std::nullopt;
}

void CloudAccount::removeStored(const char* key) {
  // A failed removal is logged and not passed on, so callers go on to clear me_.
  try {
    defaults_.remove(key);
  } catch (const std::exception& failure) {
    logger_.error(std::string("Could not remove a stored account value: ") + failure.what());
  }
}

void CloudAccount::handle(const std::exception_ptr& failure) {
  // Any other failure, or none, leaves the session and the error text as they are.
  if (!isUnauthorized(failure)) return;
  forgetSession();
  error_ = cloudFailureText(failure);
}

// ---------------------------------------------------------------- sign-in

void CloudAccount::establishSession(Login login, Done done) {
  // Raised once for the whole chain. Each path that reports back ends in failSignIn() or in the
  // last completion, and both lower it before calling done.
  isWorking_ = true;
  perform([name = environment_.deviceName](std::stop_token) { return name(); },
          [this, login = std::move(login), done = std::move(done)](RequestOutcome<std::string> device) {
            if (device.failure) return failSignIn(device.failure, done);
            login(*device.value, [this, done](std::optional<CloudLogin> signedIn, std::exception_ptr failure) {
              if (!signedIn) return failSignIn(failure ? failure : std::make_exception_ptr(SignInCancelled()), done);
              // The token must be stored before the account is fetched, since client.me() reads it
              // from the same keychain item. The returned true only gives the outcome a value.
              perform([item = keychain_, token = signedIn->token](std::stop_token) {
                item.write(token);
                return true;
              },
                      [this, done, deviceID = signedIn->device.id](RequestOutcome<bool> stored) {
                        if (stored.failure) return failSignIn(stored.failure, done);
                        try {
                          // signOut() needs this id to revoke the device. A throw here must become
                          // a failed sign-in, or the flag would stay raised.
                          defaults_.set(kDeviceIDKey, deviceID.text());
                        } catch (...) {
                          return failSignIn(std::current_exception(), done);
                        }
                        perform([client = client_](std::stop_token stop) { return client.me(stop); },
                                [this, done](RequestOutcome<CloudMe> record) {
                                  if (record.failure) return failSignIn(record.failure, done);
                                  try {
                                    adopt(*record.value);
                                  } catch (...) {
                                    return failSignIn(std::current_exception(), done);
                                  }
                                  // The state is final before done runs, so a callback can read
                                  // the result from the observables.
                                  error_ = std::nullopt;
                                  isWorking_ = false;
                                  call(done);
                                });
                      });
            });
          });
}

void CloudAccount::failSignIn(const std::exception_ptr& failure, const Done& done) {
  // A cancellation clears only the old error text. The token, cached record and shown account of
  // an earlier session stay.
  if (isCancellation(failure)) {
    error_ = std::nullopt;
  } else {
    // The token (this attempt's, or an earlier session's) goes; so must the account shown for
    // it, or the app would show a signed-in account whose every request fails. The device id
    // stays: the next sign-in overwrites it.
    ++sessionGeneration_;
    keychain_.remove();
    removeStored(kAccountKey);
    me_ = std::nullopt;
    error_ = cloudFailureText(failure);
  }
  isWorking_ = false;
  call(done);
}

void CloudAccount::signInWithApple(Authenticate authenticate, Done done) {
  establishSession(
      [this, authenticate = std::move(authenticate)](const std::string& deviceName, LoginFinish finish) {
        // The optional lets a value made inside the try be used after it. Failures are handed to
        // finish because operations report through their state and do not throw.
        std::optional<PKCE> pkce;
        try {
          pkce = PKCE::make();
        } catch (...) {
          return finish(std::nullopt, std::current_exception());
        }
        perform([client = client_, pkce = *pkce, deviceName](std::stop_token stop) {
          return client.startAppleSignIn(pkce, deviceName, stop);
        },
                [this, authenticate, finish, pkce = *pkce](RequestOutcome<AppleSignInStart> started) {
                  if (started.failure) return finish(std::nullopt, started.failure);
                  // The attempt id and the PKCE pair are copied into the next closures, as this
                  // outcome is gone by the time the browser returns.
                  const std::string attempt = started.value->attemptId;
                  authenticate(started.value->authorizeUrl, [this, finish, pkce, attempt](
                                                                std::optional<std::string> callback,
                                                                std::exception_ptr failure) {
                    // A null failure is passed on as it is and counts as a cancellation.
                    if (!callback) return finish(std::nullopt, failure);
                    const auto outcome = AppleCallback::parse(*callback, attempt);
                    if (const auto* refused = std::get_if<AppleCallback::Failure>(&outcome))
                      return finish(std::nullopt, std::make_exception_ptr(CloudError::rejected(refused->message)));
                    if (std::holds_alternative<AppleCallback::Cancelled>(outcome)) return finish(std::nullopt, nullptr);
                    const std::string code = std::get<AppleCallback::Code>(outcome).code;
                    // In PKCE the verifier ties this request to the one that opened the attempt,
                    // so it must come from the same pair.
                    perform([client = client_, attempt, code, verifier = pkce.verifier](std::stop_token stop) {
                      return client.finishAppleSignIn(attempt, code, verifier, stop);
                    },
                            [finish](RequestOutcome<CloudLogin> login) {
                              finish(std::move(login.value),
                                     replacingUnauthorized(login.failure, "Apple sign-in failed. Try again."));
                            });
                  });
                });
      },
      std::move(done));
}

void CloudAccount::requestEmailCode(const std::string& email, Done done) {
  // The trimmed address is both sent and remembered, so the pending sign-in shows what the service
  // was given.
  const std::string address(UnicodeText::trim(email, UnicodeText::isWhitespaceOrNewline));
  isWorking_ = true;
  // The completion receives a single value but needs the service's answer and the PKCE pair, whose
  // verifier is used later with the typed code.
  struct Started {
    EmailSignInStart start;
    PKCE pkce;
  };
  // Both deviceName and language are called inside the work closure, off the main thread, so
  // replacements must allow that.
  perform([client = client_, address, environment = environment_](std::stop_token stop) {
    PKCE pkce = PKCE::make();
    return Started{client.startEmailSignIn(address, environment.deviceName(), environment.language(), pkce, stop), pkce};
  },
          [this, address, done = std::move(done)](RequestOutcome<Started> started) {
            // A failed request leaves an earlier pending sign-in in place.
            if (started.failure) {
              error_ = cloudFailureText(started.failure);
            } else {
              pendingEmail_ = PendingEmailSignIn{address, started.value->start.attemptId, started.value->pkce};
              error_ = std::nullopt;
            }
            isWorking_ = false;
            call(done);
          });
}

std::string CloudAccount::numericCharacters(const std::string& typed) {
  std::string kept;
  for (std::size_t i = 0; i < typed.size();) {
    const std::size_t start = i;
    // Decoding moves i past one character, so the bytes from start to i are that character. "12-34
    // 5" gives "12345"; digits of other scripts are kept as typed, not converted to ASCII.
    const char32_t c = Utf8::decode(typed, i);
    const auto type = u_charType(static_cast<UChar32>(c));
    if (type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER)
      kept.append(typed, start, i - start);
  }
  return kept;
}

void CloudAccount::verifyEmailCode(const std::string& code, Done done) {
  if (!pendingEmail_->has_value()) return call(done);
  // A copy, because pendingEmail_ may be replaced or cleared while the request runs.
  const PendingEmailSignIn pending = *pendingEmail_.get();
  // The device name is ignored by this login, since it was already sent when the code was
  // requested.
  establishSession(
      [this, pending, digits = numericCharacters(code)](const std::string&, LoginFinish finish) {
        perform([client = client_, pending, digits](std::stop_token stop) {
          return client.verifyEmailCode(pending.attemptID, digits, pending.pkce.verifier, stop);
        },
                [finish](RequestOutcome<CloudLogin> login) {
                  finish(std::move(login.value), replacingUnauthorized(login.failure, "The code is wrong or expired."));
                });
      },
      [this, done = std::move(done)] {
        // A failed attempt clears me_, so being signed in here means success. Otherwise the
        // pending sign-in stays and the user can type the code again.
        if (isSignedIn()) pendingEmail_ = std::nullopt;
        call(done);
      });
}

// ---------------------------------------------------------------- session

void CloudAccount::refresh(Done done) {
  // The result has two levels: a failure means the read or the request went wrong, while an empty
  // inner value means that no token is stored, and then nothing is asked or changed.
  perform([client = client_, item = keychain_](std::stop_token stop) -> std::optional<CloudMe> {
    if (!item.read(stop)) return std::nullopt;
    return client.me(stop);
  },
          [this, done = std::move(done)](RequestOutcome<std::optional<CloudMe>> fetched) {
            if (fetched.failure) {
              // Only a 401 changes what the user sees. Other failures are logged and leave the
              // shown account alone.
              if (isUnauthorized(fetched.failure)) {
                handle(fetched.failure);
              } else {
                logger_.error("Account refresh failed: " + cloudFailureText(fetched.failure));
              }
            } else if (*fetched.value) {
              try {
                adopt(**fetched.value);
                error_ = std::nullopt;
              } catch (const std::exception& failure) {
                logger_.error(std::string("Account refresh failed: ") + failure.what());
              }
            }
            call(done);
          });
}

void CloudAccount::signOut(Done done) {
  const auto stored = defaults_.stringValue(kDeviceIDKey);
  const auto device = stored ? Uuid::parse(*stored) : std::nullopt;
  // Without a readable device id there is nothing to revoke, so the session is forgotten at once
  // and done runs before signOut() returns.
  if (!device) {
    forgetSession();
    return call(done);
  }
  // Revoking comes before forgetting because the client still needs the stored token for this
  // request.
  perform([client = client_, id = *device](std::stop_token stop) {
    client.revokeDevice(id, stop);
    return true;
  },
          [this, done = std::move(done)](RequestOutcome<bool> revoked) {
            // A failed revoke is only logged; the user is signed out here all the same.
            if (revoked.failure) logger_.error("Device revoke failed: " + cloudFailureText(revoked.failure));
            forgetSession();
            call(done);
          });
}

void CloudAccount::deleteAccount(Done done) {
  isWorking_ = true;
  perform([client = client_](std::stop_token stop) {
    client.deleteAccount(stop);
    return true;
  },
          [this, done = std::move(done)](RequestOutcome<bool> deleted) {
            if (deleted.failure) {
              // A 401 also forgets the session. After any other failure the user stays signed in,
              // and the next line shows why the deletion failed.
              handle(deleted.failure);
              error_ = cloudFailureText(deleted.failure);
            } else {
              forgetSession();
              error_ = std::nullopt;
            }
            isWorking_ = false;
            call(done);
          });
}

}  // namespace vesk
