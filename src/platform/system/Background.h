#pragma once

#include <cstdint>
#include <functional>

class QObject;

/// Work that may block on the file system (a music folder on a file server that sleeps or has
/// gone), run away from the user-interface thread. A job's answer runs on its receiver's thread
/// through the event loop, once, unless the job was cancelled first. Nothing ever waits for a
/// job that does not end: the threads are never joined, not even at exit.
namespace Background {

using TTicket = std::uint64_t;
/// What runs on the receiver's thread with a job's result.
using TAnswer = std::function<void()>;
/// Runs on a worker and returns the answer; it may hold only what is safe on another thread. A
/// job that throws answers nothing.
using TJob = std::function<TAnswer()>;

/// Queues a job and returns its ticket (never 0). The receiver cancels its jobs before it goes.
TTicket Run(QObject* Receiver, TJob Job);
/// Waits up to TimeoutMs for the job to end and, when it has, runs its answer now instead of
/// through the event loop. False when the job has not ended, was cancelled or has answered.
bool Finish(TTicket Ticket, int TimeoutMs);
/// The answer never runs once this returns; a job already running runs on and is forgotten.
/// Ticket 0 and ended tickets are ignored.
void Cancel(TTicket Ticket);
/// The jobs that are running now (for tests and benchmarks).
int Running();

/// Names the calling thread as the system shows it (at most 15 characters), so that what a
/// thread of the program costs can be told from the rest.
void NameThread(const char* Name);

} // namespace Background
