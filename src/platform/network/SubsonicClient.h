#pragma once

#include "platform/network/HttpClient.h"

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// A Subsonic-API music server (Navidrome, Gonic, Airsonic, Supysonic...): its folder API, its
// covers, its streams and its scrobbles, spoken as JSON over HTTP.

/// Where the server is and who the program is there. The password and the API key are secrets:
/// nothing here ever writes them anywhere but into the server's own requests.
struct TSubsonicAccount {
    /// http:// or https:// host, port and path, as configured.
    std::string Url;
    std::string User;
    std::string Password;
    /// The OpenSubsonic API key; when set, it is sent instead of the user and password.
    std::string ApiKey;
};

/// Whether Url is an address a server can be at: http:// or https:// and a host.
bool IsServerAddress(const std::string& Url);
/// Url as the server's address for messages and names: without credentials, query or fragment,
/// and without a trailing "/".
std::string ServerAddressOf(const std::string& Url);

/// What the server said instead of an answer: its error's code and message, or, with the code
/// NotSubsonic, that what answered is no Subsonic server.
class ESubsonicError : public std::runtime_error {
public:
    static constexpr int NotSubsonic = -1;
    ESubsonicError(int Code, const std::string& Message);
    int Code() const { return FCode; }

private:
    int FCode;
};

/// One entry of a server's folder.
struct TSubsonicEntry {
    /// Opaque: a server's ids are strings or numbers, kept as the text it sent.
    std::string Id;
    /// The last part of the path the server gives; where it gives none, its title (a file's
    /// with its suffix, so that the name says its type as a file's does). A "/" in a title is
    /// shown as the division slash, as no name holds a path separator.
    std::string Name;
    bool IsDir = false;
    /// The id of its cover; empty for none.
    std::string CoverArt;
};

/// The top of the server's folders (getIndexes).
struct TSubsonicIndexes {
    /// When the server's library last changed, in ms since 1970, as it says.
    std::int64_t LastModified = 0;
    /// Whether it listed its folders; a server asked with ifModifiedSince lists nothing while
    /// its library has not changed since.
    bool Listed = false;
    /// Its top folders (the artists) and the files at the top level, in the server's order.
    std::vector<TSubsonicEntry> Entries;
};

/// Reads the server's answer to getIndexes, getMusicDirectory or a call without a result
/// (ping, scrobble). Throws ESubsonicError for an error answer and for text that is not a
/// Subsonic answer.
TSubsonicIndexes ParseIndexes(const std::string& Json);
std::vector<TSubsonicEntry> ParseDirectory(const std::string& Json);
void ParseEmpty(const std::string& Json);

/// The server's calls, for the worker threads: each blocks until the server has answered.
/// The first call learns how the server takes the password: the salted token first, the
/// hex-encoded password where it answers that it takes no token; the API key where one is set.
class TSubsonicClient {
public:
    explicit TSubsonicClient(TSubsonicAccount Account);
    TSubsonicClient(const TSubsonicClient&) = delete;
    TSubsonicClient& operator=(const TSubsonicClient&) = delete;

    /// The top folders; with IfModifiedSince above 0, nothing listed if the library has not
    /// changed since then. Throws EHttpError or ESubsonicError.
    TSubsonicIndexes Indexes(std::int64_t IfModifiedSince = 0);
    /// One folder's entries. Throws EHttpError or ESubsonicError.
    std::vector<TSubsonicEntry> Directory(const std::string& Id);
    /// Tells the server a song was played at TimeMs (ms since 1970). Throws as above.
    void Scrobble(const std::string& Id, std::int64_t TimeMs);
    /// A cover at most Size pixels wide and high; status 304 while IfNoneMatch is current.
    /// Throws EHttpError; a status other than 200 or 304 is an ESubsonicError.
    THttpAnswer CoverArt(const std::string& Id, int Size, const std::string& IfNoneMatch,
                         std::size_t MaxBytes);
    /// The address of a song's stream as the server stores it (never transcoded), with
    /// credentials of its own. Safe on any thread; before the server has been reached it
    /// carries the salted token.
    std::string StreamUrl(const std::string& Id) const;
    /// The server's address without credentials, for messages.
    std::string Address() const;
    /// Text the server sent, with every secret of the account in it blotted out, so that even a
    /// server that echoes them never has them shown.
    std::string WithoutSecrets(std::string Text) const;

private:
    enum TAuth { atUnknown, atToken, atHex, atApiKey };
    /// The address of Method with Query (already encoded, "&"-joined) and the credentials.
    std::string UrlOf(const char* Method, const std::string& Query, TAuth Auth) const;
    /// Calls Method and returns its answer's text, learning how to sign in first.
    std::string Call(const char* Method, const std::string& Query);
    std::string Fetch(const char* Method, const std::string& Query, TAuth Auth) const;
    TAuth Auth();

    const TSubsonicAccount FAccount;
    std::string FBase; // the configured address, less a trailing "/", plus "/rest/"
    std::atomic<TAuth> FAuth{atUnknown};
};
