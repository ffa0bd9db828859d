#pragma once
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "App/System/Detail/DetailInputs.h"
#include "Core/Agents/AgentHandoffPrompt.h"
#include "Core/Insights/Insight.h"
#include "Core/System/ProcessUsage.h"
#include "Core/Usage/Provider.h"

namespace vesk {

class AgentLauncher;
class OSRelease;
class Workspace;

// The measured-value lines of a hand-off prompt: one per sampled group, fixed labels.
namespace HandoffSummary {
std::vector<std::string> lines(const SystemReading& reading, const std::string& locale);
}  // namespace HandoffSummary

// Logo buttons that hand the popover's problem to an agent session ("Solve with") or, when no
// agent app can start one, to a web chat through the clipboard ("Ask AI on the web").
class HandoffButtons : public QWidget {
  Q_OBJECT
 public:
  using CanStart = std::function<bool(Provider)>;

  struct Dependencies {
    std::shared_ptr<const AgentLauncher> agents;  // which agents can start a session, and starting it
    std::shared_ptr<const Workspace> workspace;   // the browser for the web chats
    std::shared_ptr<const OSRelease> osRelease;   // the operating system the prompt names
    // Tells the user why a web chat did not open (a title and a sentence).
    std::function<void(const std::string& title, const std::string& body)> reportFailure;
  };

  HandoffButtons(SystemMetric metric, Dependencies dependencies, QWidget* parent = nullptr);

  // Claude then Codex, each only when its app can start a session.
  static std::vector<Provider> providers(const CanStart& canStart);
  static QString title(Provider provider);
  static QString title(WebChat chat);
  static QString caption(bool agents);
  static QString note(bool agents);
  // "<chip>, <operating system>": the machine as the prompt names it.
  static std::string machineText(const HardwareInfo& hardware, const std::string& operatingSystem);

  void set(const DetailInputs& inputs, std::vector<Insight> insights, std::vector<ProcessUsage> processes);
  std::string prompt(AgentHandoffPrompt::Audience audience) const;
  void handOff(Provider provider) const;
  void ask(WebChat chat) const;

  // For tests: which agents can start a session (the agent launcher otherwise).
  void setCanStart(CanStart canStart);
  const std::vector<Provider>& offered() const { return offered_; }

 private:
  void rebuild();

  SystemMetric metric_;
  Dependencies dependencies_;
  DetailInputs inputs_;
  std::vector<Insight> insights_;
  std::vector<ProcessUsage> processes_;
  CanStart canStart_;
  std::vector<Provider> offered_;
  bool built_ = false;
  QWidget* row_;
  QWidget* note_;
};

}  // namespace vesk
