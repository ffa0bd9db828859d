/*
 * Fetches the release notes on a worker and publishes the outcome on the main thread. load()
 * raises the loading flag, the worker turns the response into a decoded list or a failure text,
 * and the completion writes that into the observed fields, whose callbacks emit the signals. A
 * failure sets only the error, so an earlier list stays.
 */
#include "App/Updates/ReleaseNotesStore.h"

#include <variant>

#include "App/Cloud/CloudDecoder.h"
#include "Platform/Http/HTTPTransport.h"
#include "Platform/Log.h"
#include "Platform/StringTable.h"

namespace vesk {

ReleaseNotesStore::ReleaseNotesStore(std::shared_ptr<HTTPTransport> transport, std::string url, QObject* parent)
    : QObject(parent),
      transport_(std::move(transport)),
      url_(std::move(url)),
      releases_({}, [this] { emit releasesChanged(); }),
      isLoading_(false, [this] { emit loadingChanged(); }),
      error_(std::nullopt, [this] { emit errorChanged(); }) {}

void ReleaseNotesStore::load() {
  if (isLoading_) return;
  isLoading_ = true;
  using Result = std::variant<std::vector<ReleaseNote>, std::string>;  // the list, or why not
  // The worker gets its own copies of the transport pointer and the URL and touches no member of
  // the store.
  auto work = [transport = transport_, url = url_](std::stop_token stop) -> Result {
    try {
      Http::Request request;
      request.url = url;
      request.timeout = kTimeout;
      request.connectTimeout = kTimeout;
      request.followRedirects = false;
      request.maxResponseBytes = kMaxBytes;
      const auto response = transport->data(request, stop);
      // With redirects off, a 301 ends here too, as "bad server response (HTTP 301)".
      if (response.status != 200) return std::string("bad server response (HTTP ") + std::to_string(response.status) + ")";
      return CloudDecoder::decodeList<ReleaseNote>(response.body);
    } catch (const Http::Error& failure) {
      return failure.message();
    } catch (const std::exception& failure) {
      return std::string(failure.what());
    }
  };
  work_.run(this, std::move(work), [this](Result result) {
    if (auto* list = std::get_if<std::vector<ReleaseNote>>(&result)) {
      releases_ = std::move(*list);
      error_ = std::nullopt;
    } else {
      Log("updates").error("Release notes failed: " + std::get<std::string>(result));
      error_ = localized("Release notes couldn't be loaded.");
    }
    // Cleared last, so a loadingChanged listener already finds the new list or error in place.
    isLoading_ = false;
  });
}

}  // namespace vesk
