/*
 * Drives a libmpv core with synchronous commands and times its events on the NowMs clock. The
 * constructor configures and starts the core, the destructor ends it. LoadFile and Stop go through
 * Command, which turns mpv errors into exceptions; WaitForEvent pulls events from the same
 * handle's queue.
 */
#include "BareMpv.h"

#include "BenchSupport.h"

#include <clocale>
#include <mpv/client.h>
#include <stdexcept>

TBareMpv::TBareMpv() {
    // mpv_create returns null unless LC_NUMERIC is "C"; the setting holds for the whole process.
    std::setlocale(LC_NUMERIC, "C");
    FMpv = mpv_create();
    if (!FMpv)
        throw std::runtime_error("mpv_create failed");
    constexpr const char* Options[][2] = {
        {"config", "no"},
        {"ao", "null"},
        {"vid", "no"},
        {"audio-display", "no"},
        {"cover-art-auto", "no"},
        {"load-scripts", "no"},
        {"ytdl", "no"},
        {"terminal", "no"},
        {"msg-level", "all=no"},
        {"idle", "yes"},
        {"keep-open", "no"},
        {"input-default-bindings", "no"},
        {"audio-fallback-to-null", "yes"},
    };
    for (const auto& [Name, Value] : Options)
        mpv_set_option_string(FMpv, Name, Value);
    // A destructor does not run when its constructor throws, so the handle is released here.
    if (const int Error = mpv_initialize(FMpv); Error < 0) {
        mpv_terminate_destroy(FMpv);
        throw std::runtime_error(std::string("mpv_initialize: ") + mpv_error_string(Error));
    }
}

TBareMpv::~TBareMpv() {
    mpv_terminate_destroy(FMpv);
}

void TBareMpv::Command(const char* const* Args) {
    if (const int Error = mpv_command(FMpv, const_cast<const char**>(Args)); Error < 0)
        throw std::runtime_error(std::string("mpv command: ") + mpv_error_string(Error));
}

void TBareMpv::LoadFile(const std::string& Path, const char* Mode) {
    const char* Args[] = {"loadfile", Path.c_str(), Mode, nullptr};
    Command(Args);
}

void TBareMpv::Stop() {
    const char* Args[] = {"stop", nullptr};
    Command(Args);
}

void TBareMpv::Sync() {
    mpv_free(mpv_get_property_string(FMpv, "idle-active"));
}

double TBareMpv::WaitForEvent(int EventId, int TimeoutMs, int EndReason) {
    const double End = NowMs() + TimeoutMs;
    for (;;) {
        const double Left = End - NowMs();
        // A negative timeout would make mpv_wait_event block indefinitely. With 2000 ms asked and
        // 500 gone, Left is 1500 and the wait 1.5 s.
        if (Left <= 0)
            return -1;
        const mpv_event* Event = mpv_wait_event(FMpv, Left / 1000.0);
        const double At = NowMs();
        // A wait that times out yields MPV_EVENT_NONE, skipped here too. Skipped events are gone
        // from the queue for later calls.
        if (Event->event_id != EventId)
            continue;
        if (EventId == MPV_EVENT_END_FILE && EndReason >= 0 &&
            static_cast<const mpv_event_end_file*>(Event->data)->reason != EndReason)
            continue;
        return At;
    }
}
