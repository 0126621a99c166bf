#include "core/write_signals.hpp"

#include <csignal>

namespace korva {

void fail_writes_without_signals() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace korva
