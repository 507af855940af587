/*
 * Checks which names TFolderListing gives out, in what order and with what errors. List reads a
 * folder to its end and turns each entry into text, so that a whole listing compares with one
 * vector. The fixture fills a fresh folder for its two tests, and both expect the same list, once
 * under the machine's locale and once under plain C. The other tests cover paths that do not open,
 * the empty path, and the joining and showing of names.
 */
#include "platform/system/FolderListing.h"

#include "TestSupport.h"

#include <QLocale>
#include <QProcess>
#include <QString>
#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace {

// A listing as "name" or "name/" for folders, the way tunla-scan prints it.
std::vector<std::string> List(const std::string& Path) {
    std::vector<std::string> Names;
    TFolderListing Listing(Path);
    while (Listing.ReadEntry())
        Names.push_back(Listing.GetEntry().Name +
                        (Listing.GetEntry().Attr & faDirectory ? "/" : ""));
    EXPECT_FALSE(Listing.ReadEntry()) << "the end stays the end";
    return Names;
}

// Everything a music folder may hold that a listing must leave out or keep.
class FolderListingTest : public ::testing::Test {
protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        // The E9 in "caf\xE9" is a lone Latin-1 byte, not valid UTF-8; the listing must hand it on
        // unchanged.
        for (const char* Name : {"Track 2.mp3", "track 10.mp3", "apple", "Apple", "cherry", "Zed",
                                 "\xC3\x89mile", "caf\xE9.mp3", ".hidden.mp3"})
            FDir.WriteFile(Name);
        FDir.MakeDir("Banana");
        FDir.MakeDir(".hidden folder");
        ASSERT_EQ(QProcess::execute("mkfifo", {QString::fromStdString(FDir.At("fifo.mp3"))}), 0);
        // The targets are relative, so they resolve inside this folder. The last three links lead
        // to no file, two of them because they point at each other.
        fs::create_symlink("Banana", FDir.At("link to folder"));
        fs::create_symlink("cherry", FDir.At("link to file"));
        fs::create_symlink("nowhere", FDir.At("dangling"));
        fs::create_symlink("loop b", FDir.At("loop a"));
        fs::create_symlink("loop a", FDir.At("loop b"));
    }

    TTempDir FDir;
};

// Case decides only between otherwise equal names, É sorts as an e, and digits compare as numbers,
// 2 before 10. A link to a folder gets the folder's slash; hidden names, the FIFO and links that
// lead nowhere are left out.
const std::vector<std::string> Expected = {
    "Apple",        "apple",           "Banana/",     "caf\xE9.mp3",  "cherry", "\xC3\x89mile",
    "link to file", "link to folder/", "Track 2.mp3", "track 10.mp3", "Zed",
};

TEST_F(FolderListingTest, ListsWhatCountsInFileManagerOrder) {
    EXPECT_EQ(List(FDir.Path()), Expected);
}

TEST_F(FolderListingTest, OrderDoesNotDependOnTheLocale) {
    const QByteArray OldAll = qgetenv("LC_ALL");
    // setlocale returns a pointer to storage that the next call may overwrite, hence the copy.
    const std::string OldLocale = std::setlocale(LC_ALL, nullptr);
    const QLocale OldDefault;
    qputenv("LC_ALL", "C");
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(QLocale::c());
    const std::vector<std::string> Names = List(FDir.Path());
    QLocale::setDefault(OldDefault);
    std::setlocale(LC_ALL, OldLocale.c_str());
    qputenv("LC_ALL", OldAll);
    EXPECT_EQ(Names, Expected);
}

TEST(FolderListing, FailsToOpenWhatIsNoFolder) {
    TTempDir Dir;
    const std::string File = Dir.WriteFile("song.mp3");
    const std::pair<std::string, std::errc> Cases[] = {
        {Dir.At("missing"), std::errc::no_such_file_or_directory},
        {File, std::errc::not_a_directory},
    };
    for (const auto& [Path, Code] : Cases) {
        try {
            TFolderListing Listing(Path);
            ADD_FAILURE() << Path << " opened";
        } catch (const std::system_error& Error) {
            EXPECT_EQ(Error.code(), Code) << Path;
            EXPECT_NE(std::string(Error.what()).find(Path), std::string::npos) << Error.what();
        }
    }
}

TEST(FolderListing, EmptyPathListsTheFileSystemRoot) {
    const std::vector<std::string> Root = List("");
    EXPECT_EQ(Root, List("/"));
    EXPECT_NE(std::find(Root.begin(), Root.end(), "tmp/"), Root.end());
}

TEST(FolderListing, JoinsAndShowsNames) {
    // JoinPath adds one slash and tidies nothing, so a trailing slash is doubled. An empty folder
    // name gives a path from the root.
    const std::pair<std::pair<std::string, std::string>, std::string> Joins[] = {
        {{"/srv/music", "Artist"}, "/srv/music/Artist"},
        {{"/srv/music/", "Artist"}, "/srv/music//Artist"},
        {{"", "Artist"}, "/Artist"},
        {{".", "Artist"}, "./Artist"},
    };
    for (const auto& [Args, Joined] : Joins)
        EXPECT_EQ(JoinPath(Args.first, Args.second), Joined);

    EXPECT_EQ(DisplayName("\xC3\x89mile"), QString::fromUtf16(u"\u00C9mile"));
    EXPECT_EQ(DisplayName("caf\xE9.mp3"), QString::fromUtf16(u"caf\uFFFD.mp3"));
}

} // namespace
