#include "tunlaBaseForm.h"

#include "TVButton.h"
#include "TestSupport.h"
#include "platform/system/Background.h"
#include "platform/toolkit/Application.h"
#include "tunlaAlbumList.h"
#include "tunlaArtistList.h"
#include "tunlaMainForm.h"
#include "tunlaPlayAlbum.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// One desktop layout and the top left corner a screen should get on it. Desktop is the rectangle
// around all monitors; PrimaryOrigin is the primary monitor's top left corner within it.
struct TCentreCase {
    const char* Situation;
    QRect Desktop;
    QPoint PrimaryOrigin;
    QPoint Expected;
};

// On each axis the offset is half the space left over, rounded down and never below 0, and the
// primary origin is added to it. A width of 1025 leaves 225, so x is 112; a width of 640 would
// give -80 and is held at 0. With the primary monitor on the right of a 2048 wide desktop, x is
// 624 + 1024 = 1648.
TEST(BaseScreen, CentresOnTheWholeDesktopFromThePrimaryOrigin) {
    const TCentreCase Cases[] = {
        {"1024 x 768", {0, 0, 1024, 768}, {0, 0}, {112, 84}},
        {"odd sizes drop the half pixel", {0, 0, 1025, 769}, {0, 0}, {112, 84}},
        {"800 x 600", {0, 0, 800, 600}, {0, 0}, {0, 0}},
        {"smaller than the screen", {0, 0, 640, 480}, {0, 0}, {0, 0}},
        {"each axis clamped alone", {0, 0, 1024, 480}, {0, 0}, {112, 0}},
        {"two side by side", {0, 0, 2048, 768}, {0, 0}, {624, 84}},
        {"primary on the right", {0, 0, 2048, 768}, {1024, 0}, {1648, 84}},
        {"primary below", {0, 0, 1024, 1536}, {0, 768}, {112, 1236}},
    };
    for (const TCentreCase& Case : Cases)
        EXPECT_EQ(TForm::DesktopCenteredPosition(Case.Desktop, {800, 600}, Case.PrimaryOrigin),
                  Case.Expected)
            << Case.Situation;
}

// The last character decides, by its code compared with that of the full stop. The apostrophe,
// ")", "-" and "!" come before it and leave the text alone, while letters, digits, "/" and "é"
// come after it and get the stop. A text ending in a full stop is not given a second one, and an
// empty text stays empty.
TEST(BaseScreen, ErrorBoxAddsAFullStopOnlyAfterCharactersAboveIt) {
    const std::pair<QString, QString> Cases[] = {
        {"Invalid data type for 'MusicRoot'", "Invalid data type for 'MusicRoot'"},
        {"abc", "abc."},
        {"x.", "x."},
        {"", ""},
        {"code 3", "code 3."},
        {"path/", "path/."},
        {"(a)", "(a)"},
        {"wait-", "wait-"},
        {"oops!", "oops!"},
        {QString::fromUtf8("Café"), QString::fromUtf8("Café.")},
    };
    for (const auto& [Message, Shown] : Cases)
        EXPECT_EQ(TApplication::ErrorBoxText(Message), Shown) << Message.toStdString();
}

// A box's own loop takes whatever comes meanwhile (bus calls, the player's events): what fails
// there is told in the box that is up, never in one opened inside it.
TEST(BaseScreen, ErrorsWhileABoxIsUpAreFoldedIntoIt) {
    // Counts how often the box function is called. It must stay at 1 although thirteen more errors
    // are reported from inside that call.
    int Boxes = 0;
    QString Folded;
    Application->SetErrorBox([&](const QString&, const QString&) {
        ++Boxes;
        // The same text three times over takes one line in the box and adds nothing to the count
        // of those left out.
        for (int I = 0; I < 3; ++I)
            Application->ShowErrorText("event queue full");
        // Ten different texts overflow the box. With "first" and "event queue full" there are
        // twelve distinct errors; five are shown, and error 3 to error 9 make up the "(7 more)".
        for (int I = 0; I < 10; ++I)
            Application->ShowErrorText(QString("error %1").arg(I));
        Folded = Application->OpenErrorText();
    });
    Application->ShowErrorText("first");
    EXPECT_EQ(Boxes, 1);
    EXPECT_EQ(Folded, "first.\nevent queue full.\nerror 0.\nerror 1.\nerror 2.\n(7 more)");
    // Once the box has returned, its text is gone, so the next error opens a box of its own
    // instead of joining the old one.
    EXPECT_EQ(Application->OpenErrorText(), "");
    Application->ShowErrorText("later");
    EXPECT_EQ(Boxes, 2);
    // An empty function brings back the real message box, which the rest of this test needs.
    Application->SetErrorBox({});

    // The real box shows what is folded into it.
    QStringList Shown;
    int BoxesUp = 0;
    // Queued before the box opens, because ShowErrorText does not return while the box is up. The
    // box's own event loop runs this function.
    QTimer::singleShot(0, [&] {
        Application->ShowErrorText("second");
        for (QWidget* Window : QApplication::topLevelWidgets())
            if (auto* Box = qobject_cast<QMessageBox*>(Window); Box && Box->isVisible()) {
                ++BoxesUp;
                Shown << Box->text();
                // Without this the box would wait for a person and ShowErrorText below would never
                // return.
                Box->accept();
            }
    });
    Application->ShowErrorText("first");
    EXPECT_EQ(BoxesUp, 1);
    EXPECT_EQ(Shown, QStringList{"first.\nsecond."});
}

