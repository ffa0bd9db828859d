/*
 * Tests the two pure helpers of signing in: the PKCE pair of verifier and challenge, and the
 * reading of the link that ends an Apple sign-in. Neither needs a browser or a server; each case
 * is a string in and a value out.
 */
#include <gtest/gtest.h>

#include "App/Cloud/AppleCallback.h"
#include "App/Cloud/PKCE.h"

namespace vesk {
namespace {

TEST(PKCE, ChallengeIsTheS256OfTheVerifier) {
  // RFC 7636, appendix B.
  EXPECT_EQ(PKCE::challengeOf("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");

  const PKCE first = PKCE::make();
  const PKCE second = PKCE::make();
  EXPECT_NE(first.verifier, second.verifier);
  for (const PKCE& pkce : {first, second}) {
    EXPECT_EQ(pkce.challenge, PKCE::challengeOf(pkce.verifier));
    // Both texts are 43 characters of unpadded base64url: a SHA-256 digest has 256 bits, and 256 /
    // 6 rounds up to 43. A "=" or "+" would fail the alphabet check.
    for (const std::string& text : {pkce.verifier, pkce.challenge}) {
      EXPECT_EQ(text.size(), 43u);
      EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                std::string::npos)
          << text;
    }
  }
}

TEST(AppleCallback, LinksAreJudgedForTheAttemptInProgress) {
  using namespace AppleCallback;
  const Outcome generic = Failure{"Apple sign-in failed. Try again."};
  // A code counts only if the link's attempt equals the current one; a link without an attempt
  // matches the empty attempt. Cancelling is accepted whatever the attempt. An error beats a code
  // in the same link, and the first of two codes wins. Values are percent-decoded, so "C%2BD%26"
  // gives "C+D&", and a broken escape such as "%ZZ" fails the link. Scheme, host and path are
  // compared as written: "%63allback" and "VESK" don't match.
  const std::vector<std::tuple<const char*, const char*, Outcome>> cases = {
      {"vesk://auth/callback?attempt=A&code=C", "A", Code{"C"}},
      {"vesk://auth/callback?attempt=A&code=C", "B", generic},
      {"vesk://auth/callback?attempt=A%20B&code=C%2BD%26", "A B", Code{"C+D&"}},
      {"vesk://auth/callback?error=cancelled", "A", Cancelled{}},
      {"vesk://auth/callback?attempt=Z&error=cancelled", "A", Cancelled{}},
      {"vesk://auth/callback?attempt=A&error=apple_not_configured", "A",
       Failure{"Sign in with Apple isn't available right now. Use the email code instead."}},
      {"vesk://auth/callback?attempt=A&error=rate_limited", "A",
       Failure{"Too many attempts. Wait a moment and try again."}},
      {"vesk://auth/callback?attempt=A&error=server_error", "A", generic},
      {"vesk://auth/callback?attempt=A&error=server_error&code=C", "A", generic},
      {"vesk://auth/callback?attempt=A&code=", "A", generic},
      {"vesk://auth/callback?attempt=A", "A", generic},
      {"vesk://auth/callback?code=C", "", Code{"C"}},
      {"vesk://auth/callback?code=C", "A", generic},
      {"vesk://auth/callback", "A", generic},
      {"vesk://auth/callback?attempt=A&code=C1&code=C2", "A", Code{"C1"}},
      {"vesk://auth/other?attempt=A&code=C", "A", generic},
      {"vesk://login/callback?attempt=A&code=C", "A", generic},
      {"vesk://auth/callback/?attempt=A&code=C", "A", generic},
      {"vesk://auth/%63allback?attempt=A&code=C", "A", generic},
      {"VESK://auth/callback?attempt=A&code=C", "A", generic},
      {"https://auth/callback?attempt=A&code=C", "A", generic},
      {"vesk:auth/callback?attempt=A&code=C", "A", generic},
      {"vesk://auth/callback?attempt=A&code=C%ZZ", "A", generic},
      {"", "A", generic},
  };
  for (const auto& [url, attempt, expected] : cases) EXPECT_TRUE(parse(url, attempt) == expected) << url << " / " << attempt;
}

}  // namespace
}  // namespace vesk
