/*
 * Parses a launch job file into a label and program, and uses that to stop the loaded job.
 * Stopping runs in a fixed order: read the file, compare the file and program with the previewed
 * identities, ask launchctl to print the job, match the printed path and program, compare
 * identities again, boot the job out, then print once more to prove it is gone. Both launchctl
 * commands share one runner, and its merged output is what decides whether a job counts as not
 * loaded.
 */
#include "Core/Uninstall/UninstallLaunchControl.h"

#include <chrono>

#include "Platform/ProcessRunner.h"
#include "Platform/PropertyList.h"
#include "Platform/Uninstall/UninstallFiles.h"
#include "Platform/UserID.h"
#include "Platform/Utf8.h"

namespace vesk::UninstallLaunchControl {
namespace {

constexpr std::int64_t kMaximumJobBytes = 262144;
constexpr std::size_t kMaximumOutput = 1048576;
constexpr auto kTimeLimit = std::chrono::seconds(3);
constexpr auto kGrace = std::chrono::seconds(1);

[[noreturn]] void fail(UninstallFailure failure) { throw UninstallError(failure); }

std::string user() { return std::to_string(UserID::effective()); }

// The program a job runs: Program, else the first of ProgramArguments, all of which are texts.
std::optional<std::string> programOf(const PropertyList& job) {
  // Program wins when both keys are present; ProgramArguments is then not looked at.
  if (const auto program = job.string("Program")) return program;
  const auto arguments = job.value("ProgramArguments");
  if (!arguments || arguments->type() != PropertyList::Type::array) return std::nullopt;
  const auto elements = arguments->elements();
  if (elements.empty()) return std::nullopt;
  // The whole array must be text although only its first element is used, so a malformed job
  // yields no program at all.
  for (const auto& element : elements)
    if (!element.text()) return std::nullopt;
  return elements.front().text();
}

// The object at `url` through its parent folder must still be `expected`.
void requireIdentity(const std::filesystem::path& url, const CleanupIdentity& expected) {
  if (UninstallFiles::stamp(url).identity != expected) fail(UninstallFailure::changed);
}

std::string trimmed(std::string_view line) {
  const auto begin = line.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  const auto end = line.find_last_not_of(" \t");
  return std::string(line.substr(begin, end - begin + 1));
}

}  // namespace

bool validLabel(std::string_view label) {
  if (label.empty() || label.size() > 255 || label == "." || label == "..") return false;
  // The cast keeps bytes above 127 from reaching isalnum as negative values, which is undefined.
  // Refusing "/" matters because the label becomes the last part of a slash-separated launchctl
  // target.
  for (const char c : label)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') return false;
  return true;
}

Job read(const std::filesystem::path& plist, bool allowSystemOwner) {
  // The parent stays open for the whole read, so the opening and the later check by name refer to
  // the same folder.
  const UniqueFd parent = UninstallFiles::openDirectory(UninstallFiles::parentOf(plist));
  const std::string name = UninstallFiles::lastComponent(plist);
  std::optional<UninstallFiles::HeldFile> held;
  try {
    held = UninstallFiles::openFile(parent.get(), name);
  } catch (const UninstallError&) {
    fail(UninstallFailure::unsafe);
  }
  if (!held) fail(UninstallFailure::unsafe);
  const FileStamp& before = held->stamp;
  const bool owner = before.owner == UserID::effective() || (allowSystemOwner && before.owner == 0);
  // These checks use the stamp taken at opening, before any byte is read, so an oversized or
  // foreign file is refused without loading it.
  if (!before.isRegularFile() || !owner || before.links != 1 || before.size < 1 || before.size > kMaximumJobBytes ||
      before.isDataless())
    fail(UninstallFailure::unsafe);
  const auto bytes = UninstallFiles::readWhole(*held);
  if (!bytes) fail(UninstallFailure::unsafe);
  const PropertyList job = PropertyList::parseOrThrow(*bytes);
  if (!job.isDictionary()) fail(UninstallFailure::unsafe);
  const auto label = job.string("Label");
  if (!label || !validLabel(*label)) fail(UninstallFailure::unsafe);
  const auto program = programOf(job);
  // An embedded NUL would cut the path short in system calls, so the file examined could differ
  // from the text compared.
  if (!program || program->empty() || program->front() != '/' || program->find('\0') != std::string::npos)
    fail(UninstallFailure::unsafe);
  try {
    // Compares the open file with its stamp from before the read. The catch below turns a failed
    // status call into the same "changed" result.
    if (UninstallFiles::status(held->file.fd()) != before) fail(UninstallFailure::changed);
  } catch (const UninstallError&) {
    fail(UninstallFailure::changed);
  }
  // The descriptor still shows the old file if the name was replaced meanwhile, so the name is
  // stamped again too.
  if (UninstallFiles::stamp(parent.get(), name) != before) fail(UninstallFailure::changed);
  const std::filesystem::path programURL = *program;
  if (!UninstallFiles::safeURL(programURL)) fail(UninstallFailure::unsafe);
  return {*label, programURL};
}

void stop(const std::filesystem::path& plist, const std::string& label, const CleanupIdentity& expectedPlist,
          const CleanupIdentity& expectedExecutable, const std::filesystem::path& launchctl, std::stop_token cancel) {
  // Passing false limits stopping to job files owned by the current user.
  const Job job = read(plist, false);
  if (job.label != label || !validLabel(label)) fail(UninstallFailure::changed);
  auto checkIdentities = [&] {
    requireIdentity(plist, expectedPlist);
    requireIdentity(job.program, expectedExecutable);
  };
  checkIdentities();
  // For user 501 and label org.example.agent this gives "gui/501/org.example.agent".
  const std::string target = "gui/" + user() + "/" + label;
  const Run printed = run(launchctl, {"print", target}, cancel);
  if (missing(printed, label)) return;
  if (printed.status != 0 || !Utf8::isValid(printed.output)) fail(UninstallFailure::unavailable);
  bool namesPath = false;
  bool namesProgram = false;
  std::string_view rest = printed.output;
  while (!rest.empty()) {
    // On a last line without a newline, find returns npos and the minimum turns it into the
    // remaining length. With "ab" left, end is 2 and the removal below is min(3, 2) = 2, which
    // ends the loop.
    const std::size_t end = std::min(rest.find('\n'), rest.size());
    const std::string line = trimmed(rest.substr(0, end));
    rest.remove_prefix(std::min(end + 1, rest.size()));
    // The whole trimmed line must match, so a loaded path that merely begins with the expected one
    // does not count.
    namesPath = namesPath || line == "path = " + plist.native();
    namesProgram = namesProgram || line == "program = " + job.program.native();
  }
  if (!namesPath || !namesProgram) fail(UninstallFailure::unsafe);
  // The print may have taken seconds, so the identities are compared again right before the job is
  // stopped.
  checkIdentities();
  if (run(launchctl, {"bootout", target}, cancel).status != 0) fail(UninstallFailure::unavailable);
  // A zero exit status from bootout is not taken as proof; the job must also be reported as not
  // loaded.
  if (!missing(run(launchctl, {"print", target}, cancel), label)) fail(UninstallFailure::unavailable);
}

Run run(const std::filesystem::path& launchctl, const std::vector<std::string>& arguments, std::stop_token cancel) {
  ProcessRunner::Options options;
  options.timeLimit = kTimeLimit;
  options.terminationGrace = kGrace;
  options.standardErrorToOutput = true;
  options.maximumOutput = kMaximumOutput;
  try {
    const auto output = ProcessRunner::run(launchctl.native(), arguments, options, std::move(cancel));
    return {output.status, output.data};
  } catch (const ProcessRunner::CancellationError&) {
    fail(UninstallFailure::unavailable);
  } catch (const ProcessRunner::OutputLimitError&) {
    fail(UninstallFailure::unavailable);
  }
}

bool missing(const Run& run, const std::string& label) {
  // Both the status and the message must match. The quotes around the label keep "org.example"
  // from matching a message about "org.example.agent".
  if (run.status != 113 || !Utf8::isValid(run.output)) return false;
  return run.output.find("Could not find service \"" + label + "\" in domain for user gui: " + user()) !=
         std::string::npos;
}

}  // namespace vesk::UninstallLaunchControl
