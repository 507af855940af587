#include "platform/player/MpvConfig.h"

#include "platform/system/ConfigFile.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <iostream>
#include <string_view>

namespace {

using namespace std::string_view_literals;

bool IsBlank(char C) {
    return C == ' ' || C == '\t' || C == '\v' || C == '\f' || C == '\r';
}

std::string_view TrimLeft(std::string_view Text) {
    while (!Text.empty() && IsBlank(Text.front()))
        Text.remove_prefix(1);
    return Text;
}

std::string_view Trim(std::string_view Text) {
    Text = TrimLeft(Text);
    while (!Text.empty() && IsBlank(Text.back()))
        Text.remove_suffix(1);
    return Text;
}

// As mpv reads a line: nothing left, or only a comment.
bool IsEmptyRest(std::string_view Text) {
    Text = TrimLeft(Text);
    return Text.empty() || Text.front() == '#';
}

bool IsIn(std::string_view Text, std::string_view Chars) {
    return std::all_of(Text.begin(), Text.end(), [&](char C) {
        return std::isalnum(static_cast<unsigned char>(C)) ||
               Chars.find(C) != std::string_view::npos;
    });
}

template <std::size_t N>
bool OneOf(std::string_view Text, const std::array<std::string_view, N>& Names) {
    return std::find(Names.begin(), Names.end(), Text) != Names.end();
}

// Outputs that play to a sound server or card. Not pcm (it writes a file), not oss (its device
// is any path), not lavc (encoding).
constexpr std::array AudioOutputs = {"alsa"sv, "pulse"sv, "pipewire"sv,
                                     "jack"sv, "sdl"sv,   "null"sv};

// Filters that only change the sound: none of them opens a file or an address, whatever its
// options say. lavfi itself (a whole graph, where amovie could fetch) is not among them.
constexpr std::array AudioFilters = {
    "volume"sv,      "equalizer"sv, "superequalizer"sv, "bass"sv,        "treble"sv,
    "lowshelf"sv,    "highshelf"sv, "loudnorm"sv,       "dynaudnorm"sv,  "acompressor"sv,
    "alimiter"sv,    "compand"sv,   "highpass"sv,       "lowpass"sv,     "bandpass"sv,
    "pan"sv,         "aresample"sv, "aformat"sv,        "extrastereo"sv, "crossfeed"sv,
    "stereotools"sv, "format"sv,    "scaletempo"sv,     "scaletempo2"sv, "rubberband"sv};

// ALSA devices that write to a file (alsa.conf defines both on its file plugin).
constexpr std::array AlsaFileDevices = {"file"sv, "tee"sv};

bool AnyValue(std::string_view) {
    return true;
}

bool AudioOutputList(std::string_view Value) {
    // "pulse,alsa," tries each; a trailing comma lets mpv try the rest.
    while (true) {
        const std::size_t Comma = Value.find(',');
        const std::string_view Name = Value.substr(0, Comma);
        if (!Name.empty() && !OneOf(Name, AudioOutputs))
            return false;
        if (Comma == std::string_view::npos)
            return true;
        Value.remove_prefix(Comma + 1);
    }
}

// An ALSA device name such as "hdmi:CARD=PCH,DEV=0": no quotes, braces or paths, which is all
// it takes to define a device of one's own, and not one of the devices that write files.
bool AlsaDevice(std::string_view Value) {
    if (Value.empty() || !IsIn(Value, "_.:=,@+-"))
        return false;
    return !OneOf(Value.substr(0, Value.find(':')), AlsaFileDevices);
}

bool AudioDevice(std::string_view Value) {
    if (Value == "auto")
        return true;
    const std::size_t Slash = Value.find('/');
    if (Slash == std::string_view::npos)
        return false;
    const std::string_view Output = Value.substr(0, Slash);
    const std::string_view Device = Value.substr(Slash + 1);
    if (!OneOf(Output, AudioOutputs))
        return false;
    if (Output == "alsa")
        return AlsaDevice(Device);
    return !Device.empty() && IsIn(Device, "_.:=,@+-");
}

// One option value of a filter: plain, or in [...] as mpv quotes it, with nothing that mpv
// could read as the end of the filter or the start of another.
bool FilterValue(std::string_view Value) {
    if (Value.size() >= 2 && Value.front() == '[' && Value.back() == ']') {
        const std::string_view Inner = Value.substr(1, Value.size() - 2);
        return IsIn(Inner, "_.+-*/|=:<>() ");
    }
    return IsIn(Value, "_.+-*/|");
}

// Splits at Separator outside [...]; false when the brackets do not pair up or nest.
bool SplitOutsideBrackets(std::string_view Text, char Separator,
                          std::vector<std::string_view>& Parts) {
    bool Inside = false;
    std::size_t Start = 0;
    for (std::size_t I = 0; I < Text.size(); ++I) {
        const char C = Text[I];
        if (C == '[') {
            if (Inside)
                return false;
            Inside = true;
        } else if (C == ']') {
            if (!Inside)
                return false;
            Inside = false;
        } else if (C == Separator && !Inside) {
            Parts.push_back(Text.substr(Start, I - Start));
            Start = I + 1;
        }
    }
    Parts.push_back(Text.substr(Start));
    return !Inside;
}

// "@label:name=key=value:value,name2": every filter one of AudioFilters.
bool AudioFilterList(std::string_view Value) {
    if (Value.empty())
        return true;
    std::vector<std::string_view> Filters;
    if (!SplitOutsideBrackets(Value, ',', Filters))
        return false;
    for (std::string_view Filter : Filters) {
        if (Filter.starts_with('@')) {
            const std::size_t Colon = Filter.find(':');
            if (Colon == std::string_view::npos || Colon == 1 ||
                !IsIn(Filter.substr(1, Colon - 1), "_"))
                return false;
            Filter.remove_prefix(Colon + 1);
        }
        const std::size_t Equals = Filter.find('=');
        std::string_view Name = Filter.substr(0, Equals);
        if (Name.starts_with("lavfi-"))
            Name.remove_prefix(6);
        if (!OneOf(Name, AudioFilters))
            return false;
        if (Equals == std::string_view::npos)
            continue;
        std::vector<std::string_view> Params;
        if (!SplitOutsideBrackets(Filter.substr(Equals + 1), ':', Params))
            return false;
        for (const std::string_view Param : Params) {
            // The key ends at the first "=" that is not inside a bracketed value.
            std::size_t Key = Param.find('=');
            if (Key > Param.find('['))
                Key = std::string_view::npos;
            if (Key != std::string_view::npos && (Key == 0 || !IsIn(Param.substr(0, Key), "_")))
                return false;
            if (!FilterValue(Key == std::string_view::npos ? Param : Param.substr(Key + 1)))
                return false;
        }
    }
    return true;
}

struct TAllowed {
    std::string_view Name;
    bool (*Check)(std::string_view Value);
};

// What a user may set. mpv itself checks that each value is one it understands. (af-add and
// the like are actions of mpv's command line, which libmpv does not take.)
constexpr TAllowed Allowed[] = {
    {"ao", AudioOutputList},
    {"audio-device", AudioDevice},
    {"audio-exclusive", AnyValue},
    {"audio-channels", AnyValue},
    {"audio-samplerate", AnyValue},
    {"audio-format", AnyValue},
    {"audio-spdif", AnyValue},
    {"audio-buffer", AnyValue},
    {"audio-stream-silence", AnyValue},
    {"audio-pitch-correction", AnyValue},
    {"gapless-audio", AnyValue},
    {"volume", AnyValue},
    {"volume-max", AnyValue},
    {"mute", AnyValue},
    {"replaygain", AnyValue},
    {"replaygain-preamp", AnyValue},
    {"replaygain-clip", AnyValue},
    {"replaygain-fallback", AnyValue},
    {"af", AudioFilterList},
    // In memory only: cache-on-disk and cache-dir stay refused.
    {"cache", AnyValue},
    {"cache-secs", AnyValue},
    {"demuxer-max-bytes", AnyValue},
    {"demuxer-max-back-bytes", AnyValue},
    {"demuxer-readahead-secs", AnyValue},
    {"alsa-resample", AnyValue},
    {"alsa-mixer-device", AlsaDevice},
    {"alsa-mixer-name", AnyValue},
    {"alsa-mixer-index", AnyValue},
    {"alsa-non-interleaved", AnyValue},
    {"alsa-ignore-chmap", AnyValue},
    {"alsa-buffer-time", AnyValue},
    {"alsa-periods", AnyValue},
    // Not pulse-host: it names a server, which may be across the network.
    {"pulse-buffer", AnyValue},
    {"pulse-latency-hacks", AnyValue},
    {"pulse-allow-suspended", AnyValue},
    // Not pipewire-remote: it names the daemon to connect to.
    {"pipewire-buffer", AnyValue},
    // Not jack-autostart: it starts a server program.
    {"jack-port", AnyValue},
    {"jack-name", AnyValue},
    {"jack-connect", AnyValue},
    {"jack-std-channel-layout", AnyValue},
    {"sdl-buflen", AnyValue},
};

// Refused by name whatever the allow-list ever grows to hold: each reads other files or
// addresses, writes files, keeps a song from ending, starts programs or uses descriptors.
constexpr std::string_view Refused[] = {"include",
                                        "config",
                                        "config-dir",
                                        "profile",
                                        "use-filedir-conf",
                                        "load-scripts",
                                        "script",
                                        "scripts",
                                        "script-opts",
                                        "audio-file",
                                        "audio-files",
                                        "sub-file",
                                        "sub-files",
                                        "external-file",
                                        "external-files",
                                        "lavfi-complex",
                                        "log-file",
                                        "dump-stats",
                                        "stream-record",
                                        "record-file",
                                        "o",
                                        "ab-loop-a",
                                        "ab-loop-b",
                                        "ab-loop-count",
                                        "loop-file",
                                        "loop-playlist",
                                        "input-ipc-client",
                                        "input-ipc-server",
                                        "input-conf",
                                        "input-file",
                                        "watch-later-directory",
                                        "screenshot-directory",
                                        "ao-pcm-file",
                                        "cache-dir",
                                        "cache-on-disk",
                                        "pulse-host",
                                        "pipewire-remote",
                                        "jack-autostart",
                                        "ytdl",
                                        "ytdl-format",
                                        "ytdl-raw-options",
                                        "ao-null-broken-eof"};

const TAllowed* FindAllowed(std::string_view Name) {
    if (std::find(std::begin(Refused), std::end(Refused), Name) != std::end(Refused))
        return nullptr;
    for (const TAllowed& Option : Allowed)
        if (Option.Name == Name)
            return &Option;
    return nullptr;
}

bool HasControlCharacters(std::string_view Value) {
    return std::any_of(Value.begin(), Value.end(),
                       [](char C) { return static_cast<unsigned char>(C) < 0x20 || C == 0x7f; });
}

class TParser {
public:
    TParser(std::string_view Text, const std::string& FileName)
        : FText(Text), FFileName(FileName) {}

