// tunla-bench-bare-video: libmpv's own window playing one video, the reference for what a video
// costs the program: the program's video options but for the picture's output, which is mpv's
// own OpenGL window filling the display (software OpenGL allowed, as the program's is), and the
// same audio output. It says "ready" on its standard error once started, plays the file at
// SIGUSR1, says "ended" at its end, then idles until killed.
//
//   tunla-bench-bare-video AO FILE
#include "BareStart.h"

#include <cstdio>
#include <cstring>
#include <mpv/client.h>
#include <unistd.h>

int main(int Argc, char** Argv) {
    if (Argc != 3) {
        std::fprintf(stderr, "usage: tunla-bench-bare-video AO FILE\n");
        return 2;
    }
    const sigset_t Start = BlockStartSignal();
    std::setlocale(LC_NUMERIC, "C");
    mpv_handle* Mpv = mpv_create();
    for (const auto& [Name, Value] : VideoSafetyOptions)
        if (std::strcmp(Name, "vo") != 0)
            mpv_set_option_string(Mpv, Name, Value);
    mpv_set_option_string(Mpv, "vo", "gpu");
    mpv_set_option_string(Mpv, "gpu-sw", "yes");
    mpv_set_option_string(Mpv, "fullscreen", "yes");
    mpv_set_option_string(Mpv, "force-window", "yes");
    mpv_set_option_string(Mpv, "ao", Argv[1]);
    if (const int Code = mpv_initialize(Mpv); Code < 0) {
        std::fprintf(stderr, "tunla-bench-bare-video: %s\n", mpv_error_string(Code));
        return 1;
    }
    std::fprintf(stderr, "ready\n");
    int Signal = 0;
    sigwait(&Start, &Signal);
    const char* Args[] = {"loadfile", Argv[2], nullptr};
    if (const int Code = mpv_command(Mpv, Args); Code < 0) {
        std::fprintf(stderr, "tunla-bench-bare-video: loadfile: %s\n", mpv_error_string(Code));
        return 1;
    }
    for (;;) {
        const mpv_event* Event = mpv_wait_event(Mpv, -1);
        if (Event->event_id == MPV_EVENT_END_FILE)
            break;
    }
    std::fprintf(stderr, "ended\n");
    for (;;)
        ::pause();
}
