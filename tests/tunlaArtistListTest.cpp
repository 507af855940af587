#include "TestSupport.h"

#include "tunlaAlbumList.h"
#include "tunlaArtistList.h"
#include "tunlaMainForm.h"
#include "tunlaPlayAlbum.h"

#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The program's screens on a music root of the test's own, driven with keys as a person
// gives them.
class ArtistListTest : public testing::Test {
protected:
    void Start() { Screens = std::make_unique<TScreens>(Root.Path()); }

    // A key goes to the widget with the focus, or to the active screen when none has it.
    // Enter on "MUSIC", from the main menu.
    void OpenArtistList() {
        ASSERT_EQ(QApplication::focusWidget(), frmTunlaMainForm->GetButton(0));
        Press(Qt::Key_Return);
        ASSERT_TRUE(WaitActive(frmArtistList));
        ASSERT_EQ(QApplication::focusWidget(), List());
    }

    void Escape(QWidget* Uncovered) {
        Press(Qt::Key_Escape);
        ASSERT_TRUE(WaitActive(Uncovered));
    }

    static TListBox* List() { return frmArtistList->GetList(); }
    static int Highlight() { return List()->ItemIndex(); }

    TTempDir Root;
    TErrorRecorder Errors;
    std::unique_ptr<TScreens> Screens;
};

} // namespace

TEST_F(ArtistListTest, ListsTheArtistsInOrderFirstHighlighted) {
    for (const char* Name : {"Charlie", "Alpha", "Bravo"})
        Root.MakeDir(Name);
    Start();
    OpenArtistList();
    EXPECT_EQ(List()->Lines(), QStringList({"Alpha", "Bravo", "Charlie"}));
    EXPECT_EQ(Highlight(), 0);
    ASSERT_NE(frmArtistList->GetSelectedArtist(), nullptr);
    EXPECT_EQ(frmArtistList->GetSelectedArtist()->FName, "Alpha");
    EXPECT_TRUE(Errors.Texts.empty());
}

TEST_F(ArtistListTest, UpOnFirstAndDownOnLastStay) {
    for (const char* Name : {"Alpha", "Bravo", "Charlie"})
        Root.MakeDir(Name);
    Start();
    OpenArtistList();
    Press(Qt::Key_Up);
    EXPECT_EQ(Highlight(), 0);
    for (int Expected : {1, 2, 2}) {
        Press(Qt::Key_Down);
        EXPECT_EQ(Highlight(), Expected);
    }
    EXPECT_EQ(QApplication::focusWidget(), List());
}

TEST_F(ArtistListTest, ReturningFromTheGridKeepsTheHighlight) {
    for (const char* Name : {"Alpha", "Bravo", "Charlie"})
        Root.MakeDir(std::string(Name) + "/Album");
    Start();
    OpenArtistList();
    Press(Qt::Key_Down);
    Press(Qt::Key_Return);
    ASSERT_TRUE(WaitActive(frmAlbumList));
    EXPECT_EQ(frmAlbumList->GetArtistName()->text(), "Bravo");
    ASSERT_EQ(frmAlbumList->CoverCount(), 1);
    EXPECT_EQ(QApplication::focusWidget(), frmAlbumList->Cover(0));

    Escape(frmArtistList);
    EXPECT_FALSE(frmAlbumList->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), List());
    EXPECT_EQ(Highlight(), 1);
    ASSERT_NE(frmArtistList->GetSelectedArtist(), nullptr);
    EXPECT_EQ(frmArtistList->GetSelectedArtist()->FName, "Bravo");
}

TEST_F(ArtistListTest, EscapeUncoversTheMainMenuOnMusic) {
    Root.MakeDir("Alpha");
    Start();
    OpenArtistList();
    Escape(frmTunlaMainForm);
    EXPECT_FALSE(frmArtistList->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), frmTunlaMainForm->GetButton(0));
    EXPECT_TRUE(frmTunlaMainForm->GetButton(0)->Selected());
}

