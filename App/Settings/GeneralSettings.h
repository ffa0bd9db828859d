#pragma once
#include <QObject>

#include <functional>

namespace vesk {

// The app's own settings on the General tab: starting at login, the anonymous install count and
// asking Claude Code for detailed usage. The tab holds this, never the controller behind it.
// Main thread only.
class GeneralSettings {
 public:
  virtual ~GeneralSettings() = default;

  // Whether the app runs from an install prefix, which the login item needs.
  virtual bool canManageLoginItem() const = 0;
  virtual bool launchAtLogin() const = 0;
  virtual void setLaunchAtLogin(bool on) = 0;
  virtual bool sendsInstallCount() const = 0;
  virtual void setSendsInstallCount(bool on) = 0;
  virtual bool asksClaudeCodeForUsage() const = 0;
  virtual void setAsksClaudeCodeForUsage(bool on) = 0;
  // Calls `changed` while `receiver` lives whenever one of them may have changed.
  virtual void observeGeneralSettings(QObject* receiver, std::function<void()> changed) = 0;
};

}  // namespace vesk
