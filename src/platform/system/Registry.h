#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The machine's settings: a text file in the registry's own export format, tunla/tunla.reg,
// found in $XDG_CONFIG_DIRS (default /etc/xdg). Only ever read.

enum TRegDataType : std::uint32_t {
    REG_NONE = 0,
    REG_SZ = 1,
    REG_EXPAND_SZ = 2,
    REG_BINARY = 3,
    REG_DWORD = 4,
};

struct TRegValue {
    std::uint32_t Type = REG_NONE;
    std::vector<unsigned char> Data; // text values hold their bytes and a closing NUL
};

/// Key paths (lower-cased, without the hive and surrounding backslashes) to their values
/// (names lower-cased). Malformed lines are skipped with a one-line warning on standard error.
struct TRegFile {
    std::map<std::string, std::map<std::string, TRegValue>> Keys;
};

/// Parses the text of a settings file. FileName only names the file in warnings.
TRegFile ParseRegFile(const std::string& Text, const std::string& FileName);

/// The settings file to read: the first tunla/tunla.reg in $XDG_CONFIG_DIRS that exists in any
/// form, even as a link to nothing or a file Tunla cannot read.
std::optional<std::string> FindSettingsFile();

/// A reader of one key under HKEY_LOCAL_MACHINE, as the registry reader of the original
/// platform: open a key without creating it, query a value's size, read it as text.
class TRegistry {
public:
    /// Reads from the settings file at FileName; without one, from FindSettingsFile().
    explicit TRegistry(std::optional<std::string> FileName = std::nullopt);
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    /// True when the file can be read and holds the key's section (names match regardless of
    /// case; leading and trailing backslashes are ignored). A file that is not, after links, a
    /// regular file of at most 1 MB refuses access, with a warning on standard error naming it.
    /// Never creates anything.
    bool OpenKeyReadOnly(const std::string& Key);
    void CloseKey();

    /// The size in bytes of a value of the open key; 0 when it is absent.
    int GetDataSize(const std::string& Name) const;
    /// Whether the open key holds the value, of whatever type and size.
    bool ValueExists(const std::string& Name) const;
    /// Throws ERegistryException "Invalid data type for '%s'" for a value with data that is
    /// not text, "Failed to get data for '%s'" when the value cannot be read. Returns the
    /// text up to its first NUL, or "" for an absent or empty value.
    std::string ReadString(const std::string& Name) const;
    /// Throws ERegistryException "Invalid data type for '%s'" for a value that is not a dword
    /// (four bytes), "Failed to get data for '%s'" for an absent one.
    std::uint32_t ReadInteger(const std::string& Name) const;
    /// The settings file read, if there is one.
    const std::optional<std::string>& FileName() const { return FFileName; }

private:
    std::optional<std::string> FFileName;
    std::optional<std::map<std::string, TRegValue>> FKey;
};
