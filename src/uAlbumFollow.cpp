/*
 * Finds the album to play after another by reading folders on a worker and applying the results to
 * the library's items afterwards. Find has the artists it needs listed, Choose gathers their
 * albums into a TAlbumChoice, and TryNext takes them one by one, listing each again, until Found
 * records one with songs or none. One listing at most is awaited at a time, known by FTicket and
 * FListing. Items are held as plain pointers, so Forget has to run before a rescan destroys them.
 */
#include "uAlbumFollow.h"

#include <algorithm>
#include <memory>
#include <random>
#include <utility>

TAlbumFollower::TAlbumFollower(QObject* Parent) : QObject(Parent) {}

TAlbumFollower::~TAlbumFollower() {
    // The awaited answer works on this object's members, so it is cancelled before they go.
    Background::Cancel(FTicket);
}

bool TAlbumFollower::Find(TAlbumItem* From, TAfterAlbum After, std::function<void()> OnFound) {
    // The same question again: the search under way or its answer stands, and only the newest
    // callback is kept.
    if (From == FFrom && After == FAfter && FFrom) {
        FOnFound = std::move(OnFound);
        return FKnown;
    }
    Forget();
    // List runs its continuation at once when every folder is listed already, so Found can be
    // reached before this call returns. The flag holds the callback back then, and the caller
    // learns the answer from the return value.
    FFinding = true;
    FFrom = From;
    FAfter = After;
    FOnFound = std::move(OnFound);
    TArtistItem* Artist = From->FArtist;
    if (After == TAfterAlbum::NextAlbum) {
        List({Artist}, false, [this] { Choose(); });
    } else if (After == TAfterAlbum::RandomAlbum) {
        // Every album of the library: the artists not listed yet are listed here, once.
        TMusicLibrary* Library = Artist->FLibrary;
        std::vector<TDirectoryItem*> Artists;
        for (int I = 0; I < Library->GetCount(); ++I)
            if (!Library->GetItem(I)->IsScanned())
                Artists.push_back(Library->GetItem(I));
        List(std::move(Artists), false, [this] { Choose(); });
    } else {
        Found(nullptr);
    }
    FFinding = false;
    return FKnown;
}

bool TAlbumFollower::Known(const TAlbumItem* From, TAfterAlbum After) const {
    return FKnown && FFrom && From == FFrom && After == FAfter;
}

void TAlbumFollower::Tried(const std::string& AlbumPath) {
    // Forget leaves this set alone, so the next choice leaves the album out too; only Sounded
    // empties it.
    FTried.insert(AlbumPath);
    // An answer that offered it is asked again.
    if (FKnown && FFound && FFound->GetPath() == AlbumPath)
        Forget();
}

bool TAlbumFollower::Sounded() {
    if (FTried.empty())
        return false;
    FTried.clear();
    // An answer given while albums were left out may now be another.
    const bool Had = FFrom != nullptr;
    Forget();
    return Had;
}

void TAlbumFollower::Forget() {
    Background::Cancel(std::exchange(FTicket, 0));
    FFrom = nullptr;
    FKnown = false;
    FFound = nullptr;
    FOnFound = nullptr;
    FCandidates.clear();
    FChoice.reset();
    FListing.clear();
}

void TAlbumFollower::Forget(const TArtistItem* Artist) {
    // FListing holds artists in one step and albums in another, so the kind of each item is tested
    // here.
    const auto Within = [Artist](const TDirectoryItem* Item) {
        const auto* Album = dynamic_cast<const TAlbumItem*>(Item);
        return Item == Artist || (Album && Album->FArtist == Artist);
    };
    if ((FFrom && Within(FFrom)) || (FFound && Within(FFound)) ||
        std::any_of(FCandidates.begin(), FCandidates.end(), Within) ||
        std::any_of(FListing.begin(), FListing.end(), Within))
        Forget();
}