// Files beside the folders are neither artists nor albums. An artist without albums opens a
// grid that shows its name and nothing to select, and still closes with Escape, which then
// reaches the screen itself.
TEST_F(ArtistListTest, FilesAreNoArtistsAndAnArtistWithoutAlbumsOpensAnEmptyGrid) {
    Root.MakeDir("Alpha/Album");
    Root.WriteFile("Alpha/artist.jpg", "a picture");
    Root.MakeDir("Empty");
    Root.WriteFile("Empty/Folder.jpg", "a picture");
    Root.WriteFile("notes.txt", "not music");
    Start();
    OpenArtistList();
    ASSERT_EQ(List()->Lines(), QStringList({"Alpha", "Empty"}));
    // After an artist with albums, whose tiles go while one has the focus.
    Press(Qt::Key_Return);
    ASSERT_TRUE(WaitActive(frmAlbumList));
    ASSERT_EQ(frmAlbumList->CoverCount(), 1);
    Escape(frmArtistList);
    Press(Qt::Key_Down);
    Press(Qt::Key_Return);
    ASSERT_TRUE(WaitActive(frmAlbumList));
    EXPECT_EQ(frmAlbumList->GetArtistName()->text(), "Empty");
    EXPECT_EQ(frmAlbumList->GetAlbumName()->text(), "");
    EXPECT_EQ(frmAlbumList->CoverCount(), 0);
    EXPECT_EQ(frmAlbumList->PageCount(), 0);
    EXPECT_FALSE(frmAlbumList->GetPrev()->isVisible());
    EXPECT_FALSE(frmAlbumList->GetNext()->isVisible());
    EXPECT_FALSE(frmAlbumList->GetPrev()->Selected());
    EXPECT_FALSE(frmAlbumList->GetNext()->Selected());
    for (Qt::Key Key : {Qt::Key_Left, Qt::Key_Up, Qt::Key_Right, Qt::Key_Down, Qt::Key_Return})
        Press(Key);
    EXPECT_TRUE(frmAlbumList->isVisible());

    Escape(frmArtistList);
    EXPECT_FALSE(frmAlbumList->isVisible());
    EXPECT_EQ(Highlight(), 1);
    EXPECT_TRUE(Errors.Texts.empty());
}

namespace {

// The labels on the grid and on the album screen that show Name as it is, markup and all.
int LabelsShowingAsIs(QWidget* Screen, const QString& Name) {
    int Count = 0;
    for (const QLabel* Label : Screen->findChildren<QLabel*>())
        if (Label->isVisibleTo(Screen) && Label->text() == Name &&
            Label->textFormat() == Qt::PlainText)
            ++Count;
    return Count;
}

} // namespace

// On Linux "<", ">" and "&" are ordinary characters of a folder's name.
TEST_F(ArtistListTest, NamesThatLookLikeMarkupShowAsTheyAre) {
    const QString Artist = "<h1>Big", Bold = "<b>Bold Live", Amp = "Tom &amp; Jerry";
    for (const QString& Album : {Bold, Amp})
        Root.MakeDir((Artist + "/" + Album).toStdString());
    Start();
    OpenArtistList();
    Press(Qt::Key_Return);
    ASSERT_TRUE(WaitActive(frmAlbumList));
    ASSERT_EQ(frmAlbumList->CoverCount(), 2);
    const QString First = QString::fromStdString(frmAlbumList->Cover(0)->FAlbum->FName);
    const QString Second = First == Bold ? Amp : Bold;
    // The artist above the grid; each album on its tile, the selected one above the grid too.
    EXPECT_EQ(LabelsShowingAsIs(frmAlbumList, Artist), 1);
    EXPECT_EQ(LabelsShowingAsIs(frmAlbumList, First), 2);
    EXPECT_EQ(LabelsShowingAsIs(frmAlbumList, Second), 1);
    Press(Qt::Key_Right);
    EXPECT_EQ(LabelsShowingAsIs(frmAlbumList, Second), 2);

    Press(Qt::Key_Return);
    ASSERT_TRUE(WaitActive(frmPlayAlbum));
    EXPECT_EQ(LabelsShowingAsIs(frmPlayAlbum, Artist), 1);
    EXPECT_EQ(LabelsShowingAsIs(frmPlayAlbum, Second), 1);
    EXPECT_TRUE(Errors.Texts.empty());
}