// The folder is dropped first, then the name is cut at its first full stop; the other way round,
// "./tUnLa" would be cut at its leading dot. The first letter keeps its case and the rest become
// small, so "TUNLA.X.Y" gives "Tunla" and "My Player" gives "My player".
TEST(BaseScreen, TitleIsTheExecutableNameCutAtItsFirstFullStop) {
    const std::pair<QString, QString> Cases[] = {
        {"tunla", "tunla"},     {"/usr/bin/tunla.bin", "tunla"}, {"TUNLA.X.Y", "Tunla"},
        {"./tUnLa", "tunla"},   {"/opt/My Player", "My player"}, {"", ""},
        {"ÉMILE.bin", "Émile"},
    };
    for (const auto& [Path, Title] : Cases)
        EXPECT_EQ(TApplication::TitleFromExecutable(Path), Title) << Path.toStdString();
    EXPECT_EQ(Application->Title(), "tunla");
}

// A TV button that writes down the keys it gets, and whether its screen still showed then.
class TKeyProbe : public TTVButton {
public:
    using TTVButton::TTVButton;
    std::vector<Word> Keys;
    // Runs parallel to Keys: entry N tells whether the window was visible when key N arrived.
    std::vector<bool> ScreenShowing;
    int Releases = 0;

protected:
    void keyReleaseEvent(QKeyEvent* Event) override {
        ++Releases;
        TTVButton::keyReleaseEvent(Event);
    }
    // Records before handing the key to the base class, since Key is a reference and may be
    // changed there. A key that arrives as 0 is not recorded, so Keys lists just those that were
    // still live when they reached the control.
    void KeyDown(Word& Key, TShiftState Shift) override {
        if (Key != 0) {
            Keys.push_back(Key);
            ScreenShowing.push_back(window()->isVisible());
        }
        TTVButton::KeyDown(Key, Shift);
    }
};

// A bare screen with two buttons, one below the other, so that Down goes from First to Second and
// Up goes back.
class TTestScreen : public TfrmBase {
public:
    TTestScreen() {
        First = new TKeyProbe(this);
        First->SetBounds(300, 100, 200, 80);
        Second = new TKeyProbe(this);
        Second->SetBounds(300, 300, 200, 80);
        // Takes the place of the screen's key handler to count the calls. CountedKeyDown must pass
        // each key on to FormKeyDown, or Escape would no longer close the screen.
        OnKeyDown = TEvent<Word&, TShiftState>(this, &TTestScreen::CountedKeyDown);
    }
    TKeyProbe* First;
    TKeyProbe* Second;
    int Previews = 0;

private:
    void CountedKeyDown(QObject* Sender, Word& Key, TShiftState Shift) {
        ++Previews;
        FormKeyDown(Sender, Key, Shift);
    }
};

// A handler that fails, for checking that an exception in OnHide does not stop the hiding.
struct TThrower {
    int Calls = 0;
    void Throw(QObject*) {
        ++Calls;
        throw std::runtime_error("Cannot hide");
    }
};

// Sends a press and its release to the widget that has the focus. A failed assertion here ends
// this function only, not the test that called it.
void PressOnFocus(Qt::Key Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
    QWidget* Target = QApplication::focusWidget();
    ASSERT_NE(Target, nullptr);
    QTest::keyClick(Target, Key, Modifiers);
}

