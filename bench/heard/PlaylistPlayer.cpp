// tunla-bench-playlist: plays files as one libmpv playlist through a PulseAudio server and
// returns when the last has played out; the reference for the heard gap between songs.
//
//   tunla-bench-playlist PULSE_SERVER FILE...
#include <clocale>
#include <cstdio>
#include <mpv/client.h>
#include <string>

namespace {

int Fail(mpv_handle* Mpv, const std::string& Message) {
    std::fprintf(stderr, "tunla-bench-playlist: %s\n", Message.c_str());
    mpv_terminate_destroy(Mpv);
    return 1;
}

} // namespace

int main(int Argc, char** Argv) {
    if (Argc < 3) {
        std::fprintf(stderr, "usage: tunla-bench-playlist PULSE_SERVER FILE...\n");
        return 2;
    }
    std::setlocale(LC_NUMERIC, "C");
    mpv_handle* Mpv = mpv_create();
    if (!Mpv)
        return 1;
    // As the program's own player is set up, with gapless left at mpv's default ("weak") and
    // the next file read ahead, as a listener's mpv would play an album.
    const char* Options[][2] = {
        {"config", "no"},
        {"ao", "pulse"},
        {"pulse-host", Argv[1]},
        {"audio-fallback-to-null", "no"},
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
        {"prefetch-playlist", "yes"},
    };
    for (const auto& [Name, Value] : Options)
        if (mpv_set_option_string(Mpv, Name, Value) < 0)
            return Fail(Mpv, std::string("option ") + Name);
    if (const int Error = mpv_initialize(Mpv); Error < 0)
        return Fail(Mpv, std::string("mpv_initialize: ") + mpv_error_string(Error));
    for (int I = 2; I < Argc; ++I) {
        const char* Args[] = {"loadfile", Argv[I], I == 2 ? "replace" : "append", nullptr};
        if (const int Error = mpv_command(Mpv, Args); Error < 0)
            return Fail(Mpv, std::string("loadfile: ") + mpv_error_string(Error));
    }
    // Every file ends once; the player goes idle when the last has played out.
    int Ended = 0;
    const int Count = Argc - 2;
    for (;;) {
        const mpv_event* Event = mpv_wait_event(Mpv, 60);
        if (Event->event_id == MPV_EVENT_NONE)
            return Fail(Mpv, "timed out");
        if (Event->event_id == MPV_EVENT_END_FILE) {
            const auto* End = static_cast<const mpv_event_end_file*>(Event->data);
            if (End->reason == MPV_END_FILE_REASON_ERROR)
                return Fail(Mpv, std::string("playback: ") + mpv_error_string(End->error));
            ++Ended;
        }
        if (Event->event_id == MPV_EVENT_IDLE && Ended >= Count)
            break;
    }
    mpv_terminate_destroy(Mpv);
    return 0;
}