// Once a line is highlighted, no click and no selection key leaves the list without one: the
// mouse only moves the highlight, and Enter opens the artist it is on.
TEST_F(ArtistListTest, MouseAndSelectionKeysOnlyMoveTheHighlight) {
    for (const char* Name : {"Alpha", "Bravo", "Charlie"})
        Root.MakeDir(std::string(Name) + "/Album");
    Start();
    OpenArtistList();
    const auto ClickLine = [](int Row, Qt::KeyboardModifiers Modifiers = Qt::NoModifier,
                              bool Double = false) {
        Click(List()->viewport(), LinePoint(List(), Row), Modifiers, Double);
    };
    const struct {
        const char* Action;
        std::function<void()> Do;
        int Highlight;
    } Cases[] = {
        {"click below the last line", [&] { ClickLine(3); }, 1},
        {"Ctrl+click below the last line", [&] { ClickLine(3, Qt::ControlModifier); }, 1},
        {"Ctrl+click on the highlighted line", [&] { ClickLine(1, Qt::ControlModifier); }, 1},
        {"Ctrl+Space", [] { Press(Qt::Key_Space, Qt::ControlModifier); }, 1},
        {"Space", [] { Press(Qt::Key_Space); }, 1},
        {"click on the highlighted line", [&] { ClickLine(1); }, 1},
        {"click on another line", [&] { ClickLine(2); }, 2},
        {"Ctrl+click on another line", [&] { ClickLine(0, Qt::ControlModifier); }, 0},
        {"double click on another line", [&] { ClickLine(2, Qt::NoModifier, true); }, 2},
        {"double click below the last line", [&] { ClickLine(3, Qt::NoModifier, true); }, 1},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Action);
        List()->SetItemIndex(1);
        Case.Do();
        EXPECT_EQ(Highlight(), Case.Highlight);
        EXPECT_EQ(QApplication::activeWindow(), frmArtistList) << "a click opened something";
        Press(Qt::Key_Return);
        ASSERT_TRUE(WaitActive(frmAlbumList));
        EXPECT_EQ(frmAlbumList->GetArtistName()->text(), List()->Items(Case.Highlight));
        Escape(frmArtistList);
    }
}

