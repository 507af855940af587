// tunla-bench-bare-player: a bare libmpv player with the program's own player options and
// nothing else (no user interface, no observed properties), the reference for what playing an
// album costs. It says "ready" on its standard error once started, plays the files as one
// playlist at SIGUSR1, says "ended" once the last has played out, and then idles until killed.
//
//   tunla-bench-bare-player AO FILE...
#include "platform/PlayerOptions.h"

#include <clocale>
#include <csignal>
#include <cstdio>
#include <mpv/client.h>
#include <string>
#include <unistd.h>

namespace {

int Fail(mpv_handle* Mpv, const std::string& Message) {
    std::fprintf(stderr, "tunla-bench-bare-player: %s\n", Message.c_str());
    mpv_terminate_destroy(Mpv);
    return 1;
}

} // namespace

int main(int Argc, char** Argv) {
    if (Argc < 3) {
        std::fprintf(stderr, "usage: tunla-bench-bare-player AO FILE...\n");
        return 2;
    }
    sigset_t Start;
    sigemptyset(&Start);
    sigaddset(&Start, SIGUSR1);
    sigprocmask(SIG_BLOCK, &Start, nullptr);
    std::setlocale(LC_NUMERIC, "C");
    mpv_handle* Mpv = mpv_create();
    if (!Mpv)
        return 1;
    for (const auto& [Name, Value] : PlayerSafetyOptions)
        mpv_set_option_string(Mpv, Name, Value);
    mpv_set_option_string(Mpv, "ao", Argv[1]);
    if (const int Error = mpv_initialize(Mpv); Error < 0)
        return Fail(Mpv, std::string("mpv_initialize: ") + mpv_error_string(Error));
    std::fprintf(stderr, "ready\n");
    int Signal = 0;
    sigwait(&Start, &Signal);
    // The first file is loaded anew as the program loads it, after its lead-in.
    const std::string LeadIn = std::string(PlayerLeadIn[0]) + "=" + PlayerLeadIn[1];
    for (int I = 2; I < Argc; ++I) {
        const char* Args[] = {"loadfile", Argv[I], I == 2 ? "replace" : "append",
                              I == 2 ? LeadIn.c_str() : nullptr, nullptr};
        if (const int Error = mpv_command(Mpv, Args); Error < 0)
            return Fail(Mpv, std::string("loadfile: ") + mpv_error_string(Error));
    }
    int Ended = 0;
    const int Count = Argc - 2;
    for (;;) {
        const mpv_event* Event = mpv_wait_event(Mpv, -1);
        if (Event->event_id == MPV_EVENT_END_FILE) {
            const auto* End = static_cast<const mpv_event_end_file*>(Event->data);
            if (End->reason == MPV_END_FILE_REASON_ERROR)
                return Fail(Mpv, std::string("playback: ") + mpv_error_string(End->error));
            ++Ended;
        }
        if (Event->event_id == MPV_EVENT_IDLE && Ended >= Count)
            break;
    }
    std::fprintf(stderr, "ended\n");
    for (;;)
        ::pause();
}