    std::vector<TMpvOption> Parse() {
        std::size_t Pos = 0;
        while (Pos < FText.size()) {
            const std::size_t End = FText.find('\n', Pos);
            std::string_view Line = FText.substr(
                Pos, End == std::string_view::npos ? std::string_view::npos : End - Pos);
            Pos = End == std::string_view::npos ? FText.size() : End + 1;
            ++FLine;
            if (!Line.empty() && Line.back() == '\r')
                Line.remove_suffix(1);
            ParseLine(Line);
        }
        return std::move(FOptions);
    }

private:
    std::string_view FText;
    const std::string& FFileName;
    int FLine = 0;
    std::string FProfile; // empty at the top level
    std::vector<TMpvOption> FOptions;

    void Warn(std::string_view What) const {
        std::cerr << "tunla: " << FFileName << ':' << FLine << ": " << What << ", ignored\n";
    }

    void ParseLine(std::string_view Line) {
        Line = TrimLeft(Line);
        if (IsEmptyRest(Line))
            return;
        if (Line.front() == '[') {
            const std::size_t Close = Line.find(']');
            if (Close == std::string_view::npos || !IsEmptyRest(Line.substr(Close + 1))) {
                Warn("cannot read this line");
                return;
            }
            FProfile = Line.substr(1, Close - 1);
            if (FProfile == "default") // mpv's name for the top level
                FProfile.clear();
            return;
        }
        if (Line.starts_with("--"))
            Line.remove_prefix(2);
        std::size_t NameEnd = 0;
        while (NameEnd < Line.size() && (std::isalnum(static_cast<unsigned char>(Line[NameEnd])) ||
                                         Line[NameEnd] == '_' || Line[NameEnd] == '-'))
            ++NameEnd;
        std::string Name(Line.substr(0, NameEnd));
        std::string_view Rest = TrimLeft(Line.substr(NameEnd));
        std::optional<std::string> Value;
        if (Rest.starts_with('=')) {
            Rest = TrimLeft(Rest.substr(1));
            Value = ParseValue(Rest);
            if (!Value) {
                Warn("cannot read the value of '" + Name + "'");
                return;
            }
        }
        if (Name.empty() || !IsEmptyRest(Rest)) {
            Warn("cannot read this line");
            return;
        }
        if (!FProfile.empty()) {
            Warn("'" + Name + "' is in profile [" + FProfile + "], and Tunla uses no profiles");
            return;
        }
        Add(std::move(Name), std::move(Value));
    }

