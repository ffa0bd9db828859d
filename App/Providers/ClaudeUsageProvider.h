#pragma once
#include <functional>
#include <memory>
#include <optional>

#include "App/Providers/ClaudeUsageProbe.h"
#include "App/Providers/UsageProviding.h"
#include "Core/Usage/ClaudeReadingMerge.h"
#include "Platform/Clock.h"

namespace vesk {

class Defaults;

// Claude limits from three sources: the status-line limits vesk-hook stores, a fresh answer
// of the usage command (when the user allows it) and the last good answer kept under
// "claudeUsageCache" in the app's defaults.
class ClaudeUsageProvider final : public UsageProviding {
 public:
  struct Sources {
    std::function<bool()> isInstalled;                           // default: AgentDetection
    std::function<std::optional<std::string>()> claudeExecutable;  // default: AgentDetection
  };

  ClaudeUsageProvider(std::shared_ptr<ClaudeUsageProbe> probe, Defaults& defaults, Sources sources,
                      std::shared_ptr<const Clock> clock);
  // The app's: one probe of the Claude command-line tool in the home folder.
  static std::shared_ptr<ClaudeUsageProvider> forThisMachine(Defaults& defaults, std::shared_ptr<const Clock> clock);

  Provider provider() const override { return Provider::claude; }
  bool isAvailable() const override { return sources_.isInstalled(); }
  // Throws SetupRequired(claudeCodeMissing), ProbeError "Limits appear after your next prompt in
  // Claude Code." or the probe's failure when no source has anything.
  ProviderReading fetch(std::stop_token stop) override;

  std::optional<CachedClaudeReading> loadCache() const;

 private:
  void storeCache(const ProviderReading& fresh);
  ProviderReading withoutProbe(const std::optional<ProviderReading>& official) const;

  std::shared_ptr<ClaudeUsageProbe> probe_;
  Defaults& defaults_;
  Sources sources_;
  std::shared_ptr<const Clock> clock_;
};

}  // namespace vesk
