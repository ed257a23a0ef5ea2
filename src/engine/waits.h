// Waiting while the program goes on: timer ticks, socket events and commands
// run inside these waits, so whoever waits must expect the world to have
// changed when the wait returns.
#pragma once

// Handles events until msecs of the tick count have passed.
void WaitMessages(int msecs);
// Handles events for a short moment: the body of loops that wait for a
// condition ("while no session is free, process messages").
void ProcessMessages();
