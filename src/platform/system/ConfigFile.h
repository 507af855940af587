#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// Tunla's own configuration files: where they are looked for, and how they are read.

/// A configuration file is a few lines; anything bigger is not one.
constexpr std::size_t MaxConfigFileSize = 1 << 20;

/// $XDG_CONFIG_HOME when it is absolute, else $HOME/.config.
std::string XdgConfigHome();
/// The absolute entries of $XDG_CONFIG_DIRS in order; /etc/xdg when it is unset or empty.
std::vector<std::string> XdgConfigDirs();

/// Dir + "/" + Relative for the first of Dirs where that name exists in any form: a file, a
/// folder, a FIFO, even a link to nothing. A name that exists is the file, readable or not, so
/// that a file Tunla cannot read never lets a later folder's file take its place.
std::optional<std::string> FirstExisting(const std::vector<std::string>& Dirs,
                                         const std::string& Relative);

/// The whole of FileName when it is, after links, a regular file of at most MaxConfigFileSize
/// bytes. Otherwise nothing, with one warning on standard error naming the file and why. Never
/// blocks: a FIFO is refused without being waited on.
std::optional<std::string> ReadConfigFile(const std::string& FileName);

/// The permission bits of FileName (after links) when users other than its owner and its group
/// may read it; nothing otherwise, or when it cannot be looked at.
std::optional<unsigned> ReadableByOthers(const std::string& FileName);
