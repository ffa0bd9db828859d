/*
 * Opens libcurl at run time and fills a table of function pointers that the HTTP code reaches
 * through curl(). The first call to curl() does the loading and the global set-up; later calls get
 * the same table.
 */
#include "Platform/Http/CurlLibrary.h"

#include "Platform/Http/HttpClient.h"
#include "Platform/SharedLibrary.h"

namespace vesk::Http {
namespace {

using SharedLibrary::resolve;

const CurlLibrary* load() {
  // RTLD_NOW makes unresolved symbols fail here and not at some later call. The handle is not
  // closed after success, so the pointers stay valid.
  void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  if (!library) return nullptr;
  static CurlLibrary loaded{};
  CurlLibrary& c = loaded;
  // One missing symbol rejects the whole library, so callers need not test single pointers.
  const bool complete =
      resolve(library, "curl_global_init", c.global_init) && resolve(library, "curl_easy_init", c.easy_init) &&
      resolve(library, "curl_easy_setopt", c.easy_setopt) && resolve(library, "curl_easy_getinfo", c.easy_getinfo) &&
      resolve(library, "curl_easy_strerror", c.easy_strerror) &&
      resolve(library, "curl_easy_cleanup", c.easy_cleanup) && resolve(library, "curl_multi_init", c.multi_init) &&
      resolve(library, "curl_multi_add_handle", c.multi_add_handle) &&
      resolve(library, "curl_multi_remove_handle", c.multi_remove_handle) &&
      resolve(library, "curl_multi_perform", c.multi_perform) && resolve(library, "curl_multi_poll", c.multi_poll) &&
      resolve(library, "curl_multi_wakeup", c.multi_wakeup) &&
      resolve(library, "curl_multi_info_read", c.multi_info_read) &&
      resolve(library, "curl_multi_cleanup", c.multi_cleanup) && resolve(library, "curl_slist_append", c.slist_append) &&
      resolve(library, "curl_slist_free_all", c.slist_free_all) && resolve(library, "curl_url", c.url) &&
      resolve(library, "curl_url_set", c.url_set) && resolve(library, "curl_url_get", c.url_get) &&
      resolve(library, "curl_url_cleanup", c.url_cleanup) && resolve(library, "curl_free", c.free);
  if (!complete) return nullptr;
  c.global_init(CURL_GLOBAL_DEFAULT);
  return &loaded;
}

}  // namespace

const CurlLibrary& curl() {
  // Thread-safe: the first caller loads it while any others wait.
  static const CurlLibrary* const loaded = load();
  // A failed load is remembered as null: later calls throw again without another attempt.
  if (!loaded) throw Error(Error::Kind::failed, "libcurl cannot be loaded");
  return *loaded;
}

}  // namespace vesk::Http
