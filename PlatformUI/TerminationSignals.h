#pragma once

class QCoreApplication;

namespace vesk::TerminationSignals {

// SIGTERM and SIGINT end the program through the event loop, so everything stops in order.
void route(QCoreApplication& app);

}  // namespace vesk::TerminationSignals