TEST_F(ArtistListTest, EnterOnAnEmptyListDoesNothing) {
    Start();
    OpenArtistList();
    EXPECT_EQ(List()->Count(), 0);
    EXPECT_EQ(Highlight(), -1);
    EXPECT_EQ(frmArtistList->GetSelectedArtist(), nullptr);
    Press(Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_FALSE(frmAlbumList->isVisible());
    EXPECT_EQ(QApplication::activeWindow(), frmArtistList);
    EXPECT_TRUE(Errors.Texts.empty());
}

// The list is a listing of its binding: a folder made meanwhile shows only after "MUSIC" again,
// which lists the root afresh and starts on the first line.
TEST_F(ArtistListTest, NewArtistShowsOnlyAfterRebinding) {
    for (const char* Name : {"Bravo", "Delta"})
        Root.MakeDir(std::string(Name) + "/Album");
    Start();
    OpenArtistList();
    Press(Qt::Key_Down);
    Root.MakeDir("Charlie/Album");
    Press(Qt::Key_Return);
    ASSERT_TRUE(WaitActive(frmAlbumList));
    Escape(frmArtistList);
    EXPECT_EQ(List()->Lines(), QStringList({"Bravo", "Delta"}));
    EXPECT_EQ(Highlight(), 1);

    Escape(frmTunlaMainForm);
    Root.MakeDir("Alpha/Album");
    OpenArtistList();
    EXPECT_EQ(List()->Lines(), QStringList({"Alpha", "Bravo", "Charlie", "Delta"}));
    EXPECT_EQ(Highlight(), 0);
    // The lines point at the new listing's artists.
    for (int I = 0; I < List()->Count(); ++I)
        EXPECT_EQ(static_cast<TArtistItem*>(List()->Objects(I)),
                  frmTunlaMainForm->FLibrary->GetItem(I));
    Press(Qt::Key_Down);
    Press(Qt::Key_Down);
    Press(Qt::Key_Return);
    ASSERT_TRUE(WaitActive(frmAlbumList));
    EXPECT_EQ(frmAlbumList->GetArtistName()->text(), "Charlie");
}

// A list longer than the screen scrolls, and its scroll bar is drawn in the list's dark
// colours, no lighter than its handle, not in the desktop's light default.
TEST_F(ArtistListTest, ScrollBarIsDarkLikeTheList) {
    for (int I = 0; I < 40; ++I)
        Root.MakeDir("Artist " + std::to_string(I));
    Start();
    OpenArtistList();
    QScrollBar* Bar = List()->verticalScrollBar();
    ASSERT_TRUE(Bar->isVisible());
    const auto Shown = [&] { return Bar->grab().toImage(); };
    const QImage Top = Shown();
    int Lightest = 0;
    for (int Y = 0; Y < Top.height(); ++Y)
        for (int X = 0; X < Top.width(); ++X)
            Lightest = std::max(Lightest, qGray(Top.pixel(X, Y)));
    EXPECT_LT(Lightest, 128);
    // The handle stands out from the groove: where it was, the groove shows once it has moved.
    const QPoint Near(Top.width() / 2, Top.height() / 5);
    Press(Qt::Key_End);
    EXPECT_EQ(Bar->value(), Bar->maximum());
    EXPECT_NE(Shown().pixel(Near), Top.pixel(Near));
}

// With the jump settings on, "The" is filed under the word after it, the number keys go by
// that order, Left and Right by initials, and no jump key opens an artist.
TEST_F(ArtistListTest, JumpSettingsFileArticlesAndStepByInitials) {
    for (const char* Name :
         {"The Beatles", "Abba", "Björk", "Cure", "Pink Floyd", "Queen", "Tom Waits", "The The"})
        Root.MakeDir(std::string(Name) + "/Album");
    Screens = std::make_unique<TScreens>(std::optional<std::string>(
        SettingsFor(Root.Path()) +
        "\"IgnoreArticles\"=\"The ;A \"\n\"LetterJump\"=dword:00000001\n"));
    OpenArtistList();
    EXPECT_EQ(List()->Lines(), QStringList({"Abba", "The Beatles", "Björk", "Cure", "Pink Floyd",
                                            "Queen", "The The", "Tom Waits"}));
    const auto Line = [] { return List()->Items(Highlight()); };
    Press(Qt::Key_2);
    Press(Qt::Key_2);
    EXPECT_EQ(Line(), "The Beatles");
    Press(Qt::Key_8);
    EXPECT_EQ(Line(), "The The");
    Press(Qt::Key_Left);
    EXPECT_EQ(Line(), "Queen");
    Press(Qt::Key_Right);
    EXPECT_EQ(Line(), "The The");
    ASSERT_NE(List()->JumpBadge(), nullptr);
    EXPECT_TRUE(List()->JumpBadge()->IsShown());
    EXPECT_EQ(List()->JumpBadge()->Text(), "T");
    for (const Qt::Key Key : {Qt::Key_0, Qt::Key_1, Qt::Key_P, Qt::Key_Space})
        Press(Key);
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), frmArtistList);
    EXPECT_FALSE(frmAlbumList->isVisible());
    Press(Qt::Key_Return);
    ASSERT_TRUE(WaitActive(frmAlbumList));
    EXPECT_EQ(frmAlbumList->GetArtistName()->text(), "Pink Floyd");
    EXPECT_TRUE(Errors.Texts.empty());
}

namespace {

// The artist list of a music server that goes wrong: one line in the list's place, an empty
// list whose keys do nothing, and nothing shown of the password.
class ServerArtistListTest : public ArtistListTest {
protected:
    void StartOn(const std::string& Url) {
        Screens.reset();
        Screens = std::make_unique<TScreens>(std::optional<std::string>(
            ServerSettingsFor(Url, THostileServer::HostileUser, THostileServer::HostilePassword)));
    }
    static QString Note() {
        QLabel* Line = frmArtistList->GetReadNote();
        return Line->isVisible() ? Line->text() : QString();
    }
};

} // namespace

