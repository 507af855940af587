#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

// Web requests for the worker threads, on Qt Network. An address may hold credentials in its
// query, so no message here ever names one.

/// A request that brought no answer: of what kind, and why in a few words (no address).
class EHttpError : public std::runtime_error {
public:
    enum TKind {
        Unreachable,  // refused, no such host, no route
        NotAnswering, // nothing came for too long, or the whole answer took too long
        Certificate,  // an https server whose certificate the system's store does not vouch for
        Redirect,     // sent to another scheme, host or port, or round in circles
        TooLarge,     // more than the request allows
        Broken,       // cut off, or not HTTP
    };
    EHttpError(TKind Kind, const std::string& Reason);
    TKind Kind() const { return FKind; }

private:
    TKind FKind;
};

struct THttpRequest {
    std::string Url;
    /// The validator of what the caller holds; the server answers 304 while it is current.
    std::string IfNoneMatch;
    std::size_t MaxBytes = 32u * 1024 * 1024;
    /// Nothing received for this long: the server is not answering.
    int IdleMs = 15000;
    /// The whole answer within this, however slowly it trickles.
    int TotalMs = 60000;
};

struct THttpAnswer {
    int Status = 0;
    std::string Body;
    std::string ETag;
    std::string ContentType;
};

/// Fetches Request.Url (http or https) with GET and reads the whole answer. Redirects are
/// followed only to the same scheme, host and port, as the address's credentials are meant for
/// that server alone; an https server's certificate is verified against the system's store. An
/// answer of any status is returned. Blocks the calling thread, which must not be the
/// user-interface thread: it runs an event loop of its own meanwhile. Throws EHttpError.
THttpAnswer HttpGet(const THttpRequest& Request);
