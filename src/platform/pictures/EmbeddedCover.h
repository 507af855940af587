#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Pictures kept inside song files (ID3v2 APIC, FLAC and Vorbis-comment pictures, MP4 covr, ASF
// WM/Picture), read with TagLib.

using TPictureBytes = std::vector<unsigned char>;

/// The front cover inside a song: the first picture marked as the front cover, else the first
/// picture. Nothing when the song is no regular file, cannot be parsed, holds no picture or its
/// picture is larger than MaxBytes. Never throws; reads are serialised, as TagLib does not say
/// it may be used from several threads at once.
std::optional<TPictureBytes> ReadEmbeddedCover(const std::string& SongFile, std::size_t MaxBytes);

/// A name whose extension gives the kind of the picture in Bytes ("embedded.jpg",
/// "embedded.png"), for the decoder that goes by names; empty for anything else.
std::string EmbeddedPictureName(const TPictureBytes& Bytes);

/// The number of songs ReadEmbeddedCover has opened so far (for tests and benchmarks).
long long EmbeddedCoverReadCount();

/// The most bytes of song pictures that the caches below keep together: pictures of 60 MB are
/// allowed, and a page of them would otherwise hold a gigabyte.
constexpr std::size_t MaxKeptEmbeddedBytes = 32u * 1024 * 1024;
/// The bytes they keep now (for tests and benchmarks).
std::size_t EmbeddedCoverKeptBytes();

/// What one album's song gave, shared between the album and the loads of its cover: nothing
/// looked at yet, no picture (kept, so it is never looked for again), or the picture's bytes
/// (kept until Forget, while all the caches keep no more than MaxKeptEmbeddedBytes). Safe to
/// use from any thread.
class TEmbeddedCoverCache {
public:
    enum TState { Unknown, None, Found };
    TEmbeddedCoverCache() = default;
    ~TEmbeddedCoverCache();
    TEmbeddedCoverCache(const TEmbeddedCoverCache&) = delete;
    TEmbeddedCoverCache& operator=(const TEmbeddedCoverCache&) = delete;

    TState State() const;
    /// The picture's bytes; null while none is kept.
    std::shared_ptr<const TPictureBytes> Bytes() const;
    void SetNone();
    /// The bytes, for the caller to decode, kept too where the bound leaves room for them;
    /// otherwise the next load reads the song again.
    std::shared_ptr<const TPictureBytes> SetFound(TPictureBytes Bytes);
    /// Lets go of a picture's bytes; a "no picture" stays.
    void Forget();

private:
    void Drop(); // FMutex held

    mutable std::mutex FMutex;
    TState FState = Unknown;
    std::shared_ptr<const TPictureBytes> FBytes;
};
