#include "platform/system/Background.h"

#include <QMetaObject>
#include <QObject>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <unordered_map>
#include <utility>

namespace {

// A worker stuck on a server that no longer answers holds its thread; the others go on, and
// once all are stuck the jobs wait in the queue for one to come back.
constexpr int MaxThreads = 4;

struct TPending {
    QObject* Receiver;
    Background::TAnswer Answer;
    bool Ended = false;
};

class TPool {
public:
    Background::TTicket Run(QObject* Receiver, Background::TJob Job) {
        std::lock_guard Lock(FMutex);
        const Background::TTicket Ticket = ++FLastTicket;
        FPending.emplace(Ticket, TPending{Receiver, {}});
        FQueue.emplace_back(Ticket, std::move(Job));
        if (FIdle == 0 && FThreads < MaxThreads) {
            ++FThreads;
            ++FIdle;
            // Detached: a thread blocked in the kernel must never hold the program's exit.
            std::thread([this] {
                Background::NameThread("tunla-listing");
                Work();
            }).detach();
        } else {
            FWake.notify_one();
        }
        return Ticket;
    }

    bool Finish(Background::TTicket Ticket, int TimeoutMs) {
        std::unique_lock Lock(FMutex);
        const auto Ended = [&] {
            const auto It = FPending.find(Ticket);
            return It == FPending.end() || It->second.Ended;
        };
        FEnded.wait_for(Lock, std::chrono::milliseconds(TimeoutMs), Ended);
        Background::TAnswer Answer = Take(Ticket);
        Lock.unlock();
        if (!Answer)
            return false;
        Answer();
        return true;
    }

    void Deliver(Background::TTicket Ticket) {
        std::unique_lock Lock(FMutex);
        Background::TAnswer Answer = Take(Ticket);
        Lock.unlock();
        if (Answer)
            Answer();
    }

    void Cancel(Background::TTicket Ticket) {
        Background::TAnswer Dropped;
        std::lock_guard Lock(FMutex);
        const auto It = FPending.find(Ticket);
        if (It == FPending.end())
            return;
        Dropped = std::move(It->second.Answer);
        FPending.erase(It);
        std::erase_if(FQueue, [Ticket](const auto& Queued) { return Queued.first == Ticket; });
    }

    int Running() {
        std::lock_guard Lock(FMutex);
        return FThreads - FIdle;
    }

private:
    // The answer of an ended job, taken out of the table; empty otherwise.
    Background::TAnswer Take(Background::TTicket Ticket) {
        const auto It = FPending.find(Ticket);
        if (It == FPending.end() || !It->second.Ended)
            return {};
        Background::TAnswer Answer = std::move(It->second.Answer);
        FPending.erase(It);
        return Answer ? Answer : [] {};
    }

    void Work() {
        std::unique_lock Lock(FMutex);
        for (;;) {
            FWake.wait(Lock, [this] { return !FQueue.empty(); });
            auto [Ticket, Job] = std::move(FQueue.front());
            FQueue.pop_front();
            --FIdle;
            Lock.unlock();
            Background::TAnswer Answer;
            try {
                Answer = Job();
            } catch (const std::exception&) {
                // No answer.
            }
            Job = nullptr;
            Lock.lock();
            ++FIdle;
            const auto It = FPending.find(Ticket);
            if (It == FPending.end()) {
                // Cancelled meanwhile: the answer goes without the lock held.
                Lock.unlock();
                Answer = nullptr;
                Lock.lock();
                continue;
            }
            It->second.Answer = std::move(Answer);
            It->second.Ended = true;
            FEnded.notify_all();
            // Posted under the lock, so a cancel that returned is never followed by a post.
            QMetaObject::invokeMethod(
                It->second.Receiver, [this, Ticket = Ticket] { Deliver(Ticket); },
                Qt::QueuedConnection);
        }
    }

    std::mutex FMutex;
    std::condition_variable FWake, FEnded;
    std::deque<std::pair<Background::TTicket, Background::TJob>> FQueue;
    std::unordered_map<Background::TTicket, TPending> FPending; // queued, running or ended
    int FThreads = 0, FIdle = 0;
    Background::TTicket FLastTicket = 0;
};

// Never destroyed: threads that are never joined may still use it while the program ends.
TPool& Pool() {
    static TPool* Instance = new TPool;
    return *Instance;
}

} // namespace

namespace Background {

TTicket Run(QObject* Receiver, TJob Job) {
    return Pool().Run(Receiver, std::move(Job));
}

bool Finish(TTicket Ticket, int TimeoutMs) {
    return Ticket != 0 && Pool().Finish(Ticket, TimeoutMs);
}

void Cancel(TTicket Ticket) {
    if (Ticket != 0)
        Pool().Cancel(Ticket);
}

int Running() {
    return Pool().Running();
}

void NameThread(const char* Name) {
    ::pthread_setname_np(::pthread_self(), Name);
}

} // namespace Background
