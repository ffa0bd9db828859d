#pragma once
#include <sys/types.h>

#include <functional>
#include <string>

namespace vesk::test {

// Runs `work` in a forked child of this (single-threaded) test program and returns the text it
// returned: for checks that must change what a process is (its user, its mount namespace)
// without changing the test program. A child that ends without a report says so.
std::string reportFromAChild(const std::function<std::string()>& work);

// The same, with `work` run as `user` when this program is root: root passes every permission
// check, so a check of permissions gives root (and its groups) up first. Otherwise `work` runs as
// this program's own user.
std::string reportFromAChildAs(uid_t user, const std::function<std::string()>& work);

// The user the permission checks run as: nobody.
inline constexpr uid_t kNobody = 65534;

}  // namespace vesk::test
