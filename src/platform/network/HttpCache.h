#pragma once

#include "platform/network/HttpClient.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>

/// Files fetched from a web server, kept on disk in a folder of their own with the server's
/// validator (its ETag) beside each, and bounded in size: past the bound the files used least
/// recently go first. What is kept is checked with the server once a run (If-None-Match), so a
/// picture changed on the server comes with the next run, and one kept is not fetched again.
/// Safe on any thread; blocks on the disk and the server, so never on the user-interface thread.
class THttpCache {
public:
    /// Fetches a body afresh: IfNoneMatch is the validator of the copy kept ("" for none).
    using TFetch = std::function<THttpAnswer(const std::string& IfNoneMatch)>;
    /// A body's file name's extension, with its dot (".jpg"), from its bytes; "" for none.
    using TSuffix = std::function<std::string(const std::string& Body)>;

    /// Folder is made (for this user alone) when the first file is kept.
    THttpCache(std::string Folder, std::uint64_t MaxBytes, TSuffix Suffix);
    THttpCache(const THttpCache&) = delete;
    THttpCache& operator=(const THttpCache&) = delete;

    /// The full path of the file kept for Key (any text: it is hashed into the name), fetched or
    /// checked with Fetch first unless that was done in this run. A server that cannot be
    /// reached while a copy is kept leaves the copy in use. Throws EHttpError, or
    /// std::runtime_error for an answer that is not 200 or 304.
    std::string File(const std::string& Key, const TFetch& Fetch);
    /// The file kept for Key, as it is, without asking the server; empty for none.
    std::string Kept(const std::string& Key) const;
    /// Every file's bytes together, as far as this run knows.
    std::uint64_t Bytes();

private:
    std::string NameOf(const std::string& Key) const;
    /// The body file kept under Name, if any.
    std::string Find(const std::string& Name) const;
    /// Removes the least recently used files until the bytes are within the bound.
    void Trim();
    void Count();

    const std::string FFolder;
    const std::uint64_t FMaxBytes;
    const TSuffix FSuffix;
    std::mutex FMutex;
    std::set<std::string> FChecked; // names fetched or checked in this run
    bool FCounted = false;
    std::uint64_t FBytes = 0;
};

/// $XDG_CACHE_HOME/tunla/Name, or ~/.cache/tunla/Name; empty without a home.
std::string CacheFolder(const std::string& Name);
