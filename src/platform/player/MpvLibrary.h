#pragma once

#include <cstdint>
#include <mpv/client.h>
#include <mpv/render.h>
#include <span>
#include <string>

// libmpv as the players load it: at run time, once, when the first of them starts, so that the
// program's start does not pay for the hundred libraries it pulls in.

/// libmpv's functions, the render API's among them.
struct TMpvApi {
    decltype(&mpv_create) Create;
    decltype(&mpv_initialize) Initialize;
    decltype(&mpv_terminate_destroy) TerminateDestroy;
    decltype(&mpv_set_option_string) SetOptionString;
    decltype(&mpv_set_wakeup_callback) SetWakeupCallback;
    decltype(&mpv_command_async) CommandAsync;
    decltype(&mpv_command_node_async) CommandNodeAsync;
    decltype(&mpv_observe_property) ObserveProperty;
    decltype(&mpv_wait_event) WaitEvent;
    decltype(&mpv_get_property_string) GetPropertyString;
    decltype(&mpv_free) Free;
    decltype(&mpv_error_string) ErrorString;
    decltype(&mpv_render_context_create) RenderCreate;
    decltype(&mpv_render_context_set_update_callback) RenderSetUpdateCallback;
    decltype(&mpv_render_context_update) RenderUpdate;
    decltype(&mpv_render_context_render) Render;
    decltype(&mpv_render_context_report_swap) RenderReportSwap;
    decltype(&mpv_render_context_free) RenderFree;
};

/// Loads libmpv the first time. Throws EPlayerError when it cannot be loaded.
const TMpvApi& Mpv();

/// One option for libmpv: its name and value.
using TMpvSetting = const char* const[2];

/// An mpv instance made, set up and started: Safety, then the options Tunla's mpv.conf (Config,
/// empty for none) may set as MpvConfig allows them, then Safety again, so that the file can
/// never undo them. Throws EPlayerError. Runs on any thread: it touches nothing of the program's
/// but the file named by Config.
mpv_handle* StartMpv(std::span<TMpvSetting> Safety, const std::string& Config);

/// An event of mpv's, copied out of mpv's own memory: a handler that runs a nested loop (an
/// error box) drains the events again, which frees the one it is handling.
struct TMpvEvent {
    mpv_event_id Id = MPV_EVENT_NONE;
    std::uint64_t Reply = 0; // the request's number, for a reply or a property
    int Error = 0;
    std::int64_t Entry = -1; // the playlist entry a loadfile's reply, a start or an end names
    int Reason = -1;         // an end's
    double Number = 0;       // a property's value, for a number or a flag
    bool HasValue = false;
};

/// The next event waiting, without waiting; Id MPV_EVENT_NONE when none does.
TMpvEvent TakeMpvEvent(mpv_handle* Handle);

/// Ends an mpv instance. mpv joins its own threads as it ends, and one of them may be held in the
/// kernel reading a file from a file server that no longer answers: after a moment the program
/// goes on without it, and tells the application that a thread was left behind.
void EndMpv(mpv_handle* Handle);
