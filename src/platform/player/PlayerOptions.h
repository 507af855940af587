#pragma once

// The player's options for libmpv, in a header of their own so that the benchmarks' bare
// player is set up the same way.

// Audio only, no window, no scripts, no key bindings, no terminal, nothing remembered between
// runs. Applied before and again after Tunla's own mpv.conf, so that file chooses the audio
// output but can never turn any of this back on. Options that this mpv lacks are skipped.
inline constexpr const char* PlayerSafetyOptions[][2] = {
    {"config", "no"},
    {"vid", "no"},
    {"video", "no"},
    {"vo", "null"},
    {"audio-display", "no"},
    {"cover-art-auto", "no"},
    {"force-window", "no"},
    {"load-scripts", "no"},
    {"scripts", ""},
    {"osc", "no"},
    {"ytdl", "no"},
    {"load-stats-overlay", "no"},
    {"load-osd-console", "no"},
    {"load-auto-profiles", "no"},
    {"load-unsafe-playlists", "no"},
    // A song file is played as a song, never followed to what it names: a ".mp3" holding a
    // playlist of web addresses would otherwise make the player fetch them.
    {"access-references", "no"},
    {"input-default-bindings", "no"},
    {"input-builtin-bindings", "no"},
    {"input-vo-keyboard", "no"},
    {"input-terminal", "no"},
    {"input-ipc-server", ""},
    {"terminal", "no"},
    {"msg-level", "all=no"},
    {"idle", "yes"},
    {"audio-fallback-to-null", "yes"},
    {"save-position-on-quit", "no"},
    {"resume-playback", "no"},
    // A song must end, or the album stops.
    {"keep-open", "no"},
    {"loop-file", "no"},
    {"loop-playlist", "no"},
    {"pause", "no"},
    // The next song waits in the playlist unopened: mpv 0.35 holds a prefetched file open until
    // it opens another, whether or not it still waits. Opening a local file as the one playing
    // ends is quick enough for gapless-audio to carry the sound on from one into the next; a
    // stream that follows is read ahead (the player turns this on for it).
    {"prefetch-playlist", "no"},
    // A music server's stream: its certificate checked against the system's store, and a
    // server that has gone silent ends the song rather than holding the album for a minute.
    {"tls-verify", "yes"},
    {"network-timeout", "20"},
};

// A song loaded from its start while none sounds, rather than one following the song before it,
// begins after this much silence: a sound server that has mixed ahead when a stream starts or
// restarts mixes its first block again, and what it passed on meanwhile (to a recording of its
// output, to a network sink) lacks the song's first milliseconds, a click. mpv sets the filters
// back as the file ends, so the songs that follow it run on unbroken. The silence is the song's
// own first 20 ms turned down to nothing, played before the song: made from the song, it comes
// only with the song's first sound, so a file that holds no audio still yields none and mpv
// tells it as one that cannot be played (a delay filter would give its silence even then). The
// samples keep their format, so the song that follows needs no new output. A seek starts the
// filters anew, which would put the silence (and its time) before the seek's target, so it is
// taken out before a seek in that file. One thread: the filter graph would otherwise start one
// for each core at every file.
inline constexpr const char* PlayerLeadInLabel = "@lead-in";
inline constexpr const char* PlayerLeadIn[2] = {
    "af-append", "@lead-in:lavfi=[asplit[song][copy];[copy]atrim=duration=0.02,"
                 "afade=type=in:start_time=1000000000[silence];[silence][song]concat=v=0:a=1]"
                 ":o=[threads=1]"};

// The video player's, as the music player's but with a picture: drawn by the program through
// libmpv's render API (no window of mpv's own), without mpv's own screen messages (the program
// shows its own over the picture), and nothing that the music player turns off turned on again.
inline constexpr const char* VideoSafetyOptions[][2] = {
    {"config", "no"},
    {"vo", "libmpv"},
    {"force-window", "no"},
    {"osd-level", "0"},
    {"osd-bar", "no"},
    {"load-scripts", "no"},
    {"scripts", ""},
    {"osc", "no"},
    {"ytdl", "no"},
    {"load-stats-overlay", "no"},
    {"load-osd-console", "no"},
    {"load-auto-profiles", "no"},
    {"load-unsafe-playlists", "no"},
    {"access-references", "no"},
    {"input-default-bindings", "no"},
    {"input-builtin-bindings", "no"},
    {"input-vo-keyboard", "no"},
    {"input-terminal", "no"},
    {"input-ipc-server", ""},
    {"terminal", "no"},
    {"msg-level", "all=no"},
    {"idle", "yes"},
    {"audio-fallback-to-null", "yes"},
    {"save-position-on-quit", "no"},
    {"resume-playback", "no"},
    // A video ends, and its end is told, so that the screen goes back to the list.
    {"keep-open", "no"},
    {"loop-file", "no"},
    {"loop-playlist", "no"},
    {"pause", "no"},
};
