#include "platform/pictures/EmbeddedCover.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <taglib/asffile.h>
#include <taglib/asfpicture.h>
#include <taglib/asftag.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tdebuglistener.h>
#include <taglib/tfilestream.h>
#include <taglib/xiphcomment.h>

namespace {

std::mutex TagLibMutex;
std::atomic<long long> ReadCount{0};

// TagLib reports what it cannot parse on standard error; a damaged song says nothing here.
class TQuietTagLib : public TagLib::DebugListener {
public:
    void printMessage(const TagLib::String&) override {}
};

struct TCloseFile {
    int Handle;
    ~TCloseFile() { ::close(Handle); }
};

// TagLib's byte vectors share their data: keeping one is no copy of the picture.
struct TChoice {
    std::optional<TagLib::ByteVector> Front, First;
    void Offer(const TagLib::ByteVector& Data, bool IsFront) {
        if (Data.isEmpty())
            return;
        if (!First)
            First = Data;
        if (IsFront && !Front)
            Front = Data;
    }
    const std::optional<TagLib::ByteVector>& Best() const { return Front ? Front : First; }
};

void OfferId3v2(TagLib::ID3v2::Tag* Tag, TChoice& Choice) {
    if (!Tag)
        return;
    for (TagLib::ID3v2::Frame* Frame : Tag->frameList("APIC"))
        if (const auto* Picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(Frame))
            Choice.Offer(Picture->picture(),
                         Picture->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover);
}

void OfferFlac(const TagLib::List<TagLib::FLAC::Picture*>& Pictures, TChoice& Choice) {
    for (const TagLib::FLAC::Picture* Picture : Pictures)
        Choice.Offer(Picture->data(), Picture->type() == TagLib::FLAC::Picture::FrontCover);
}

void Collect(TagLib::File* File, TChoice& Choice) {
    if (auto* Mpeg = dynamic_cast<TagLib::MPEG::File*>(File)) {
        OfferId3v2(Mpeg->ID3v2Tag(false), Choice);
    } else if (auto* Flac = dynamic_cast<TagLib::FLAC::File*>(File)) {
        OfferFlac(Flac->pictureList(), Choice);
        if (Flac->hasXiphComment())
            OfferFlac(Flac->xiphComment()->pictureList(), Choice);
    } else if (auto* Mp4 = dynamic_cast<TagLib::MP4::File*>(File)) {
        // covr says nothing of what its pictures show: the first is the cover.
        if (Mp4->tag() && Mp4->tag()->contains("covr"))
            for (const TagLib::MP4::CoverArt& Art : Mp4->tag()->item("covr").toCoverArtList())
                Choice.Offer(Art.data(), false);
    } else if (auto* Asf = dynamic_cast<TagLib::ASF::File*>(File)) {
        if (Asf->tag())
            for (const TagLib::ASF::Attribute& Attribute : Asf->tag()->attribute("WM/Picture")) {
                const TagLib::ASF::Picture Picture = Attribute.toPicture();
                if (Picture.isValid())
                    Choice.Offer(Picture.picture(),
                                 Picture.type() == TagLib::ASF::Picture::FrontCover);
            }
    } else if (auto* Xiph = dynamic_cast<TagLib::Ogg::XiphComment*>(File->tag())) {
        // Ogg Vorbis, Opus, Speex and Ogg FLAC: METADATA_BLOCK_PICTURE comments.
        OfferFlac(Xiph->pictureList(), Choice);
    }
}

std::optional<TPictureBytes> ReadLocked(const std::string& SongFile, std::size_t MaxBytes) {
    static TQuietTagLib Quiet;
    TagLib::setDebugListener(&Quiet);
    // Opened without blocking and checked before TagLib sees it: a FIFO or a device in the
    // album's folder must not hold the worker.
    const int Handle = ::open(SongFile.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (Handle < 0)
        return std::nullopt;
    const TCloseFile Closer{Handle};
    struct stat Info {};
    if (::fstat(Handle, &Info) != 0 || !S_ISREG(Info.st_mode))
        return std::nullopt;
    ++ReadCount;
    // The very file checked, whatever the name points at by now.
    TagLib::FileStream Stream(("/proc/self/fd/" + std::to_string(Handle)).c_str(), true);
    if (!Stream.isOpen())
        return std::nullopt;
    // By content: a song whose extension does not match its format still shows its picture.
    const TagLib::FileRef Ref(&Stream, false);
    if (Ref.isNull() || !Ref.file()->isValid())
        return std::nullopt;
    TChoice Choice;
    Collect(Ref.file(), Choice);
    const std::optional<TagLib::ByteVector>& Best = Choice.Best();
    if (!Best || Best->size() > MaxBytes)
        return std::nullopt;
    return TPictureBytes(Best->begin(), Best->end());
}

} // namespace

std::optional<TPictureBytes> ReadEmbeddedCover(const std::string& SongFile, std::size_t MaxBytes) {
    std::lock_guard Lock(TagLibMutex);
    try {
        return ReadLocked(SongFile, MaxBytes);
    } catch (...) {
        // Out of memory for a tag, or whatever else TagLib meets: no picture.
        return std::nullopt;
    }
}

std::string EmbeddedPictureName(const TPictureBytes& Bytes) {
    static const unsigned char Jpeg[] = {0xff, 0xd8, 0xff};
    static const unsigned char Png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (Bytes.size() >= sizeof Jpeg && std::memcmp(Bytes.data(), Jpeg, sizeof Jpeg) == 0)
        return "embedded.jpg";
    if (Bytes.size() >= sizeof Png && std::memcmp(Bytes.data(), Png, sizeof Png) == 0)
        return "embedded.png";
    return {};
}

long long EmbeddedCoverReadCount() {
    return ReadCount;
}

namespace {

std::atomic<std::size_t> KeptBytes{0};

// Room for Size more bytes within the bound, taken at once; false when there is none.
bool TakeRoom(std::size_t Size) {
    std::size_t Kept = KeptBytes.load();
    do {
        if (Size > MaxKeptEmbeddedBytes - std::min(Kept, MaxKeptEmbeddedBytes))
            return false;
    } while (!KeptBytes.compare_exchange_weak(Kept, Kept + Size));
    return true;
}

} // namespace

std::size_t EmbeddedCoverKeptBytes() {
    return KeptBytes;
}

TEmbeddedCoverCache::~TEmbeddedCoverCache() {
    Drop();
}

TEmbeddedCoverCache::TState TEmbeddedCoverCache::State() const {
    std::lock_guard Lock(FMutex);
    return FState;
}

std::shared_ptr<const TPictureBytes> TEmbeddedCoverCache::Bytes() const {
    std::lock_guard Lock(FMutex);
    return FBytes;
}

void TEmbeddedCoverCache::Drop() {
    if (FBytes)
        KeptBytes -= FBytes->size();
    FBytes.reset();
}

void TEmbeddedCoverCache::SetNone() {
    std::lock_guard Lock(FMutex);
    FState = None;
    Drop();
}

std::shared_ptr<const TPictureBytes> TEmbeddedCoverCache::SetFound(TPictureBytes Bytes) {
    auto Shared = std::make_shared<const TPictureBytes>(std::move(Bytes));
    std::lock_guard Lock(FMutex);
    FState = Found;
    Drop();
    if (TakeRoom(Shared->size()))
        FBytes = Shared;
    return Shared;
}

void TEmbeddedCoverCache::Forget() {
    std::lock_guard Lock(FMutex);
    if (FState == Found) {
        FState = Unknown;
        Drop();
    }
}
