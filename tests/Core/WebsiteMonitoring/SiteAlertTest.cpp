/*
 * Checks when a change in a site's health is worth an alert, and the words that alert carries.
 * SiteAlert::between compares the previous and current health and gives an alert or nothing. An
 * alert of the down kind holds the problem, from which message later builds the body, together
 * with the site's name and a language.
 */
#include "Core/WebsiteMonitoring/SiteAlert.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace {
using Health = SiteState::Health;
}

TEST(SiteAlert, OnlyAnsweringToDownAndBackRaiseAlerts) {
  const SiteProblem timeout = SiteProblem::timeout();
  const SiteProblem http = SiteProblem::httpStatus(503);
  struct Case {
    Health previous;
    Health current;
    std::optional<SiteAlert> expected;
  };
  // Up and slow both count as answering, so moving between them is silent. A new problem on a site
  // that is already down raises no second alert. Unknown on either side of a down state is silent
  // too, so a first check that finds the site down doesn't alert.
  const Case cases[] = {
      {Health::up(), Health::down(http), SiteAlert::down(http)},
      {Health::slow(), Health::down(timeout), SiteAlert::down(timeout)},
      {Health::down(timeout), Health::up(), SiteAlert::recovered()},
      {Health::down(http), Health::slow(), SiteAlert::recovered()},
      {Health::down(http), Health::down(timeout), std::nullopt},
      {Health::unknown(), Health::down(http), std::nullopt},
      {Health::down(http), Health::unknown(), std::nullopt},
      {Health::up(), Health::slow(), std::nullopt},
      {Health::slow(), Health::up(), std::nullopt},
      {Health::up(), Health::unknown(), std::nullopt},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // The index identifies the failing row, since the rows have no text of their own.
    EXPECT_EQ(SiteAlert::between(cases[i].previous, cases[i].current), cases[i].expected) << "case " << i;
  }
}

TEST(SiteAlert, MessagesAndProblemTexts) {
  struct Case {
    SiteAlert alert;
    SiteAlert::Message expected;
  };
  // An empty reason for an unreachable site drops the colon as well, leaving "Can't connect". The
  // symbols are a red circle for down and a green one for recovery.
  const Case cases[] = {
      {SiteAlert::down(SiteProblem::timeout()), {"Shop is down", "No response in time", "\U0001F534"}},
      {SiteAlert::down(SiteProblem::httpStatus(503)), {"Shop is down", "The server answered HTTP 503", "\U0001F534"}},
      {SiteAlert::down(SiteProblem::unreachable("")), {"Shop is down", "Can't connect", "\U0001F534"}},
      {SiteAlert::down(SiteProblem::unreachable("DNS failure")), {"Shop is down", "Can't connect: DNS failure", "\U0001F534"}},
      {SiteAlert::down(SiteProblem::certificateInvalid()),
       {"Shop is down", "The TLS certificate is invalid or expired", "\U0001F534"}},
      {SiteAlert::down(SiteProblem::keywordMissing()), {"Shop is down", "The expected text isn't on the page", "\U0001F534"}},
      {SiteAlert::recovered(), {"Shop is back up", "The site responds normally again.", "\U0001F7E2"}},
  };
  for (const auto& test : cases) EXPECT_EQ(test.alert.message("Shop", "en"), test.expected) << test.expected.body;
}