// Two screens of the base kind, the upper one showing above the lower one.
class BaseScreenStack : public ::testing::Test {
protected:
    void SetUp() override {
        Lower.Show();
        ASSERT_TRUE(WaitActive(&Lower));
        // Second is chosen because a screen starts on First: finding the focus on Second later
        // proves that it was kept, not set anew.
        Lower.Second->SetSelected(true);
        ASSERT_EQ(QApplication::focusWidget(), Lower.Second);
        Upper.Show();
        ASSERT_TRUE(WaitActive(&Upper));
        ASSERT_EQ(QApplication::focusWidget(), Upper.First);
    }
    // The state expected once Upper has gone: Lower is active, its focus is where SetUp left it,
    // and it alone is in the showing stack.
    void ExpectLowerActiveWithItsFocus() {
        EXPECT_FALSE(Upper.isVisible());
        ASSERT_TRUE(WaitActive(&Lower));
        EXPECT_EQ(QApplication::focusWidget(), Lower.Second);
        EXPECT_EQ(TForm::ShowingStack(), std::vector<TForm*>{&Lower});
    }

    TTestScreen Lower;
    TTestScreen Upper;
};

TEST_F(BaseScreenStack, ScreensAreFramelessOnTopAndCentredOnce) {
    EXPECT_EQ(Upper.size(), QSize(800, 600));
    EXPECT_TRUE(Upper.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(Upper.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(Upper.windowTitle(), "frmBase");
    // The union of all monitors, the same rectangle that the placement cases call Desktop.
    QRect Desktop;
    for (const QScreen* Screen : QGuiApplication::screens())
        Desktop = Desktop.united(Screen->geometry());
    EXPECT_EQ(Upper.pos(),
              TForm::DesktopCenteredPosition(
                  Desktop, {800, 600}, QGuiApplication::primaryScreen()->geometry().topLeft()));
    EXPECT_EQ(TForm::ShowingStack(), (std::vector<TForm*>{&Lower, &Upper}));

    // Later showings keep the place.
    Upper.Hide();
    // Moved while hidden, to a place that centring would not give. If showing centred the screen
    // each time, the position below would not be (5, 7).
    Upper.move(5, 7);
    Upper.Show();
    EXPECT_EQ(Upper.pos(), QPoint(5, 7));
}

TEST_F(BaseScreenStack, EscapeWithAnyModifierHidesTheTopScreenAndTheOneBeneathTakesOver) {
    for (const Qt::KeyboardModifiers Modifiers :
         {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
        SCOPED_TRACE(int(Modifiers));
        // The first round uses the screen that SetUp showed; the second has to show it again, as
        // the first Escape hid it.
        if (!Upper.isVisible()) {
            Upper.Show();
            ASSERT_TRUE(WaitActive(&Upper));
        }
        PressOnFocus(Qt::Key_Escape, Modifiers);
        ExpectLowerActiveWithItsFocus();
    }
    // The screen saw the key first, and left it for the control.
    EXPECT_EQ(Upper.First->Keys, (std::vector<Word>{VK_ESCAPE, VK_ESCAPE}));
    // False both times: the screen had already hidden itself when its button got the key, so the
    // screen's handler runs before the control's.
    EXPECT_EQ(Upper.First->ScreenShowing, (std::vector<bool>{false, false}));
}

// close() stands in for a close request from the window manager. It must leave the stack as Escape
// does, with Lower active and its focus kept.
TEST_F(BaseScreenStack, CloseRequestFromTheSystemActsAsEscape) {
    Upper.close();
    ExpectLowerActiveWithItsFocus();
}

TEST_F(BaseScreenStack, ErrorInTheHideHandlerIsShownAndHidingGoesOn) {
    TErrorRecorder Errors;
    TThrower Thrower;
    Upper.OnHide = TNotifyEvent(&Thrower, &TThrower::Throw);
    PressOnFocus(Qt::Key_Escape);
    EXPECT_EQ(Thrower.Calls, 1);
    // The exception's text goes through the same wording as other errors, which adds the full stop
    // to "Cannot hide".
    EXPECT_EQ(Errors.Texts, std::vector<QString>{"Cannot hide."});
    EXPECT_EQ(Errors.Titles, std::vector<QString>{"tunla"});
    ExpectLowerActiveWithItsFocus();
}

// The window manager may still give keys to a screen that has just been covered or hidden.
TEST_F(BaseScreenStack, KeysGivenToAnotherScreenGoToTheTopScreensFocusOnce) {
    // The key is aimed at the covered screen. The press is passed to Upper.First, where Down moves
    // the selection to Upper.Second, and the release then goes to that new focus.
    QTest::keyClick(Lower.Second, Qt::Key_Down);
    EXPECT_EQ(Upper.First->Keys, std::vector<Word>{VK_DOWN});
    EXPECT_TRUE(Upper.Second->Selected());
    // The release follows the focus that the press moved.
    EXPECT_EQ(Upper.Second->Releases, 1);
    EXPECT_EQ(Lower.Second->Releases, 0);

    QTest::keyClick(Lower.Second, Qt::Key_Escape);
    // One preview for Down and one for Escape. A key passed on twice, or seen by both screens,
    // would show here or in Lower.Previews.
    EXPECT_EQ(Upper.Previews, 2);
    EXPECT_EQ(Upper.Second->Keys, std::vector<Word>{VK_ESCAPE});
    EXPECT_EQ(Upper.Second->ScreenShowing, std::vector<bool>{false});
    // Only the top screen closed.
    EXPECT_EQ(Lower.Previews, 0);
    ExpectLowerActiveWithItsFocus();

    // Now the hidden screen's keys go to the one beneath it.
    QTest::keyClick(Upper.Second, Qt::Key_Up);
    // Still just the Escape from before: the hidden screen no longer takes keys, even those sent
    // straight to its own button.
    EXPECT_EQ(Upper.Second->Keys, std::vector<Word>{VK_ESCAPE});
    EXPECT_EQ(Lower.Previews, 1);
    EXPECT_EQ(Lower.Second->Keys, std::vector<Word>{VK_UP});
    EXPECT_TRUE(Lower.First->Selected());
    // Up selects First but is delivered once, to Second, which had the focus. First must not get
    // the same key again after the selection moves.
    EXPECT_TRUE(Lower.First->Keys.empty());
    EXPECT_TRUE(Lower.isVisible());
}

// Passing keys on applies to screens only. A plain window such as this line edit keeps its text,
// and Escape in it must not close the screen on top.
TEST_F(BaseScreenStack, WindowsThatAreNotScreensKeepTheirKeys) {
    QLineEdit Box;
    Box.show();
    QTest::keyClicks(&Box, "ok");
    QTest::keyClick(&Box, Qt::Key_Escape);
    EXPECT_EQ(Box.text(), "ok");
    EXPECT_EQ(Upper.Previews, 0);
    EXPECT_TRUE(Upper.First->Keys.empty());
    EXPECT_TRUE(Upper.isVisible());
}

TEST(BaseScreen, EscapeOnTheArtistListReturnsToMusicEscapeOnTheMenuEndsTheProgram) {
    TTempDir Music;
    Music.MakeDir("Artist");
    TScreens Screens(Music.Path());
    TTVButton* MusicButton = frmTunlaMainForm->GetButton(0);
    ASSERT_EQ(QApplication::focusWidget(), MusicButton);

    PressOnFocus(Qt::Key_Return);
    ASSERT_TRUE(frmArtistList->isVisible());
    ASSERT_TRUE(WaitActive(frmArtistList));
    PressOnFocus(Qt::Key_Escape);
    EXPECT_FALSE(frmArtistList->isVisible());
    ASSERT_TRUE(WaitActive(frmTunlaMainForm));
    EXPECT_EQ(QApplication::focusWidget(), MusicButton);
    EXPECT_TRUE(MusicButton->Selected());
    EXPECT_FALSE(Application->Terminated());

    PressOnFocus(Qt::Key_Escape);
    EXPECT_TRUE(Application->Terminated());
    // The main menu stays on view until the screens are destroyed.
    EXPECT_TRUE(frmTunlaMainForm->isVisible());
    // The flag lives in Application, not in the screens, so it would carry over into the next
    // test.
    Application->ResetTerminated();
}

// Escape as a held key sends it: a first press, then repeats, each press with its release.
void EscapeHeld(bool Repeat) {
    QWidget* Target = QApplication::focusWidget();
    if (!Target)
        Target = QApplication::activeWindow();
    ASSERT_NE(Target, nullptr);
    QTest::simulateEvent(Target, true, Qt::Key_Escape, Qt::NoModifier, QString(), Repeat);
    QTest::simulateEvent(Target, false, Qt::Key_Escape, Qt::NoModifier, QString(), Repeat);
}

// A held Back walks back to the main menu and stops there; only a fresh press ends the program.
TEST(BaseScreen, HeldEscapeClosesTheScreensAboveTheMainMenuOnly) {
    TTempDir Music;
    Music.MakeDir("Artist/Album");
    TScreens Screens(Music.Path());
    for (QWidget* Next : {static_cast<QWidget*>(frmArtistList), static_cast<QWidget*>(frmAlbumList),
                          static_cast<QWidget*>(frmPlayAlbum)}) {
        PressOnFocus(Qt::Key_Return);
        ASSERT_TRUE(WaitActive(Next));
    }
    // Each step is one Escape and the screen that must then be on top. The fresh press closes the
    // album screen, two repeats walk back to the main menu, and the last two repeats find it there
    // and change nothing.
    const struct {
        bool Repeat;
        TForm* Top;
    } Steps[] = {{false, frmAlbumList},
                 {true, frmArtistList},
                 {true, frmTunlaMainForm},
                 {true, frmTunlaMainForm},
                 {true, frmTunlaMainForm}};
    for (const auto& Step : Steps) {
        EscapeHeld(Step.Repeat);
        ASSERT_TRUE(WaitActive(Step.Top));
        EXPECT_EQ(TForm::ShowingStack().back(), Step.Top);
        EXPECT_FALSE(Application->Terminated());
    }
    EXPECT_EQ(QApplication::focusWidget(), frmTunlaMainForm->GetButton(0));
    EscapeHeld(false);
    EXPECT_TRUE(Application->Terminated());
    Application->ResetTerminated();
}

TEST(BaseScreen, EscapeOnTheMainMenuEndsTheMessageLoop) {
    TTempDir Music;
    TScreens Screens(Music.Path());
    // Should the loop not end, this ends it, and the test fails instead of hanging.
    QTimer Safety;
    Safety.setSingleShot(true);
    bool SafetyFired = false;
    QObject::connect(&Safety, &QTimer::timeout, [&] {
        SafetyFired = true;
        QCoreApplication::exit(1);
    });
    Safety.start(5000);
    // Queued before Run, which does not return until its loop ends, so the key has to come from
    // inside the loop.
    QTimer::singleShot(0, [] { PressOnFocus(Qt::Key_Escape); });
    Application->Run();
    EXPECT_FALSE(SafetyFired);
    EXPECT_TRUE(Application->Terminated());
    // Run destroys the screens when its loop ends.
    EXPECT_EQ(Application->MainForm(), nullptr);
    EXPECT_TRUE(TForm::ShowingStack().empty());
    Application->ResetTerminated();
}

// The program's screens on a music root behind the test file system.
class WaitingScreenTest : public testing::Test {
protected:
    void SetUp() override {
        for (const char* Artist : {"Alpha", "Bravo", "Charlie"})
            for (const char* Album : {"One", "Two"})
                Music.WriteFile(std::string(Artist) + "/" + Album + "/Song.mp3");
        Share = std::make_unique<TSlowShare>(Music.Path());
        if (!Share->Mounted())
            GTEST_SKIP() << Share->SkipReason();
        Screens = std::make_unique<TScreens>(Share->Path());
    }
    // This runs after a skipped SetUp as well, when Screens is still null. The screens go before
    // the share, because their music root lies on it.
    void TearDown() override {
        // The share answers again before the screens go, so no listing stays held.
        if (Share)
            Share->Control("0");
        Screens.reset();
        Share.reset();
    }

    // The screens started again on Kept, the folder of their state, after Alpha's album Two
    // played its song Tune: the library is unread, and Tune waits to be resumed.
    void RestartWithTuneToResume(const TTempDir& Kept) {
        MakeSong(Music.At("Alpha/Two/Song.mp3"), 1);
        MakeSong(Music.At("Alpha/Two/Tune.mp3"), 30);
        const auto Start = [&] {
            Screens.reset();
            Screens =
                std::make_unique<TScreens>(SettingsFor(Share->Path()), "ao=null\n", Kept.Path());
        };
        Start();
        for (const int Key : {Qt::Key_Return, Qt::Key_Return, Qt::Key_Right, Qt::Key_Return})
            Press(Key);
        ASSERT_TRUE(WaitActive(frmPlayAlbum));
        Press(Qt::Key_Down);
        Press(Qt::Key_Return);
        ASSERT_TRUE(
            WaitFor([&] { return frmTunlaMainForm->GetPlayer()->FileName() == TunePath(); }));
        Start();
        ASSERT_TRUE(frmTunlaMainForm->GetPlayback()->PendingResume());
        ASSERT_FALSE(frmTunlaMainForm->FLibrary->IsScanned());
    }
    std::string TunePath() const { return Share->Path() + "/Alpha/Two/Tune.mp3"; }

    static QStringList ArtistLines() { return frmArtistList->GetList()->Lines(); }
    // The text of a screen's read note, or an empty string when the note is hidden, so one
    // comparison covers both.
    static QString Note(TfrmBase* Screen) {
        return Screen->GetReadNote()->isVisible() ? Screen->GetReadNote()->text() : QString();
    }

    TTempDir Music;
    TErrorRecorder Errors;
    std::unique_ptr<TSlowShare> Share;
    std::unique_ptr<TScreens> Screens;
};

TEST_F(WaitingScreenTest, KeysTypedWhileTheArtistsAreReadActOnThemInOrder) {
    Share->Control("hang");
    Press(Qt::Key_Return);
    ASSERT_TRUE(WaitActive(frmArtistList));
    EXPECT_TRUE(frmArtistList->Waiting());
    EXPECT_EQ(Note(frmArtistList), QString::fromUtf8("Reading\xE2\x80\xA6"));
    EXPECT_TRUE(ArtistLines().isEmpty());
    Press(Qt::Key_Down);
    Press(Qt::Key_Down);
    Press(Qt::Key_Up);
    Press(Qt::Key_Return); // opens Bravo's grid once the artists are there
    // The note starts as "Reading" and changes by itself when the share stays silent for long
    // enough; the hang is still on at this point.
    ASSERT_TRUE(WaitFor([] { return Note(frmArtistList).startsWith("The music folder"); }, 10000));
    EXPECT_EQ(Note(frmArtistList), "The music folder is not answering. Still waiting\xE2\x80\xA6");
    EXPECT_TRUE(frmAlbumList->isHidden());
    Share->Control("0");
    ASSERT_TRUE(WaitActive(frmAlbumList, 10000));
    EXPECT_EQ(ArtistLines(), QStringList({"Alpha", "Bravo", "Charlie"}));
    EXPECT_EQ(frmArtistList->GetSelectedArtist()->FName, "Bravo");
    EXPECT_TRUE(Note(frmArtistList).isEmpty());
    ASSERT_TRUE(WaitFor([] { return frmAlbumList->CoverCount() == 2; }));
    EXPECT_EQ(frmAlbumList->GetArtistName()->text(), "Bravo");
    EXPECT_TRUE(Errors.Texts.empty());
}

// Escape is not queued behind the other keys but closes the waiting screen at once. The Right
// typed before it must go with the grid, or Charlie's grid would open on its second tile.
TEST_F(WaitingScreenTest, BackLeavesAWaitingGridAtOnceAndItsLateAnswerIsDropped) {
    Press(Qt::Key_Return);
    // Bravo is the second artist.
    ASSERT_TRUE(WaitActive(frmArtistList));
    Share->Control("hang");
    Press(Qt::Key_Down);
    Press(Qt::Key_Return);
    ASSERT_TRUE(WaitActive(frmAlbumList));
    EXPECT_TRUE(frmAlbumList->Waiting());
    EXPECT_EQ(frmAlbumList->CoverCount(), 0);
    Press(Qt::Key_Right);
    Press(Qt::Key_Escape);
    EXPECT_TRUE(frmAlbumList->isHidden());
    EXPECT_FALSE(frmAlbumList->Waiting());
    ASSERT_TRUE(WaitActive(frmArtistList));
    // Charlie's grid, asked for after Bravo's was left, comes whole and keeps its first tile.
    Share->Control("0");
    Press(Qt::Key_Down);
    Press(Qt::Key_Return);
    ASSERT_TRUE(WaitActive(frmAlbumList, 10000));
    // Waits for Bravo's late listing too, then lets its result be delivered, so that the checks
    // below would see it if it were wrongly taken.
    ASSERT_TRUE(WaitFor([] { return Background::Running() == 0; }, 10000));
    QCoreApplication::processEvents();
    EXPECT_EQ(frmAlbumList->GetArtistName()->text(), "Charlie");
    ASSERT_EQ(frmAlbumList->CoverCount(), 2);
    EXPECT_EQ(frmAlbumList->Cover(0)->FAlbum->FArtist->FName, "Charlie");
    EXPECT_TRUE(frmAlbumList->Cover(0)->Selected());
    EXPECT_TRUE(frmPlayAlbum->isHidden());
    // Bravo's listing came back after all, and nothing took it.
    EXPECT_FALSE(frmTunlaMainForm->FLibrary->GetItem(1)->IsScanned());
}

// Leaving an album before its listing comes must drop the request to play it, while keys typed for
// an album that does come are kept and acted on.
TEST_F(WaitingScreenTest, AnAlbumWhoseListingNeverCameStartsNoSongAndKeysWaitForOneThatCame) {
    MakeSong(Music.At("Alpha/Two/Song.mp3"), 1);
    MakeSong(Music.At("Alpha/Two/Tune.mp3"), 1);
    TMediaPlayer* Player = frmTunlaMainForm->GetPlayer();
    Press(Qt::Key_Return);
    ASSERT_TRUE(WaitActive(frmArtistList));
    Press(Qt::Key_Return);
    ASSERT_TRUE(WaitActive(frmAlbumList));
    Share->Control("hang");
    Press(Qt::Key_Return);
    ASSERT_TRUE(WaitActive(frmPlayAlbum));
    EXPECT_TRUE(frmPlayAlbum->Waiting());
    EXPECT_EQ(frmPlayAlbum->GetAlbumName()->text(), "One");
    // The album's name is shown at once, but the screen holds no album until the listing has
    // arrived.
    EXPECT_EQ(frmPlayAlbum->FAlbum, nullptr);
    Press(Qt::Key_Escape);
    ASSERT_TRUE(WaitActive(frmAlbumList));
    Share->Control("0");
    ASSERT_TRUE(WaitFor([] { return Background::Running() == 0; }, 10000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(Player->HasFile());
    EXPECT_TRUE(frmPlayAlbum->isHidden());

    // The next album: Down and Enter typed while it is read play its second song, Tune.
    Share->Control("hang");
    Press(Qt::Key_Right);
    Press(Qt::Key_Return);
    ASSERT_TRUE(WaitActive(frmPlayAlbum));
    ASSERT_TRUE(frmPlayAlbum->Waiting());
    Press(Qt::Key_Down);
    Press(Qt::Key_Return);
    EXPECT_FALSE(Player->HasFile());
    Share->Control("0");
    ASSERT_TRUE(WaitFor([] { return !frmPlayAlbum->Waiting(); }, 10000));
    EXPECT_EQ(frmPlayAlbum->GetSongList()->Lines(), QStringList({"Song", "Tune"}));
    EXPECT_EQ(frmPlayAlbum->GetSongList()->ItemIndex(), 1);
    EXPECT_EQ(Player->FileName(), Share->Path() + "/Alpha/Two/Tune.mp3");
}

TEST_F(WaitingScreenTest, APlayKeyResumeListsTheFoldersAboveItsAlbumAwayFromTheScreens) {
    const TTempDir State;
    ASSERT_NO_FATAL_FAILURE(RestartWithTuneToResume(State));
    const std::string Tune = TunePath();

    Share->Control("hang");
    PressKey(Qt::Key_MediaPlay);
    ASSERT_TRUE(WaitActive(frmPlayAlbum));
    EXPECT_TRUE(frmPlayAlbum->Waiting());
    EXPECT_EQ(frmPlayAlbum->GetArtistName()->text(), "Alpha");
    EXPECT_EQ(frmPlayAlbum->GetAlbumName()->text(), "Two");
    EXPECT_FALSE(frmTunlaMainForm->GetPlayer()->HasFile());
    Share->Control("0");
    ASSERT_TRUE(WaitFor([&] { return frmTunlaMainForm->GetPlayer()->FileName() == Tune; }, 10000));
    EXPECT_EQ(frmPlayAlbum->GetSongList()->Lines(), QStringList({"Song", "Tune"}));
    EXPECT_EQ(frmPlayAlbum->GetSongList()->ItemIndex(), 1);
    EXPECT_TRUE(Errors.Texts.empty());
}

// The play key while the grid waits for an artist never listed, whose album the resume plays:
// both would read that artist, and the one that came second would destroy the albums the other
// screen holds. The album screen shown over the grid leaves the grid's listing unanswered.
TEST_F(WaitingScreenTest, APlayKeyResumeOverAWaitingGridLeavesTheGridWithoutItsListing) {
    const TTempDir State;
    ASSERT_NO_FATAL_FAILURE(RestartWithTuneToResume(State));
    const std::string Tune = TunePath();

    Press(Qt::Key_Return);
    ASSERT_TRUE(WaitActive(frmArtistList));
    Share->Control("hang");
    Press(Qt::Key_Return);
    ASSERT_TRUE(WaitActive(frmAlbumList));
    ASSERT_TRUE(frmAlbumList->Waiting());
    PressKey(Qt::Key_MediaPlay);
    ASSERT_TRUE(WaitActive(frmPlayAlbum));
    EXPECT_FALSE(frmAlbumList->Waiting());
    Share->Control("0");
    ASSERT_TRUE(WaitFor([&] { return frmTunlaMainForm->GetPlayer()->FileName() == Tune; }, 10000));
    ASSERT_TRUE(WaitFor([] { return Background::Running() == 0; }, 10000));
    QCoreApplication::processEvents();
    TArtistItem* Alpha = frmTunlaMainForm->FLibrary->GetItem(0);
    EXPECT_EQ(frmPlayAlbum->FAlbum, Alpha->GetItem(1));
    EXPECT_EQ(frmPlayAlbum->GetSongList()->Lines(), QStringList({"Song", "Tune"}));
    EXPECT_EQ(frmAlbumList->CoverCount(), 0);
    EXPECT_TRUE(Errors.Texts.empty());
}

// On the grid, whose picture has bright streaks where the line stands: the line reads at 4.5:1
// at least, its sign moves while the grid waits, and no timer runs once the tiles have come.
TEST_F(WaitingScreenTest, TheWaitingLineReadsOverAnyPictureAndItsSignMovesOnlyWhileItWaits) {
    Press(Qt::Key_Return);
    ASSERT_TRUE(WaitActive(frmArtistList));
    Share->Control("hang");
    Press(Qt::Key_Return);
    ASSERT_TRUE(WaitActive(frmAlbumList));
    const TWaitNote* Line = frmAlbumList->GetReadNote();
    ASSERT_TRUE(Line->isVisible());
    EXPECT_TRUE(Line->SignRuns());
    const QRect Place = Line->geometry();
    const auto Shown = [&] { return frmAlbumList->grab().toImage(); };
    const QImage First = Shown();
    const QRect Text = Line->contentsRect().translated(Place.topLeft());
    // The backing along the line's whole width, above its text.
    const auto Backing = [&] {
        const QRect At = Line->geometry();
        return QRect(At.left() + 6, At.top() + 1, At.width() - 12, 4);
    };
    EXPECT_GE(WorstContrast(First, Text, Backing()), 4.5);
    // Its box holds its text: as high as its one line, within the tiles' place.
    EXPECT_LE(Place.height(), 2 * Line->fontMetrics().height());
    EXPECT_TRUE(QRect(250, 100, 530, 390).contains(Place));
    const QRect Sign(Place.left(), Place.top(), Text.left() - Place.left(), Place.height());
    QTest::qWait(300);
    EXPECT_NE(First.copy(Sign), Shown().copy(Sign));
    // Still waiting after a while, the line says so, on its backing, the sign going on.
    ASSERT_TRUE(WaitFor([&] { return Line->text().startsWith("The music folder"); }, 10000));
    EXPECT_TRUE(Line->SignRuns());
    EXPECT_GE(WorstContrast(Shown(), Line->contentsRect().translated(Line->pos()), Backing()), 4.5);
    Share->Control("0");
    ASSERT_TRUE(WaitFor([] { return frmAlbumList->CoverCount() == 2; }, 10000));
    EXPECT_FALSE(Line->isVisible());
    EXPECT_FALSE(Line->SignRuns());
    // A share that has gone: the line stays, still.
    Press(Qt::Key_Escape);
    ASSERT_TRUE(WaitActive(frmArtistList));
    Share->Control("ENOTCONN");
    Press(Qt::Key_Down);
    Press(Qt::Key_Return);
    ASSERT_TRUE(WaitActive(frmAlbumList));
    ASSERT_TRUE(WaitFor([&] { return Line->isVisible() && !frmAlbumList->Waiting(); }));
    EXPECT_EQ(Line->text(), "The music folder is not answering.");
    EXPECT_FALSE(Line->SignRuns());
    EXPECT_TRUE(Errors.Texts.empty());
}

// Unlike a hang, an error answers at once: the screen is not waiting, and its note lacks "Still
// waiting". The failure is told in the note and not in an error box, so Errors stays empty.
TEST_F(WaitingScreenTest, AShareThatHasGoneListsNothingAndSaysItIsNotAnswering) {
    for (const char* Error : {"ENOTCONN", "EIO", "ESTALE"}) {
        Share->Control(Error);
        Press(Qt::Key_Return);
        ASSERT_TRUE(WaitActive(frmArtistList)) << Error;
        EXPECT_FALSE(frmArtistList->Waiting()) << Error;
        EXPECT_TRUE(ArtistLines().isEmpty()) << Error;
        EXPECT_EQ(Note(frmArtistList), "The music folder is not answering.") << Error;
        Press(Qt::Key_Escape);
        ASSERT_TRUE(WaitActive(frmTunlaMainForm)) << Error;
    }
    // Back again: the artists, and no note.
    Share->Control("0");
    // The failed listings were not kept as an empty library: opening the list again reads the root
    // afresh and finds all three artists.
    Press(Qt::Key_Return);
    ASSERT_TRUE(WaitActive(frmArtistList));
    EXPECT_EQ(ArtistLines(), QStringList({"Alpha", "Bravo", "Charlie"}));
    EXPECT_TRUE(Note(frmArtistList).isEmpty());
    EXPECT_TRUE(Errors.Texts.empty());
}

} // namespace
