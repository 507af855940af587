#include "uMediaLib.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> FolderNames(TMediaLibrary& Library) {
    std::vector<std::string> Names;
    for (int I = 0; I < Library.GetCount(); ++I)
        Names.push_back(Library.GetItem(I)->DisplayPath());
    return Names;
}

std::vector<std::string> Titles(TMediaFolder& Folder) {
    std::vector<std::string> Names;
    for (int I = 0; I < Folder.GetCount(); ++I)
        Names.push_back(Folder.GetItem(I)->FTitle);
    return Names;
}

} // namespace

// Every folder that holds pictures, however deep, by its path, a folder before those inside it
// and in the order a file manager shows; the levels between hold none and are not listed.
TEST(MediaLibraryTest, ListsEveryFolderWithPicturesByItsPath) {
    TTempDir Root;
    Root.WriteFile("loose.jpg", "x");
    Root.WriteFile("2024/Summer/Beach/1.JPG", "x");
    Root.WriteFile("2024/Summer/Beach/notes.txt", "x");
    Root.WriteFile("2024/Summer/2.png", "x");
    Root.WriteFile("2024/Winter 10/a.jpeg", "x");
    Root.WriteFile("2024/Winter 9/a.jpg", "x");
    Root.WriteFile("2023/Only text/readme.txt", "x");
    Root.MakeDir("2023/Only text/folder.jpg");
    Root.WriteFile(".thumbnails/1.jpg", "x");
    TMediaLibrary Library(Root.Path(), PictureTypes());
    EXPECT_EQ(
        FolderNames(Library),
        (std::vector<std::string>{Root.Path().substr(Root.Path().rfind('/') + 1), "2024 / Summer",
                                  "2024 / Summer / Beach", "2024 / Winter 9", "2024 / Winter 10"}));
    TMediaFolder* Beach = Library.GetItem(2);
    EXPECT_EQ(Beach->FName, "2024/Summer/Beach");
    EXPECT_EQ(Titles(*Beach), std::vector<std::string>{"1"});
    EXPECT_EQ(Beach->GetItem(0)->FFileName, Root.At("2024/Summer/Beach/1.JPG"));
    EXPECT_EQ(Titles(*Library.GetItem(1)), std::vector<std::string>{"2"});
}

// A folder's files are read afresh when it is scanned again: one added since shows, and the
// types are the library's own (videos here).
TEST(MediaLibraryTest, AFolderScannedAgainShowsItsFilesAsTheyAre) {
    TTempDir Root;
    Root.WriteFile("Trips/b.MKV", "x");
    Root.WriteFile("Trips/a.mp4", "x");
    Root.WriteFile("Trips/c.jpg", "x");
    TMediaLibrary Library(Root.Path(), {"mp4", "mkv"});
    ASSERT_EQ(Library.GetCount(), 1);
    TMediaFolder* Trips = Library.GetItem(0);
    EXPECT_EQ(Trips->DisplayPath(), "Trips");
    EXPECT_EQ(Titles(*Trips), (std::vector<std::string>{"a", "b"}));
    Root.WriteFile("Trips/0 first.mp4", "x");
    Trips->Scan();
    EXPECT_EQ(Titles(*Trips), (std::vector<std::string>{"0 first", "a", "b"}));
}

// A link back up the tree is walked once, and the walk ends.
TEST(MediaLibraryTest, ALinkBackUpTheTreeIsWalkedOnce) {
    TTempDir Root;
    Root.WriteFile("Album/1.jpg", "x");
    ASSERT_EQ(::symlink("..", Root.At("Album/Up").c_str()), 0);
    ASSERT_EQ(::symlink(Root.At("Album").c_str(), Root.At("Link").c_str()), 0);
    TMediaLibrary Library(Root.Path(), PictureTypes());
    EXPECT_EQ(FolderNames(Library), std::vector<std::string>{"Album"});
}

TEST(MediaLibraryTest, AMissingRootHoldsNothing) {
    TTempDir Root;
    TMediaLibrary Library(Root.At("gone"), PictureTypes());
    EXPECT_EQ(Library.GetCount(), 0);
}
