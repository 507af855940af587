#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Tunla's own mpv.conf, read by Tunla rather than by mpv: only options of an allow-list (the
// audio output and device, volume, replay gain, harmless audio filters, buffer sizes) reach the
// player. Nothing in the file can open another file or a network address, write a file, keep a
// song from ending or touch the program's file descriptors.

struct TMpvOption {
    std::string Name;
    std::string Value;
    int Line = 0;
};

/// $XDG_CONFIG_HOME/tunla/mpv.conf (by default ~/.config/tunla/mpv.conf), else tunla/mpv.conf
/// in each of $XDG_CONFIG_DIRS (by default /etc/xdg): the first name that exists in any form.
std::optional<std::string> FindMpvConfig();

/// The allowed options of a file in mpv's config syntax, in their order: option=value,
/// --option=value, a bare flag ("mute", "no-mute"), values in "...", '...' or %N%value, #
/// comments. Options under a [profile] other than [default] are ignored. Every line refused or
/// unreadable gets one warning on standard error naming FileName, the line and the option.
std::vector<TMpvOption> ParseMpvConfig(const std::string& Text, const std::string& FileName);

/// Reads FileName as ReadConfigFile does and hands each allowed option to Set, which returns
/// why the player refused it, or "" when it took it; a refusal is warned of as a line is.
void LoadMpvConfig(
    const std::string& FileName,
    const std::function<std::string(const std::string& Name, const std::string& Value)>& Set);
