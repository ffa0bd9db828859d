#pragma once
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace vesk::test {

// One of the small programs of tests/programs, started with `held` as its descriptor 3 and as
// `user` when given. Each writes one byte to its standard output once it is ready and runs
// until its standard input ends, which the end of this object brings about.
class FixtureProgram {
 public:
  FixtureProgram(const std::string& program, const std::vector<std::string>& arguments, int held,
                 std::optional<uid_t> user = std::nullopt);
  ~FixtureProgram();
  FixtureProgram(const FixtureProgram&) = delete;
  FixtureProgram& operator=(const FixtureProgram&) = delete;

  pid_t pid() const { return pid_; }
  // Whether it got ready; when not, it has ended with `exitCode` (128 + signal when killed).
  bool ready() const { return ready_; }
  int exitCode() const { return exitCode_; }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  bool ready_ = false;
  int exitCode_ = -1;
};

#ifdef VESK_BINARY_DIR
inline std::string fixtureProgram(const std::string& name) { return VESK_BINARY_DIR "/tests/programs/" + name; }
#endif

}  // namespace vesk::test
