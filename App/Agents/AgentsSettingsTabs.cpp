/*
 * Builds two groups of settings rows as closures that a settings form runs later to add its
 * switches, notes and status lines. The rows keep no state of their own: each getter reads the
 * upkeep at the moment it is called, and a flipped switch goes straight to the upkeep's setter.
 * The upkeep's change signal then refreshes the form, which closes the loop. The closures hold the
 * upkeep by reference, so it must outlive every form built from them.
 */
#include "App/Agents/AgentsSettingsTabs.h"

#include <QLabel>
#include <QVBoxLayout>

#include "App/Agents/AgentUpkeep.h"
#include "App/Settings/SettingsForm.h"
#include "Platform/StringTable.h"
#include "PlatformUI/LocalizedText.h"
#include "Shared/Style/SystemColors.h"

namespace vesk::AgentsSettingsTabs {

namespace {

// Both groups may be added to the same form. The unique connection turns the second connect into a
// no-op, so one change causes one refresh instead of two.
void followAgents(AgentUpkeep& agents, SettingsForm& form) {
  QObject::connect(&agents, &AgentUpkeep::changed, &form, &SettingsForm::refresh, Qt::UniqueConnection);
}
}  // namespace

SettingsRows sessionTracking(AgentUpkeep& agents) {
  return [&agents](SettingsForm& form, QVBoxLayout* section) {
    form.addSwitch(section, localizedText("Track agent sessions"), [&agents] { return agents.tracksSessions(); },
                   [&agents](bool on) { agents.setTracksSessions(on); });
    form.addNote(section,
                 localizedText("Adds hooks to Claude Code and Codex so the AI Sessions widget shows running and finished tasks"));
    // Both conditions must hold: with tracking off, a pending approval yields no line, since there
    // is nothing for the user to approve yet.
    form.addLine(section, [&agents]() -> std::optional<SettingsTexts::Line> {
      if (!agents.tracksSessions() || !agents.codexHooksNeedApproval()) return std::nullopt;
      return SettingsTexts::Line{localized("Codex hooks need approval: run codex, type /hooks and trust the vesk-hook "
                                           "entries, then restart the Codex app."),
                                 SettingsTexts::Tone::plain};
    })->setStyleSheet(QStringLiteral("color: %1").arg(SystemColors::orange().name()));
    // The message is copied out of the upkeep's optional, so the line does not depend on the error
    // staying set.
    form.addLine(section, [&agents]() -> std::optional<SettingsTexts::Line> {
      if (!agents.sessionTrackingError()) return std::nullopt;
      return SettingsTexts::Line{*agents.sessionTrackingError(), SettingsTexts::Tone::error};
    });
    followAgents(agents, form);
  };
}

SettingsRows claudeLimits(AgentUpkeep& agents) {
  return [&agents](SettingsForm& form, QVBoxLayout* section) {
    form.addSwitch(section, localizedText("Read Claude limits from Claude Code"), [&agents] { return agents.readsClaudeLimits(); },
                   [&agents](bool on) { agents.setReadsClaudeLimits(on); });
    // Yields a line only while an error is set; clearing it in the upkeep removes the text at the
    // next refresh.
    form.addLine(section, [&agents]() -> std::optional<SettingsTexts::Line> {
      if (!agents.claudeLimitsError()) return std::nullopt;
      return SettingsTexts::Line{*agents.claudeLimitsError(), SettingsTexts::Tone::error};
    });
    form.addNote(section, localizedText("Claude Code passes your plan's 5-hour and weekly usage to its status line. Vesk adds "
                               "itself there and keeps showing your own status line if you have one."));
    followAgents(agents, form);
  };
}

}  // namespace vesk::AgentsSettingsTabs
