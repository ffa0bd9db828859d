#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Core/Usage/Provider.h"

namespace vesk {

// A recorded session as the agent's command-line tool resumes it: `claude --resume <id>` or
// `codex resume <id>`, run in the folder the session worked in. The folder comes from the
// agent's own transcript, since a session record keeps only the folder's last component.
struct SessionResume {
  Provider provider = Provider::claude;
  std::string sessionID;
  std::optional<std::filesystem::path> folder;  // none: the folder is not known or gone
  bool operator==(const SessionResume&) const = default;

  // The tool's command line, each element one argument; none for an id the tool would read as
  // an option or that fails the session id rule.
  std::optional<std::vector<std::string>> command(const std::string& executable) const;

  // The session's folder from the agent's transcript below `home` (~/.claude/projects/*/<id>.jsonl,
  // ~/.codex/sessions/<year>/<month>/<day>/rollout-…-<id>.jsonl); none when no transcript names
  // an existing folder. Reads at most the start of one transcript; links are not followed.
  static std::optional<std::filesystem::path> folderOf(Provider provider, std::string_view sessionID,
                                                       const std::filesystem::path& home);
  // The first absolute working folder the start of a transcript names: a line's "cwd" for
  // Claude, the "session_meta" line's payload "cwd" for Codex.
  static std::optional<std::string> folderIn(std::string_view transcriptStart, Provider provider);
};

}  // namespace vesk
