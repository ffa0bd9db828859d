#pragma once
#include <string>

namespace vesk::DeviceName {

// The name of this computer as the user knows it: the pretty host name of systemd-hostnamed
// (org.freedesktop.hostname1 on the system bus), else the host name, else "Mac" (the name the
// cloud service falls back to). Blocks on D-Bus for up to two seconds: call it off the UI thread.
std::string current();

}  // namespace vesk::DeviceName