    // The value at the start of Rest, which is left after it; nothing when a quote is open.
    static std::optional<std::string> ParseValue(std::string_view& Rest) {
        if (Rest.starts_with('#')) {
            Rest = {};
            return std::string();
        }
        if (Rest.starts_with('"') || Rest.starts_with('\'')) {
            const std::size_t Close = Rest.find(Rest.front(), 1);
            if (Close == std::string_view::npos)
                return std::nullopt;
            std::string Quoted(Rest.substr(1, Close - 1));
            Rest.remove_prefix(Close + 1);
            return Quoted;
        }
        if (Rest.starts_with('%')) {
            // %N%value: exactly N bytes.
            std::size_t I = 1;
            std::size_t Length = 0;
            while (I < Rest.size() && std::isdigit(static_cast<unsigned char>(Rest[I])) &&
                   Length <= MaxConfigFileSize)
                Length = Length * 10 + static_cast<std::size_t>(Rest[I++] - '0');
            if (I == 1 || I >= Rest.size() || Rest[I] != '%' || Length > Rest.size() - I - 1)
                return std::nullopt;
            std::string Counted(Rest.substr(I + 1, Length));
            Rest.remove_prefix(I + 1 + Length);
            return Counted;
        }
        const std::size_t Hash = Rest.find('#');
        std::string Plain(Trim(Rest.substr(0, Hash)));
        Rest = Hash == std::string_view::npos ? std::string_view() : Rest.substr(Hash);
        return Plain;
    }

