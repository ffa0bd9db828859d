#pragma once

namespace vesk::ThisProcess {

// This process's id.
int id();

}  // namespace vesk::ThisProcess
