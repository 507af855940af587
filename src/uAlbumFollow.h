#pragma once

#include "platform/system/Background.h"
#include "uFollowing.h"
#include "uMusicLib.h"

#include <QObject>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

/// Finds, among the library's own items, the album that follows one that ended: the artist's
/// next album in the grid's order, or one drawn from every album of the library. What it needs
/// is listed away from the user-interface thread: the artists not listed yet (which holds no
/// item anyone points at), and each album it offers, afresh, so that its songs are the folder's
/// as it is now and it can be bound without waiting. An album without a song is passed over, and
/// an album whose songs all failed is not offered again until a song sounds.
class TAlbumFollower : public QObject {
public:
    explicit TAlbumFollower(QObject* Parent = nullptr);
    ~TAlbumFollower() override;

    /// Looks for what follows From by After: true when it is known now; else OnFound runs on the
    /// user-interface thread once it is (never within this call). Asking again for the same
    /// album and setting gives the same answer until something is forgotten.
    bool Find(TAlbumItem* From, TAfterAlbum After, std::function<void()> OnFound);
    /// Whether what follows From by After is known.
    bool Known(const TAlbumItem* From, TAfterAlbum After) const;
    /// The album found, its songs listed; null when none follows, or while not known.
    TAlbumItem* Album() const { return FFound; }

    /// Every song of the album at AlbumPath failed since a song last sounded.
    void Tried(const std::string& AlbumPath);
    /// A song sounded: an album tried before may be offered again. True when that drops what
    /// was found, to be looked for again.
    bool Sounded();
    /// Drops what was found and the listings awaited.
    void Forget();
    /// The same where they point into Artist's albums, before a rescan of it destroys them.
    void Forget(const TArtistItem* Artist);

private:
    /// Lists Folders (those not listed yet, or all of them Afresh) on a worker, then runs Then.
    void List(std::vector<TDirectoryItem*> Folders, bool Afresh, std::function<void()> Then);
    /// The albums to choose from are listed: the choice begins.
    void Choose();
    /// Lists the next album offered, and takes it if it has songs.
    void TryNext();
    void Found(TAlbumItem* Album);

    TAlbumItem* FFrom = nullptr;
    TAfterAlbum FAfter = TAfterAlbum::Stop;
    bool FKnown = false;
    bool FFinding = false; // within Find
    TAlbumItem* FFound = nullptr;
    std::function<void()> FOnFound;
    std::vector<TAlbumItem*> FCandidates; // the choice's albums, by its indices
    std::optional<TAlbumChoice> FChoice;
    std::vector<TDirectoryItem*> FListing; // folders of the listing awaited
    Background::TTicket FTicket = 0;
    std::set<std::string> FTried; // album paths
};
