/*
 * Loads libmpv at run time and carries one player instance from start to end. Calls into the
 * library go through the function table that Mpv() fills on first use, so a missing library first
 * shows there as an EPlayerError. StartMpv hands its caller a raw handle, TakeMpvEvent polls that
 * handle for events, and EndMpv destroys it on a separate thread with a bounded wait. After EndMpv
 * the handle must not be used again, even when the wait ran out.
 */
#include "platform/player/MpvLibrary.h"

#include "platform/base/Exceptions.h"
#include "platform/player/MpvConfig.h"

#include "platform/toolkit/Application.h"

#include <chrono>
#include <cstring>
#include <dlfcn.h>
#include <future>
#include <memory>
#include <thread>
#include <type_traits>

const TMpvApi& Mpv() {
    // The static is initialised once even when several threads arrive together. If the lambda
    // throws, it stays uninitialised and the next call tries the load again.
    static const TMpvApi Api = [] {
        // The upper 16 bits hold the major version of the headers compiled against: 0x20001 >> 16
        // is 2, which gives "libmpv.so.2".
        const std::string Name = "libmpv.so." + std::to_string(MPV_CLIENT_API_VERSION >> 16);
        // RTLD_NOW resolves the library's functions here, so an unresolvable one fails this call
        // rather than a later one in mid-play.
        void* Library = dlopen(Name.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!Library)
            throw EPlayerError(std::string("The media player cannot be started: ") + dlerror());
        TMpvApi Loaded;
        const auto Load = [Library](auto& Function, const char* Symbol) {
            // The cast takes its type from the field and nothing checks it against the symbol, so
            // each field must be paired with the name it was declared from.
            Function = reinterpret_cast<std::remove_reference_t<decltype(Function)>>(
                dlsym(Library, Symbol));
            if (!Function)
                throw EPlayerError(std::string("The media player lacks ") + Symbol);
        };
        Load(Loaded.Create, "mpv_create");
        Load(Loaded.Initialize, "mpv_initialize");
        Load(Loaded.TerminateDestroy, "mpv_terminate_destroy");
        Load(Loaded.SetOptionString, "mpv_set_option_string");
        Load(Loaded.SetWakeupCallback, "mpv_set_wakeup_callback");
        Load(Loaded.CommandAsync, "mpv_command_async");
        Load(Loaded.CommandNodeAsync, "mpv_command_node_async");
        Load(Loaded.ObserveProperty, "mpv_observe_property");
        Load(Loaded.WaitEvent, "mpv_wait_event");
        Load(Loaded.GetPropertyString, "mpv_get_property_string");
        Load(Loaded.Free, "mpv_free");
        Load(Loaded.ErrorString, "mpv_error_string");
        Load(Loaded.RenderCreate, "mpv_render_context_create");
        Load(Loaded.RenderSetUpdateCallback, "mpv_render_context_set_update_callback");
        Load(Loaded.RenderUpdate, "mpv_render_context_update");
        Load(Loaded.Render, "mpv_render_context_render");
        Load(Loaded.RenderReportSwap, "mpv_render_context_report_swap");
        Load(Loaded.RenderFree, "mpv_render_context_free");
        return Loaded;
    }();
    return Api;
}

namespace {

// How long a player may take to end before the program goes on without it.
constexpr auto EndBound = std::chrono::milliseconds(500);

// Lets a unique_ptr own the handle during setup, so a throw before release() still destroys the
// instance.
struct TMpvDestroy {
    void operator()(mpv_handle* Handle) const { Mpv().TerminateDestroy(Handle); }
};

void Apply(mpv_handle* Handle, std::span<TMpvSetting> Settings) {
    // Options that this mpv lacks are skipped.
    for (const auto& [Name, Value] : Settings)
        Mpv().SetOptionString(Handle, Name, Value);
}

} // namespace

