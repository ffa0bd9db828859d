/*
 * Sets locale variables row by row and checks what LocaleVariables makes of them. One test covers
 * the order in which variables decide a category, the other how LANGUAGE is split.
 */
#include "Platform/LocaleVariables.h"

#include <gtest/gtest.h>

#include "tests/support/EnvironmentVariables.h"

using namespace vesk;
using Value = std::optional<std::string>;

TEST(LocaleVariables, ACategoryIsDecidedByLcAllThenItsOwnVariableThenLang) {
  struct Case {
    Value all, numeric, messages, lang;
    Value expected;
  };
  // In the fifth row LC_ALL and LC_NUMERIC are set but empty, so the choice falls through to LANG.
  const Case cases[] = {
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {std::nullopt, std::nullopt, "fr_FR.UTF-8", "de_DE.UTF-8", "de_DE.UTF-8"},  // another category's variable
      {std::nullopt, "pt_BR.UTF-8", std::nullopt, "de_DE.UTF-8", "pt_BR.UTF-8"},
      {"C", "pt_BR.UTF-8", std::nullopt, "de_DE.UTF-8", "C"},
      {"", "", std::nullopt, "de_DE.UTF-8", "de_DE.UTF-8"},  // empty ones do not count
      {"", std::nullopt, std::nullopt, "", std::nullopt},
  };
  test::EnvironmentVariables environment;
  for (const Case& c : cases) {
    // Each row sets all four variables, so no value from the row before can decide the result.
    environment.set("LC_ALL", c.all);
    environment.set("LC_NUMERIC", c.numeric);
    environment.set("LC_MESSAGES", c.messages);
    environment.set("LANG", c.lang);
    EXPECT_EQ(LocaleVariables::category("LC_NUMERIC"), c.expected)
        << c.all.value_or("-") << " " << c.numeric.value_or("-") << " " << c.lang.value_or("-");
  }
}

TEST(LocaleVariables, LanguagesAreTheColonSeparatedPartsOfLanguage) {
  // An empty part between two colons is kept, but a colon at the end adds none: de::en gives three
  // parts, pt_BR: gives one.
  const std::pair<Value, std::vector<std::string>> cases[] = {
      {std::nullopt, {}},
      {"", {}},
      {"de_DE", {"de_DE"}},
      {"de_DE:fr:en", {"de_DE", "fr", "en"}},
      {"de::en", {"de", "", "en"}},
      {"pt_BR:", {"pt_BR"}},
  };
  test::EnvironmentVariables environment;
  for (const auto& [language, expected] : cases) {
    environment.set("LANGUAGE", language);
    EXPECT_EQ(LocaleVariables::languages(), expected) << language.value_or("-");
  }
}
