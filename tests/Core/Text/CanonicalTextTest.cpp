/*
 * Checks that canonically equivalent UTF-8 spellings compare equal, that case, compatibility forms
 * and ill-formed bytes keep texts apart, and that composing joins a letter and its accent.
 */
#include "Core/Text/CanonicalText.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

TEST(CanonicalText, EquivalentSpellingsAreEqual) {
  struct Case {
    const char* name;
    std::string a;
    std::string b;
    bool equal;
  } cases[] = {
      {"composed and decomposed e acute", "caf\xC3\xA9", "cafe\xCC\x81", true},
      {"Angstrom sign and A with ring", "\xE2\x84\xAB", "\xC3\x85", true},
      {"ASCII", "logs", "logs", true},
      {"different letters", "logs", "Logs", false},
      {"compatibility forms are not canonical", "\xEF\xAC\x81", "fi", false},
      {"ill-formed bytes compare as bytes", "a\xFF", "a\xFE", false},
      {"identical ill-formed bytes", "a\xFF", "a\xFF", true},
  };
  for (const auto& c : cases) EXPECT_EQ(CanonicalText::equal(c.a, c.b), c.equal) << c.name;
  // CC 81 is the combining acute accent; composing merges it with the e before it into C3 A9.
  EXPECT_EQ(CanonicalText::composed("cafe\xCC\x81"), "caf\xC3\xA9");
  EXPECT_EQ(CanonicalText::composed("plain"), "plain");
}

}  // namespace
}  // namespace vesk
