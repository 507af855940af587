#pragma once

// What the bare player and the floor player share: libmpv started with the program's own
// player options, and the album loaded as the program loads it.
#include "platform/player/PlayerOptions.h"

#include <clocale>
#include <csignal>
#include <cstring>
#include <mpv/client.h>
#include <pthread.h>
#include <string>
#include <vector>

/// SIGUSR1, the signal to start playing, blocked on the calling thread for sigwait. Called
/// before any other thread starts, so that none of them takes it.
inline sigset_t BlockStartSignal() {
    sigset_t Start;
    sigemptyset(&Start);
    sigaddset(&Start, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &Start, nullptr);
    return Start;
}

/// libmpv with the program's player options and audio output Ao, initialized; null, with the
/// reason in Error, when it cannot start.
inline mpv_handle* StartBareMpv(const char* Ao, std::string& Error) {
    // libmpv refuses to start under a locale whose numbers differ from "C"'s.
    std::setlocale(LC_NUMERIC, "C");
    mpv_handle* Mpv = mpv_create();
    if (!Mpv) {
        Error = "mpv_create failed";
        return nullptr;
    }
    for (const auto& [Name, Value] : PlayerSafetyOptions)
        mpv_set_option_string(Mpv, Name, Value);
    mpv_set_option_string(Mpv, "ao", Ao);
    if (const int Code = mpv_initialize(Mpv); Code < 0) {
        Error = std::string("mpv_initialize: ") + mpv_error_string(Code);
        mpv_terminate_destroy(Mpv);
        return nullptr;
    }
    return Mpv;
}

/// The files as one playlist; the first is loaded anew as the program loads it, after its
/// lead-in. Empty, or what refused a file.
inline std::string LoadAlbum(mpv_handle* Mpv, const std::vector<std::string>& Files) {
    // Quoted by its length: the filter graph holds commas, which would split the options.
    const std::string LeadIn = std::string(PlayerLeadIn[0]) + "=%" +
                               std::to_string(std::strlen(PlayerLeadIn[1])) + "%" + PlayerLeadIn[1];
    for (std::size_t I = 0; I < Files.size(); ++I) {
        const char* Args[] = {"loadfile", Files[I].c_str(), I == 0 ? "replace" : "append",
                              I == 0 ? LeadIn.c_str() : nullptr, nullptr};
        if (const int Code = mpv_command(Mpv, Args); Code < 0)
            return std::string("loadfile: ") + mpv_error_string(Code);
    }
    return {};
}
