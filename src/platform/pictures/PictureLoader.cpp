#include "platform/pictures/PictureLoader.h"

#include "platform/system/Background.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace {

void StopLoader();

struct TRequest {
    PictureLoader::TTicket Ticket;
    QObject* Receiver;
    PictureLoader::TDecode Decode;
    QSize Target;
    TFit Fit;
    PictureLoader::TDone Done;
    bool Urgent = false;
};

// Decodes are independent, so a few run side by side; each progressive picture of 100
// megapixels holds a few hundred MB while it is decoded, so not many.
constexpr unsigned WorkerCount = 3;

class TLoader {
public:
    PictureLoader::TTicket Load(TRequest Request, bool Held) {
        std::lock_guard Lock(FMutex);
        StartWorkers();
        Request.Ticket = ++FLastTicket;
        FLive.insert(Request.Ticket);
        const PictureLoader::TTicket Ticket = Request.Ticket;
        if (Held)
            FHeld.push_back(std::move(Request));
        else
            Queue(std::move(Request));
        return Ticket;
    }

    void Release(PictureLoader::TTicket Ticket) {
        std::lock_guard Lock(FMutex);
        const auto It = std::find_if(FHeld.begin(), FHeld.end(),
                                     [Ticket](const TRequest& R) { return R.Ticket == Ticket; });
        if (It == FHeld.end())
            return;
        TRequest Request = std::move(*It);
        FHeld.erase(It);
        Queue(std::move(Request));
    }

    void Cancel(PictureLoader::TTicket Ticket) {
        std::lock_guard Lock(FMutex);
        if (FLive.erase(Ticket) == 0)
            return;
        std::erase_if(FHeld, [Ticket](const TRequest& R) { return R.Ticket == Ticket; });
        const auto It = std::find_if(FQueue.begin(), FQueue.end(),
                                     [Ticket](const TRequest& R) { return R.Ticket == Ticket; });
        if (It != FQueue.end())
            FQueue.erase(It);
    }

    int Outstanding() {
        std::lock_guard Lock(FMutex);
        return static_cast<int>(FLive.size());
    }

    // Before the application object goes: no result may be posted after it. A worker still
    // reading a picture may be held by a file server that no longer answers: it is let go,
    // never joined, and ends by itself once its read returns.
    void Stop() {
        std::vector<std::unique_ptr<TWorker>> Idle;
        {
            std::lock_guard Lock(FMutex);
            FStopping = true;
            FQueue.clear();
            FHeld.clear();
            FLive.clear();
            FWake.notify_all();
            for (std::unique_ptr<TWorker>& Worker : FWorkers)
                if (Worker->Busy) {
                    Worker->LetGo = true;
                    Worker->Thread.detach();
                    (void)Worker.release(); // the worker deletes it
                } else {
                    Idle.push_back(std::move(Worker));
                }
            FWorkers.clear();
        }
        for (std::unique_ptr<TWorker>& Worker : Idle)
            Worker->Thread.join();
        std::lock_guard Lock(FMutex);
        FStopping = false;
    }

private:
    void Queue(TRequest Request) {
        if (Request.Urgent)
            FQueue.push_front(std::move(Request));
        else
            FQueue.push_back(std::move(Request));
        FWake.notify_one();
    }

    void StartWorkers() {
        if (!FWorkers.empty())
            return;
        qAddPostRoutine(StopLoader);
        for (unsigned I = 0; I < WorkerCount; ++I) {
            auto Worker = std::make_unique<TWorker>();
            Worker->Thread = std::thread([this, Me = Worker.get()] {
                Background::NameThread("tunla-picture");
                Work(Me);
            });
            FWorkers.push_back(std::move(Worker));
        }
    }

    struct TWorker {
        std::thread Thread;
        bool Busy = false;  // reading a picture
        bool LetGo = false; // stopped while busy: nobody joins it
    };

    void Work(TWorker* Me) {
        // Below the user-interface thread and the player's: on a machine of few cores a key or
        // the start of a song does not wait for a cover.
        (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
        std::unique_lock Lock(FMutex);
        for (;;) {
            FWake.wait(Lock, [this, Me] { return Me->LetGo || FStopping || !FQueue.empty(); });
            if (Me->LetGo) {
                Lock.unlock();
                delete Me;
                return;
            }
            if (FStopping)
                return;
            TRequest Request = std::move(FQueue.front());
            FQueue.pop_front();
            Me->Busy = true;
            Lock.unlock();
            QImage Picture;
            try {
                Picture = Request.Decode(Request.Target, Request.Fit);
            } catch (const std::exception&) {
                // Reported as no picture.
            }
            Lock.lock();
            Me->Busy = false;
            // Posted under the lock, so a cancel that returned (as a receiver's destructor
            // does) is never followed by a post to it.
            if (FLive.erase(Request.Ticket) == 0)
                continue;
            QMetaObject::invokeMethod(
                Request.Receiver,
                [Done = std::move(Request.Done), Ticket = Request.Ticket,
                 Picture = std::move(Picture)]() mutable { Done(Ticket, std::move(Picture)); },
                Qt::QueuedConnection);
        }
    }

    std::mutex FMutex;
    std::condition_variable FWake;
    std::deque<TRequest> FQueue;
    std::vector<TRequest> FHeld;                      // outstanding, not queued yet
    std::unordered_set<PictureLoader::TTicket> FLive; // queued or being decoded
    std::vector<std::unique_ptr<TWorker>> FWorkers;
    PictureLoader::TTicket FLastTicket = 0;
    bool FStopping = false;
};

// Never destroyed: the workers are stopped with the application object, before the statics go.
TLoader& Loader() {
    static TLoader* Instance = new TLoader;
    return *Instance;
}

void StopLoader() {
    Loader().Stop();
}

} // namespace

namespace PictureLoader {

TDecode FileDecoder(const std::string& FileName) {
    return [FileName](QSize Target, TFit Fit) { return LoadPicture(FileName, Target, Fit); };
}

TTicket Load(QObject* Receiver, const std::string& FileName, QSize Target, TFit Fit, TDone Done,
             bool Urgent) {
    return Load(Receiver, FileDecoder(FileName), Target, Fit, std::move(Done), Urgent);
}

TTicket Hold(QObject* Receiver, const std::string& FileName, QSize Target, TFit Fit, TDone Done,
             bool Urgent) {
    return Hold(Receiver, FileDecoder(FileName), Target, Fit, std::move(Done), Urgent);
}

TTicket Load(QObject* Receiver, TDecode Decode, QSize Target, TFit Fit, TDone Done, bool Urgent) {
    return Loader().Load({0, Receiver, std::move(Decode), Target, Fit, std::move(Done), Urgent},
                         false);
}

TTicket Hold(QObject* Receiver, TDecode Decode, QSize Target, TFit Fit, TDone Done, bool Urgent) {
    return Loader().Load({0, Receiver, std::move(Decode), Target, Fit, std::move(Done), Urgent},
                         true);
}

void Release(TTicket Ticket) {
    if (Ticket != 0)
        Loader().Release(Ticket);
}

void Cancel(TTicket Ticket) {
    if (Ticket != 0)
        Loader().Cancel(Ticket);
}

int Outstanding() {
    return Loader().Outstanding();
}

} // namespace PictureLoader
