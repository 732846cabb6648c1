/*
 * Default idle wait: sleeps the given seconds, skipping zero or negative, without polling.
 */
#include "engine/net/Transport.h"

#include <chrono>
#include <thread>

namespace eng {

void Transport::WaitForInput(double, double seconds) {
  if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

}  // namespace eng
