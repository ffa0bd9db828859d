/*
 * Runs the HTTP client against a local server whose handler picks the answer from the request's
 * path. Any status that arrives is returned as a response, while a transport failure is thrown as
 * Http::Error with a kind. The tests cover plain requests, downloads into a descriptor, redirects,
 * size and time limits, cancelling, and translated messages. Two small helpers for logging URLs
 * and spotting credentials are checked without a server.
 */
#include "Platform/Http/HttpClient.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <thread>

#include "Platform/StringTable.h"
#include "Platform/UniqueFd.h"
#include "tests/support/ClosedPort.h"
#include "tests/support/HangGuard.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/TempHome.h"

namespace vesk {
namespace {

using test::LocalHttpServer;

LocalHttpServer::Response text(int status, std::string body, std::vector<std::pair<std::string, std::string>> headers = {}) {
  return {status, std::move(headers), std::move(body), false};
}

TEST(HttpClient, PerformsRequestsAndReturnsAnyStatus) {
  LocalHttpServer server([](const LocalHttpServer::Request& request) {
    // The method and body are sent back, so the response shows what reached the server.
    if (request.path() == "/echo") return text(200, request.method + ":" + request.body, {{"X-Kind", "echo"}});
    return text(404, "missing");
  });
  Http::Request post;
  post.method = "POST";
  post.url = server.url("/echo");
  post.body = R"({"a":1})";
  post.headers = {{"Content-Type", "application/json"}};
  const auto response = Http::perform(post);
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, R"(POST:{"a":1})");
  // The server sent X-Kind, yet the name is looked up in lower case, because header names are
  // stored that way on both sides.
  EXPECT_EQ(response.headers.at("x-kind"), "echo");
  EXPECT_EQ(server.requests().at(0).headers.at("content-type"), "application/json");

  // A 404 is an answer and not a failure, so nothing is thrown.
  const auto missing = Http::perform({.url = server.url("/nothing")});
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, "missing");
}

