#include "HeardWatch.h"

#include "BenchSupport.h"

#include <chrono>
#include <mpv/client.h>
#include <stdexcept>

THeardWatch::THeardWatch(mpv_handle* Core) {
    FClient = Core ? mpv_create_client(Core, "heard-watch") : nullptr;
    if (!FClient)
        throw std::runtime_error("mpv refused a second client");
}

THeardWatch::~THeardWatch() {
    (void)Heard();
    // Only this client: the core belongs to its owner.
    mpv_destroy(FClient);
}

void THeardWatch::Watch(const std::string& Path, int TimeoutMs, bool Prefix) {
    (void)Heard();
    FDone = false;
    FHeard = -1;
    FThread = std::thread([this, Path, TimeoutMs, Prefix] {
        const double End = NowMs() + TimeoutMs;
        bool Started = false;
        while (NowMs() < End) {
            // The path first: once it names the file, the file before it has been let go, and
            // the position read next is this file's.
            if (!Started) {
                char* Now = mpv_get_property_string(FClient, "path");
                Started = Now && (Prefix ? std::string(Now).starts_with(Path) : Path == Now);
                mpv_free(Now);
            }
            double Pts = 0;
            if (Started && mpv_get_property(FClient, "audio-pts", MPV_FORMAT_DOUBLE, &Pts) >= 0 &&
                Pts > 0) {
                FHeard = NowMs();
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        FDone = true;
    });
}

double THeardWatch::Heard() {
    if (FThread.joinable())
        FThread.join();
    return FHeard;
}