mpv_handle* StartMpv(std::span<TMpvSetting> Safety, const std::string& Config) {
    const TMpvApi& Api = Mpv();
    std::unique_ptr<mpv_handle, TMpvDestroy> Handle(Api.Create());
    if (!Handle)
        throw EPlayerError("The media player cannot be started");
    Apply(Handle.get(), Safety);
    // Only the options the allow-list lets a user set; a line refused is skipped with a warning.
    if (!Config.empty())
        LoadMpvConfig(Config, [&](const std::string& Name, const std::string& Value) {
            // mpv reports errors as negative numbers; the empty string tells LoadMpvConfig that
            // the option was taken.
            const int Error = Api.SetOptionString(Handle.get(), Name.c_str(), Value.c_str());
            return Error < 0 ? std::string(Api.ErrorString(Error)) : std::string();
        });
    Apply(Handle.get(), Safety);
    if (const int Error = Api.Initialize(Handle.get()); Error < 0)
        throw EPlayerError(Api.ErrorString(Error));
    // From here the caller owns the instance and ends it with EndMpv.
    return Handle.release();
}

namespace {

/// The playlist entry a loadfile's reply names; -1 when it names none.
std::int64_t ReplyEntry(const mpv_event_command& Reply) {
    if (Reply.result.format != MPV_FORMAT_NODE_MAP)
        return -1;
    const mpv_node_list* Map = Reply.result.u.list;
    for (int I = 0; I < Map->num; ++I)
        if (std::strcmp(Map->keys[I], "playlist_entry_id") == 0 &&
            Map->values[I].format == MPV_FORMAT_INT64)
            return Map->values[I].u.int64;
    return -1;
}

} // namespace

TMpvEvent TakeMpvEvent(mpv_handle* Handle) {
    // A timeout of 0 makes this a poll. The event returned is never null, but it is valid only
    // until the next wait on the same handle.
    const mpv_event* Event = Mpv().WaitEvent(Handle, 0);
    TMpvEvent Copy;
    Copy.Id = Event->event_id;
    Copy.Reply = Event->reply_userdata;
    Copy.Error = Event->error;
    if (Copy.Id == MPV_EVENT_COMMAND_REPLY) {
        // A failed command has no result to look through, so its entry stays -1.
        Copy.Entry =
            Event->error < 0 ? -1 : ReplyEntry(*static_cast<const mpv_event_command*>(Event->data));
    } else if (Copy.Id == MPV_EVENT_START_FILE) {
        Copy.Entry = static_cast<const mpv_event_start_file*>(Event->data)->playlist_entry_id;
    } else if (Copy.Id == MPV_EVENT_END_FILE) {
        const auto* End = static_cast<const mpv_event_end_file*>(Event->data);
        Copy.Entry = End->playlist_entry_id;
        Copy.Reason = End->reason;
    } else if (Copy.Id == MPV_EVENT_PROPERTY_CHANGE) {
        const auto* Property = static_cast<const mpv_event_property*>(Event->data);
        const void* Data = Property->data;
        // mpv sends no data when a property is unavailable. A format other than the three below
        // also ends with HasValue false.
        Copy.HasValue = Data != nullptr;
        if (Copy.HasValue && Property->format == MPV_FORMAT_INT64)
            Copy.Number = static_cast<double>(*static_cast<const std::int64_t*>(Data));
        else if (Copy.HasValue && Property->format == MPV_FORMAT_DOUBLE)
            Copy.Number = *static_cast<const double*>(Data);
        else if (Copy.HasValue && Property->format == MPV_FORMAT_FLAG)
            Copy.Number = *static_cast<const int*>(Data);
        else
            Copy.HasValue = false;
    }
    return Copy;
}

void EndMpv(mpv_handle* Handle) {
    // Shared with the thread, which may still set the promise after this function has timed out
    // and returned.
    auto Ended = std::make_shared<std::promise<void>>();
    std::future<void> Done = Ended->get_future();
    std::thread([Handle, Ended, Destroy = Mpv().TerminateDestroy] {
        Destroy(Handle);
        Ended->set_value();
    }).detach();
    // An end that takes 200 ms returns after 200 ms; one still running at 500 ms is left to its
    // detached thread.
    if (Done.wait_for(EndBound) != std::future_status::ready && Application)
        Application->LeaveStuckThreads();
}
