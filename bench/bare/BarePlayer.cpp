// tunla-bench-bare-player: a bare libmpv player with the program's own player options and
// nothing else (no user interface, no observed properties), the reference for what playing an
// album costs. It says "ready" on its standard error once started, plays the files as one
// playlist at SIGUSR1, says "ended" once the last has played out, and then idles until killed.
//
//   tunla-bench-bare-player AO FILE...
#include "BareStart.h"

#include <cstdio>
#include <mpv/client.h>
#include <string>
#include <unistd.h>
#include <vector>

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
    const sigset_t Start = BlockStartSignal();
    std::string Error;
    mpv_handle* Mpv = StartBareMpv(Argv[1], Error);
    if (!Mpv) {
        std::fprintf(stderr, "tunla-bench-bare-player: %s\n", Error.c_str());
        return 1;
    }
    std::fprintf(stderr, "ready\n");
    int Signal = 0;
    sigwait(&Start, &Signal);
    if (const std::string Refused = LoadAlbum(Mpv, {Argv + 2, Argv + Argc}); !Refused.empty())
        return Fail(Mpv, Refused);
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