TEST_F(ServerArtistListTest, AServersTroubleIsOneLineOverAnEmptyList) {
    THostileServer Plain, Secure({}, {}, true);
    ASSERT_TRUE(Plain.Started() && Secure.Started());
    const std::pair<std::string, QString> Cases[] = {
        {Plain.Url("error40"), "The music server refused the user name or password."},
        {Plain.Url("html"),
         QString::fromStdString("No Subsonic music server answers at " + Plain.Url("html") + ".")},
        {Secure.Url("ok"), "The music server's certificate is not trusted: "},
    };
    for (const auto& [Url, Said] : Cases) {
        SCOPED_TRACE(Url);
        StartOn(Url);
        OpenArtistList();
        ASSERT_TRUE(WaitFor([] { return !frmArtistList->Waiting(); }));
        EXPECT_TRUE(Note().startsWith(Said)) << Note().toStdString();
        // Said, not waited for: no sign of waiting before it.
        EXPECT_EQ(frmArtistList->GetReadNote()->Sign(), TWaitNote::TSign::None);
        EXPECT_EQ(List()->Count(), 0);
        Press(Qt::Key_Down);
        Press(Qt::Key_Return);
        QTest::qWait(50);
        EXPECT_FALSE(frmAlbumList->isVisible());
        Escape(frmTunlaMainForm);
    }
    EXPECT_TRUE(Secure.Requests().empty());
    EXPECT_TRUE(Errors.Texts.empty());
}

// A server that does not answer is waited for as a file server is: Reading..., then that it is
// not answering, and Back leaves at once.
TEST_F(ServerArtistListTest, AServerThatDoesNotAnswerIsWaitedForAsAShareIs) {
    THostileServer Server;
    ASSERT_TRUE(Server.Started());
    StartOn(Server.Url("silent"));
    OpenArtistList();
    EXPECT_TRUE(frmArtistList->Waiting());
    EXPECT_EQ(Note(), QString::fromUtf8("Reading\xE2\x80\xA6"));
    ASSERT_TRUE(WaitFor([] { return Note().startsWith("The music server is not answering."); },
                        TfrmBase::NotAnsweringMs + 2000));
    EXPECT_TRUE(Note().endsWith(QString::fromUtf8("Still waiting\xE2\x80\xA6")));
    Escape(frmTunlaMainForm);
    EXPECT_FALSE(frmArtistList->isVisible());
}

// A server's artist list takes the number keys and Left and Right as a folder's does, in the
// order its articles make.
TEST_F(ServerArtistListTest, AServersArtistListJumpsByItsOwnOrder) {
    for (const char* Name : {"Abba", "The Beatles", "Cure", "Pink Floyd", "Queen"})
        MakeSong(Root.MakeDir(std::string(Name) + "/Album") + "/01 a.mp3", 0.2);
    TSupysonic Server(Root.Path());
    if (!Server.Started())
        GTEST_SKIP() << Server.SkipReason();
    Screens.reset();
    Screens = std::make_unique<TScreens>(std::optional<std::string>(
        ServerSettingsFor(Server.Url(), TSupysonic::SupysonicUser, TSupysonic::SupysonicPassword,
                          "\"IgnoreArticles\"=\"The \"\n\"LetterJump\"=dword:00000001\n")));
    OpenArtistList();
    ASSERT_TRUE(WaitFor([] { return !frmArtistList->Waiting(); }));
    EXPECT_EQ(List()->Lines(), QStringList({"Abba", "The Beatles", "Cure", "Pink Floyd", "Queen"}));
    const auto Line = [] { return List()->Items(Highlight()); };
    Press(Qt::Key_7);
    EXPECT_EQ(Line(), "Pink Floyd");
    Press(Qt::Key_2);
    Press(Qt::Key_2);
    EXPECT_EQ(Line(), "The Beatles");
    Press(Qt::Key_Right);
    EXPECT_EQ(Line(), "Cure");
    ASSERT_NE(List()->JumpBadge(), nullptr);
    EXPECT_EQ(List()->JumpBadge()->Text(), "C");
    Press(Qt::Key_Return);
    ASSERT_TRUE(WaitActive(frmAlbumList));
    EXPECT_EQ(frmAlbumList->GetArtistName()->text(), "Cure");
    EXPECT_TRUE(Errors.Texts.empty());
}
