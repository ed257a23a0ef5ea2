#include "engine/waits.h"

#include "common/datetime.h"

namespace {
// A condition loop looks again this often; short enough that a freed session
// is taken at once, long enough that the loop does not spin the processor.
constexpr int kConditionPollMs = 10;
}  // namespace

void WaitMessages(int msecs) {
  const qint64 deadline = TickCount() + msecs;
  for (qint64 left = msecs; left > 0; left = deadline - TickCount()) Clock().PumpEvents(left);
}

void ProcessMessages() { Clock().PumpEvents(kConditionPollMs); }