TEST(HttpClient, DownloadsWriteTheBodyToTheFileWithinTheCap) {
  test::TempHome home;
  const std::string archive(300000, 'a');
  LocalHttpServer server([&](const LocalHttpServer::Request&) { return text(200, archive); });
  const auto file = home.root() / "download";
  UniqueFd out(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  ASSERT_TRUE(out);
  const auto response = Http::download({.url = server.url("/Vesk.tar.gz")}, out.get());
  EXPECT_EQ(response.status, 200);
  // The body goes to the descriptor, so the response carries the status but no body.
  EXPECT_TRUE(response.body.empty());
  EXPECT_EQ(test::readText(file), archive);

  Http::Request capped{.url = server.url("/Vesk.tar.gz")};
  // The archive has 300000 bytes, far past this cap of 1000.
  capped.maxResponseBytes = 1000;
  try {
    Http::download(capped, out.get());
    ADD_FAILURE() << "a body past the cap was accepted";
  } catch (const Http::Error& error) {
    EXPECT_EQ(error.kind, Http::Error::Kind::tooLarge);
  }
  // A file that cannot be written fails the download with the system's error.
  UniqueFd readOnly(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  // Writing to a descriptor opened for reading is refused by the system, even though the server
  // answers normally.
  EXPECT_THROW(Http::download({.url = server.url("/Vesk.tar.gz")}, readOnly.get()), std::system_error);
}

TEST(HttpClient, RedirectsAreFollowedOnlyWithoutCredentials) {
  LocalHttpServer server([](const LocalHttpServer::Request& request) {
    if (request.path() == "/old") return text(302, "", {{"Location", "/new"}});
    // Echoes the Authorization header, or a dash without one, so the body tells whether the header
    // reached the new address.
    return text(200, "new:" + (request.headers.count("authorization") ? request.headers.at("authorization") : std::string("-")));
  });
  EXPECT_EQ(Http::perform({.url = server.url("/old")}).body, "new:-");

  Http::Request withToken{.url = server.url("/old")};
  withToken.headers = {{"Authorization", "Bearer secret"}};
  const auto response = Http::perform(withToken);
  EXPECT_EQ(response.status, 302);  // handed back, not followed
  // The first call made two requests, /old and /new. The one with the token made a single request
  // to /old, which gives three.
  EXPECT_EQ(server.requests().size(), 3u);
}

TEST(HttpClient, FailuresAreTypedErrors) {
  LocalHttpServer server([](const LocalHttpServer::Request& request) {
    if (request.path() == "/slow") return LocalHttpServer::Response{.hang = true};
    return text(200, std::string(4096, 'x'));
  });
  // A request that throws no Http::Error ends in the kind failed. None of the checks below expects
  // that kind, so a missing error shows up as a mismatch.
  auto kindOf = [](const Http::Request& request, std::stop_token stop = {}) {
    try {
      Http::perform(request, stop);
    } catch (const Http::Error& error) {
      EXPECT_FALSE(error.message().empty());
      return error.kind;
    }
    return Http::Error::Kind::failed;
  };
  EXPECT_EQ(kindOf({.url = server.url("/slow"), .timeout = std::chrono::milliseconds(200)}), Http::Error::Kind::timedOut);
  // The server sends 4096 bytes against a limit of 1000.
  EXPECT_EQ(kindOf({.url = server.url("/big"), .maxResponseBytes = 1000}), Http::Error::Kind::tooLarge);
  EXPECT_EQ(kindOf({.url = "ftp://127.0.0.1/file"}), Http::Error::Kind::invalidRequest);
  // The port belongs to the running server, so the refusal comes from the user and password in the
  // URL and not from a failed connection.
  EXPECT_EQ(kindOf({.url = "http://user:pw@127.0.0.1:" + std::to_string(server.port()) + "/"}),
            Http::Error::Kind::invalidRequest);

  // Kept in a variable so that it outlives the request made to its port.
  const test::ClosedPort closed;
  EXPECT_EQ(kindOf({.url = "http://127.0.0.1:" + std::to_string(closed.port()) + "/"}), Http::Error::Kind::cannotConnect);
}

// The user reads the transport's texts (the update check shows them) in their own language.
TEST(HttpClient, ErrorMessagesAreLocalized) {
  using Kind = Http::Error::Kind;
  for (const Kind kind : {Kind::invalidRequest, Kind::cannotConnect, Kind::timedOut, Kind::insecure, Kind::tooLarge,
                          Kind::cancelled, Kind::failed}) {
    // The English text is taken before the translation is set, because it is the key under which
    // the table finds the translation.
    const std::string english = Http::Error(kind, "detail").message();
    StringTable::shared().set(english, "übersetzt: " + english);
    EXPECT_EQ(Http::Error(kind, "detail").message(), "übersetzt: " + english);
  }
  // The table is shared by the whole process, so entries left here would change the messages other
  // tests read.
  StringTable::shared().clear();
}

TEST(HttpClient, StopEndsARequestThatIsWaitingForItsAnswer) {
  // Declared before the server, whose handler uses it by reference, so it is destroyed after the
  // server.
  std::stop_source source;
  // The stop comes once the server has the request, while the client waits for the answer.
  LocalHttpServer server([&](const LocalHttpServer::Request&) {
    // The handler runs while the test's own thread is blocked in perform, so the stop reaches a
    // request already under way.
    source.request_stop();
    return LocalHttpServer::Response{.hang = true};
  });
  try {
    // The request's own time limit is the hang guard: ending by it would say "timed out".
    Http::perform({.url = server.url("/"), .timeout = test::kHangGuard}, source.get_token());
    ADD_FAILURE() << "no error";
  } catch (const Http::Error& error) {
    EXPECT_EQ(error.kind, Http::Error::Kind::cancelled) << error.message();
  }
}

TEST(HttpClient, LoggableURLDropsCredentialsAndQuery) {
  // Scheme, host, port and path remain. The user, password, query and fragment are removed, as
  // each of them may hold a secret.
  EXPECT_EQ(Http::loggableURL("https://user:pw@api.example.com:8443/v1/sites?token=abc#frag"),
            "https://api.example.com:8443/v1/sites");
  EXPECT_EQ(Http::loggableURL("https://api.example.com"), "https://api.example.com");
}

TEST(HttpClient, CredentialHeadersAreRecognised) {
  // Header names count in any letter case, as HTTP treats them.
  EXPECT_TRUE(Http::carriesCredentials({.headers = {{"authorization", "x"}}}));
  EXPECT_TRUE(Http::carriesCredentials({.headers = {{"Cookie", "x"}}}));
  EXPECT_FALSE(Http::carriesCredentials({.headers = {{"Accept", "text/plain"}}}));
}

}  // namespace
}  // namespace vesk