    void Add(std::string Name, std::optional<std::string> Value) {
        // A bare flag: "mute" is mute=yes, "no-mute" is mute=no.
        if (!Value) {
            if (Name.starts_with("no-") && FindAllowed(std::string_view(Name).substr(3))) {
                Name.erase(0, 3);
                Value = "no";
            } else {
                Value = "yes";
            }
        }
        const TAllowed* Option = FindAllowed(Name);
        if (!Option) {
            Warn("option '" + Name + "' is not one Tunla lets this file set");
            return;
        }
        // "help" lists choices on a terminal the player does not have.
        if (HasControlCharacters(*Value) || *Value == "help" || !Option->Check(*Value)) {
            Warn("'" + Name + "=" + *Value + "' is not allowed");
            return;
        }
        FOptions.push_back({std::move(Name), std::move(*Value), FLine});
    }
};

} // namespace

std::optional<std::string> FindMpvConfig() {
    std::vector<std::string> Dirs = XdgConfigDirs();
    Dirs.insert(Dirs.begin(), XdgConfigHome());
    return FirstExisting(Dirs, "tunla/mpv.conf");
}

std::vector<TMpvOption> ParseMpvConfig(const std::string& Text, const std::string& FileName) {
    return TParser(Text, FileName).Parse();
}

void LoadMpvConfig(
    const std::string& FileName,
    const std::function<std::string(const std::string& Name, const std::string& Value)>& Set) {
    const auto Text = ReadConfigFile(FileName);
    if (!Text)
        return;
    for (const TMpvOption& Option : ParseMpvConfig(*Text, FileName))
        if (const std::string Why = Set(Option.Name, Option.Value); !Why.empty())
            std::cerr << "tunla: " << FileName << ':' << Option.Line << ": the player refuses '"
                      << Option.Name << '=' << Option.Value << "' (" << Why << "), ignored\n";
}