void TAlbumFollower::List(std::vector<TDirectoryItem*> Folders, bool Afresh,
                          std::function<void()> Then) {
    if (!Afresh)
        std::erase_if(Folders, [](const TDirectoryItem* Folder) { return Folder->IsScanned(); });
    if (Folders.empty()) {
        // This runs before List returns, so callers must have set their state beforehand.
        Then();
        return;
    }
    // The readers are made here, so that the worker calls them without touching an item. One
    // result is stored per folder in the same order, which lets the answer pair them by index.
    std::vector<std::function<TFolderRead()>> Readers;
    for (const TDirectoryItem* Folder : Folders)
        Readers.push_back(Folder->Reader());
    FListing = std::move(Folders);
    FTicket =
        Background::Run(this, [this, Readers = std::move(Readers), Then = std::move(Then), Afresh] {
            auto Reads = std::make_shared<std::vector<TFolderRead>>();
            for (const auto& Read : Readers)
                Reads->push_back(Read());
            return Background::TAnswer([this, Reads, Then, Afresh] {
                // Ticket and listing are cleared before Then runs, because Then may start the next
                // listing and set both anew.
                FTicket = 0;
                const std::vector<TDirectoryItem*> Listed = std::exchange(FListing, {});
                // Whatever was listed meanwhile by a screen is as new as this.
                for (size_t I = 0; I < Listed.size(); ++I)
                    if (Afresh || !Listed[I]->IsScanned())
                        Listed[I]->Take((*Reads)[I]);
                Then();
            });
        });
}

void TAlbumFollower::Choose() {
    TArtistItem* Artist = FFrom->FArtist;
    if (FAfter == TAfterAlbum::NextAlbum) {
        for (int I = 0; I < Artist->GetCount(); ++I)
            FCandidates.push_back(Artist->GetItem(I));
    } else {
        TMusicLibrary* Library = Artist->FLibrary;
        for (int I = 0; I < Library->GetCount(); ++I) {
            TArtistItem* Each = Library->GetItem(I);
            // GetCount would scan an unlisted artist right here and make this thread wait for the
            // disk, so such an artist is skipped.
            for (int J = 0; Each->IsScanned() && J < Each->GetCount(); ++J)
                FCandidates.push_back(Each->GetItem(J));
        }
    }
    const auto Ended = std::find(FCandidates.begin(), FCandidates.end(), FFrom);
    FChoice.emplace(FAfter, static_cast<int>(FCandidates.size()),
                    Ended == FCandidates.end() ? TPlayOrder::NoRow
                                               : static_cast<int>(Ended - FCandidates.begin()),
                    std::random_device{}());
    // The choice knows albums only by their position in FCandidates, so that list must not change
    // while the choice is in use.
    for (size_t I = 0; I < FCandidates.size(); ++I)
        if (FTried.count(FCandidates[I]->GetPath()))
            FChoice->Exclude(static_cast<int>(I));
    TryNext();
}

void TAlbumFollower::TryNext() {
    // Take leaves out what it hands over, so each further round has one album fewer and the chain
    // of calls ends.
    const int Index = FChoice->Take();
    if (Index == TPlayOrder::NoRow) {
        Found(nullptr);
        return;
    }
    TAlbumItem* Album = FCandidates[static_cast<size_t>(Index)];
    // The album that ended is bound to its screen: listing it again would destroy the songs
    // its rows show. It is offered only where no other album is left, and it played.
    if (Album == FFrom) {
        Found(Album->GetCount() > 0 ? Album : nullptr);
        return;
    }
    List({Album}, true, [this, Album] {
        if (Album->GetCount() > 0)
            Found(Album);
        else
            TryNext();
    });
}

void TAlbumFollower::Found(TAlbumItem* Album) {
    // FFrom and FAfter stay set, so that Known and a repeated Find can match this answer to its
    // question.
    FKnown = true;
    FFound = Album;
    FCandidates.clear();
    FChoice.reset();
    if (FOnFound && !FFinding)
        FOnFound();
}
