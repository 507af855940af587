/*
 * Runs the main menu against a temporary music folder or a settings text and checks what a user
 * would meet: selection, focus, screens on view, warnings. The first group shares the MainMenu
 * fixture, which starts fresh screens for each test and drives them by keys, mouse and the
 * player's state event. The second group starts the screens on settings text and compares the
 * libraries and options that come of it with a table. Both reach the screens through the global
 * form pointers, so their checks of a form run while a TScreens object is alive. Warnings are read
 * from captured standard error, box errors from a TErrorRecorder.
 */
#include "tunlaMainForm.h"

#include "TestSupport.h"
#include "platform/toolkit/Application.h"
#include "tunlaAlbumList.h"
#include "tunlaArtistList.h"
#include "tunlaPlayAlbum.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

// Ends in a line break, so that values can be appended to it directly. Used alone it is a section
// without values, which gives another music root than no section at all: "" instead of ".".
const std::string Section = "[HKEY_LOCAL_MACHINE\\Software\\Tunla]\n";

// Starts the screens on the music root "/m" with Values beside it, runs Check on them, and
// expects Warning (or, empty, none) on standard error and never the error box.
void ExpectSettingsRead(const std::string& Values, const std::string& Warning,
                        const std::function<void()>& Check) {
    // Stands before the screens are made, so that a box raised while they start is recorded too,
    // and it outlives them.
    TErrorRecorder Errors;
    // The settings are read while TScreens is constructed, so the capture has to begin before it.
    // It ends right after the construction: what Check prints later is not part of Output.
    testing::internal::CaptureStderr();
    std::string Output;
    {
        // The explicit optional makes the text count as settings; a plain string, as in
        // MainMenu::SetUp, is the music root itself.
        TScreens Screens(std::optional<std::string>(Section + "\"MusicRoot\"=\"/m\"\n" + Values));
        Output = testing::internal::GetCapturedStderr();
        // Must stay inside this block, since Check looks at the live screens. An ASSERT failing in
        // Check leaves only Check: the expectations below still run.
        Check();
    }
    // Never the box: that stays MusicRoot's.
    EXPECT_TRUE(Errors.Texts.empty());
    // Looks only for the start of a warning about a named value, the file name followed by a
    // quoted name. Other lines on standard error do not fail a case that expects no warning.
    if (Warning.empty()) {
        EXPECT_EQ(Output.find("tunla.reg: \""), std::string::npos) << Output;
    } else {
        // The line break at the end makes the match reach the end of the line, so a longer message
        // with the same beginning fails. Further warnings beside the expected one are let through.
        EXPECT_NE(Output.find("tunla/tunla.reg: " + Warning + "\n"), std::string::npos) << Output;
    }
}

// Fresh screens for each test, on a music root that holds the single folder "Artist"; tests that
// count artists rely on there being just one.
class MainMenu : public ::testing::Test {
protected:
    void SetUp() override {
        Music.MakeDir("Artist");
        Screens = std::make_unique<TScreens>(Music.Path());
    }
    // Goes through the global form, so it works only between SetUp and the end of the test.
    // Indices run from 0 to 2, from the top button to the bottom one.
    static TTVButton* Button(int Index) { return frmTunlaMainForm->GetButton(Index); }
    // Returns the index of the selected button, or -1 if none is. It looks at all three instead of
    // stopping at the first, so that two buttons selected at once are reported as a failure; the
    // last of them is then returned.
    static int SelectedButton() {
        int Selected = -1;
        for (int I = 0; I < 3; ++I)
            if (Button(I)->Selected()) {
                EXPECT_EQ(Selected, -1) << "more than one button selected";
                Selected = I;
            }
        return Selected;
    }

    // Declared before Screens and so destroyed after it: the screens are gone before their music
    // folder's object is.
    TTempDir Music;
    std::unique_ptr<TScreens> Screens;
};

// Selection is the button's own state and focus is Qt's. The keys act on the focused button while
// the user sees the selected one, so the two are checked side by side here and after each key in
// the tests below.
TEST_F(MainMenu, StartsWithMusicSelectedAndFocused) {
    EXPECT_EQ(frmTunlaMainForm->objectName(), "frmTunlaMainForm");
    EXPECT_EQ(frmTunlaMainForm->windowTitle(), "frmTunlaMainForm");
    EXPECT_EQ(Application->MainForm(), frmTunlaMainForm);
    EXPECT_EQ(SelectedButton(), 0);
    EXPECT_EQ(QApplication::focusWidget(), Button(0));
    EXPECT_EQ(TForm::ShowingStack(), std::vector<TForm*>{frmTunlaMainForm});
    // The library only knows its root yet: no folder is read at start-up.
    ASSERT_NE(frmTunlaMainForm->FLibrary, nullptr);
    EXPECT_EQ(frmTunlaMainForm->FLibrary->GetPath(), Music.Path());
    EXPECT_FALSE(frmTunlaMainForm->FLibrary->IsScanned());
}

TEST_F(MainMenu, ButtonsFormOneColumnAtTheLayoutsPlaces) {
    // The widths differ but the centres line up: 272 + 217 / 2 and 240 + 281 / 2 both give 380 in
    // whole numbers. Downwards, half of 89 is 44, so the tops 64, 168 and 272 give the centres
    // 108, 212 and 316.
    const QRect Places[] = {{272, 64, 217, 89}, {272, 168, 217, 89}, {240, 272, 281, 89}};
    const int CentreY[] = {108, 212, 316};
    for (int I = 0; I < 3; ++I) {
        EXPECT_EQ(Button(I)->geometry(), Places[I]) << I;
        EXPECT_EQ(Button(I)->CenterX(), 380) << I;
        EXPECT_EQ(Button(I)->CenterY(), CentreY[I]) << I;
        // Both colours are expected alike on all three buttons although only the first is
        // selected: Color() keeps its value on a selected button.
        EXPECT_EQ(Button(I)->SelectedColor(), clActiveCaption);
        EXPECT_EQ(Button(I)->Color(), clGradientInactiveCaption);
    }
}

struct TMoveCase {
    // Typed from left to right, starting with the top button selected. The string also becomes
    // part of the test's name, so it may hold only letters, digits and underscores and must differ
    // from the other cases.
    const char* Keys; // D, U, L, R, E: Down, Up, Left, Right, Enter
    int Expected;     // 0 "MUSIC", 1 "VIDEOS", 2 "PICTURES"
};

// Each parameter is a test of its own with its own SetUp, so no case starts from the selection
// another one left.
class MainMenuMoves : public MainMenu, public ::testing::WithParamInterface<TMoveCase> {};

TEST_P(MainMenuMoves, ArrowsMoveTheSelectionAndTheFocusUpAndDownTheColumn) {
    for (const char* Key = GetParam().Keys; *Key; ++Key) {
        switch (*Key) {
        case 'D':
            Press(Qt::Key_Down);
            break;
        case 'U':
            Press(Qt::Key_Up);
            break;
        case 'L':
            Press(Qt::Key_Left);
            break;
        case 'R':
            Press(Qt::Key_Right);
            break;
        case 'E':
            Press(Qt::Key_Return);
            break;
        }
        // Checked after each key, not just at the end, so that a wrong step which a later key
        // would undo is still caught. The ASSERT keeps -1 from being used as a button index in the
        // next line.
        const int Selected = SelectedButton();
        ASSERT_NE(Selected, -1) << "after key " << *Key;
        EXPECT_EQ(QApplication::focusWidget(), Button(Selected)) << "after key " << *Key;
    }
    EXPECT_EQ(SelectedButton(), GetParam().Expected);
    // Enter on "VIDEOS" or "PICTURES" opens nothing.
    if (GetParam().Expected != 0) {
        // Lets anything the key presses have queued happen first; a screen opened late would
        // otherwise be missed by the checks below.
        QCoreApplication::processEvents();
        EXPECT_EQ(TForm::ShowingStack(), std::vector<TForm*>{frmTunlaMainForm});
        EXPECT_FALSE(frmArtistList->isVisible());
    }
}

// The column does not wrap: "DDUUU" goes 0, 1, 2, 1, 0 and stays at 0, and "DDD" stays at 2. Left
// and Right change nothing on any button. Enter keeps the selection, so "DEEDE" goes to 1, stays
// there twice, goes to 2 and stays.
INSTANTIATE_TEST_SUITE_P(
    MainMenu, MainMenuMoves,
    ::testing::Values(TMoveCase{"U", 0}, TMoveCase{"L", 0}, TMoveCase{"R", 0}, TMoveCase{"D", 1},
                      TMoveCase{"DL", 1}, TMoveCase{"DR", 1}, TMoveCase{"DU", 0},
                      TMoveCase{"DD", 2}, TMoveCase{"DDD", 2}, TMoveCase{"DDL", 2},
                      TMoveCase{"DDR", 2}, TMoveCase{"DDU", 1}, TMoveCase{"DDUUU", 0},
                      TMoveCase{"DE", 1}, TMoveCase{"DDE", 2}, TMoveCase{"DEEDE", 2}),
    [](const auto& Info) { return std::string("Keys_") + Info.param.Keys; });

TEST_F(MainMenu, MusicOpensTheArtistListOnTheLibrary) {
    Press(Qt::Key_Return);
    EXPECT_TRUE(frmArtistList->isVisible());
    // The same object, not a copy: the main form owns the library and the artist list points to
    // it, so what is read through one is seen by the other.
    EXPECT_EQ(frmArtistList->FLibrary, frmTunlaMainForm->FLibrary.get());
    ASSERT_TRUE(WaitActive(frmArtistList));
    EXPECT_EQ(TForm::ShowingStack(), (std::vector<TForm*>{frmTunlaMainForm, frmArtistList}));
    // The one line is the fixture's folder "Artist", which was not read at start-up and is listed
    // now that the screen is open.
    EXPECT_EQ(frmArtistList->GetList()->Count(), 1);
    // The menu stays beneath, with "MUSIC" still selected.
    EXPECT_TRUE(frmTunlaMainForm->isVisible());
    EXPECT_EQ(SelectedButton(), 0);
}

// The mouse and Tab never take the focus from the selected button: Enter still presses it and
// the arrows still move on from it.
TEST_F(MainMenu, MouseAndTabLeaveTheFocusOnTheSelectedButton) {
    // The actions run one after the other on the same screens. No reset is needed between them,
    // because each is expected to leave the first button selected and focused.
    const struct {
        const char* Action;
        std::function<void()> Do;
    } Cases[] = {
        {"click on VIDEOS' caption", [] { Click(Button(1), Button(1)->rect().center()); }},
        {"click on a corner of PICTURES",
         [] {
             Click(Button(2), {3, 3});
         }},
        {"double click on VIDEOS",
         [] { Click(Button(1), Button(1)->rect().center(), Qt::NoModifier, true); }},
        {"Ctrl+click on VIDEOS",
         [] {
             Click(Button(1), {3, 3}, Qt::ControlModifier);
         }},
        {"click on the background",
         [] {
             // The point is on bare background: 20 is left of the leftmost button edge at 240, and
             // 580 is below the last button, which ends at 272 + 89 = 361.
             Click(frmTunlaMainForm, {20, 580});
         }},
        {"Tab", [] { Press(Qt::Key_Tab); }},
        {"Shift+Tab", [] { Press(Qt::Key_Backtab, Qt::ShiftModifier); }},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Action);
        Case.Do();
        EXPECT_EQ(SelectedButton(), 0);
        EXPECT_EQ(QApplication::focusWidget(), Button(0));
    }
    // Shows by keys that no earlier action moved the starting point: Down leads from 0 to 1, while
    // from a clicked "PICTURES" it would have stayed at 2. Up then goes back to 0, so that Enter
    // opens the artist list.
    Press(Qt::Key_Down);
    EXPECT_EQ(SelectedButton(), 1);
    EXPECT_EQ(QApplication::focusWidget(), Button(1));
    Press(Qt::Key_Up);
    Press(Qt::Key_Return);
    EXPECT_TRUE(WaitActive(frmArtistList));
}

TEST_F(MainMenu, PlayerLiesOutsideTheScreenYetIsNotHidden) {
    TMediaPlayer* Player = frmTunlaMainForm->GetPlayer();
    EXPECT_EQ(Player->geometry(), QRect(-200, -200, 169, 41));
    // The right edge lies at -200 + 169 = -31 and the bottom at -200 + 41 = -159, both short of
    // the form's origin. For Qt a widget is visible as long as it and its parents are shown, even
    // where nothing of it can be seen, so this does not contradict the next line.
    EXPECT_FALSE(Player->geometry().intersects(frmTunlaMainForm->rect()));
    EXPECT_TRUE(Player->isVisible());
    EXPECT_TRUE(Player->isEnabled());
}

// What the track-finished slot's target saw.
struct TSlotTarget {
    // One entry for each call, so the size counts the calls and the entries tell which sender was
    // passed.
    std::vector<QObject*> Senders;
    void TrackFinished(QObject* Sender) { Senders.push_back(Sender); }
};

// One change of the player's state, as the numbers its event carries, and whether it has to reach
// the slot.
struct TStateCase {
    int Old, New;
    bool Invokes;
};

TEST_F(MainMenu, RelayInvokesTheSlotOnlyWhenPlayingStops) {
    // Only the step from 2 to 0 counts. The others vary one side or both: leaving 2 for 1 or 3,
    // reaching 0 from 1 or 3, arriving at 2, and events in which nothing changes.
    const TStateCase Cases[] = {{2, 0, true},  {2, 1, false}, {1, 0, false}, {0, 2, false},
                                {3, 0, false}, {0, 0, false}, {2, 2, false}, {2, 3, false}};
    TMediaPlayer* Player = frmTunlaMainForm->GetPlayer();
    for (const TStateCase& Case : Cases) {
        TSlotTarget Target;
        // Set anew in each round with a target of its own, so the count below is that of this one
        // event.
        frmTunlaMainForm->OnTrackFinished = TNotifyEvent(&Target, &TSlotTarget::TrackFinished);
        // Through the player's own event, as the player raises it.
        Player->OnPlayStateChange(Player, Case.Old, Case.New);
        EXPECT_EQ(Target.Senders.size(), Case.Invokes ? 1u : 0u) << Case.Old << " -> " << Case.New;
        // Target ends with this round; a slot left set would keep pointing to it when the player
        // next raises its event.
        frmTunlaMainForm->OnTrackFinished = {};
    }
}

TEST_F(MainMenu, RelayKeepsItsOneSlotAndPassesThePlayer) {
    TMediaPlayer* Player = frmTunlaMainForm->GetPlayer();
    // An empty slot: nothing to call.
    Player->OnPlayStateChange(Player, 2, 0);

    TSlotTarget First, Second;
    frmTunlaMainForm->OnTrackFinished = TNotifyEvent(&First, &TSlotTarget::TrackFinished);
    Player->OnPlayStateChange(Player, 2, 0);
    // The second identical event shows that the slot stays set after a call and is not used up by
    // it.
    Player->OnPlayStateChange(Player, 2, 0);
    EXPECT_EQ(First.Senders, (std::vector<QObject*>{Player, Player}));
    EXPECT_TRUE(frmTunlaMainForm->OnTrackFinished);

    // Assigning replaces the old handler and does not add to it: after the next event First still
    // has its 2 calls, and Second has 1.
    frmTunlaMainForm->OnTrackFinished = TNotifyEvent(&Second, &TSlotTarget::TrackFinished);
    Player->OnPlayStateChange(Player, 2, 0);
    EXPECT_EQ(First.Senders.size(), 2u);
    EXPECT_EQ(Second.Senders, std::vector<QObject*>{Player});
    // First and Second go at the end of this function, while the fixture's screens and their
    // player live on until later.
    frmTunlaMainForm->OnTrackFinished = {};
}

TEST(MainMenuSettings, MusicRootComesFromTheSettingsAsStored) {
    // A missing file and a missing section both give ".", the current folder, while a section
    // without the value gives an empty root. A value that is there is kept letter for letter: the
    // blank and the last slash stay, and %HOME% is not expanded even in the str(2) form.
    const std::pair<std::optional<std::string>, std::string> Cases[] = {
        {std::nullopt, "."},
        {"; no section for the "
         "program\n[HKEY_LOCAL_MACHINE\\Software\\Other]\n\"MusicRoot\"=\"/x\"\n",
         "."},
        {Section, ""},
        {Section + "\"MusicRoot\"=\"\"\n", ""},
        {Section + "\"MusicRoot\"=\"/srv/My Music/\"\n", "/srv/My Music/"},
        {Section + "\"MusicRoot\"=str(2):\"%HOME%/music\"\n", "%HOME%/music"},
    };
    for (const auto& [Settings, Root] : Cases) {
        SCOPED_TRACE(Settings.value_or("(no file)"));
        TErrorRecorder Errors;
        // New screens for each case, since the settings are read when they start.
        TScreens Screens(Settings);
        ASSERT_NE(frmTunlaMainForm->FLibrary, nullptr);
        EXPECT_EQ(frmTunlaMainForm->FLibrary->GetPath(), Root);
        EXPECT_TRUE(Errors.Texts.empty());
    }
}

TEST(MainMenuSettings, MusicRootOfAnotherTypeIsReportedAndTheMenuStillWorks) {
    TErrorRecorder Errors;
    TScreens Screens(std::optional<std::string>(Section + "\"MusicRoot\"=dword:0000002a\n"));
    // One box, and its text has no full stop: ErrorBoxText adds one only after a character above
    // it, and the closing quote (0x27) is below the full stop (0x2E).
    EXPECT_EQ(Errors.Texts, std::vector<QString>{"Invalid data type for 'MusicRoot'"});
    EXPECT_EQ(Errors.Titles, std::vector<QString>{"tunla"});
    ASSERT_NE(frmTunlaMainForm->FLibrary, nullptr);
    // The fallback is the same "." as without a settings file, so there is a library to open in
    // spite of the error.
    EXPECT_EQ(frmTunlaMainForm->FLibrary->GetPath(), ".");
    // The player is at its usual place, so the bad value did not keep the form from being laid
    // out.
    EXPECT_EQ(frmTunlaMainForm->GetPlayer()->pos(), QPoint(-200, -200));

    EXPECT_EQ(QApplication::focusWidget(), frmTunlaMainForm->GetButton(0));
    Press(Qt::Key_Return);
    EXPECT_TRUE(frmArtistList->isVisible());
    EXPECT_TRUE(WaitActive(frmArtistList));
    // Still the one error from the start: opening the artist list on the fallback root adds none.
    EXPECT_EQ(Errors.Texts.size(), 1u);
}

TEST(MainMenuSettings, LibrarySettingsAreReadAndAWrongOneIsAWarningAndItsDefault) {
    using TList = std::vector<std::string>;
    // Each case states all four options, not just the one it sets, so a bad value that disturbed
    // its neighbours would show. The lists are compared in order and keep their letter case. A
    // list falls back to its default only if nothing usable is left: "flac;*.fl*;mp3" keeps flac
    // and mp3, while "*.*" leaves nothing and gives mp3 and wma.
    const struct {
        std::string Values;
        TList SongTypes, CoverFiles;
        bool Embedded, Discs;
        std::string Warning; // empty: none
    } Cases[] = {
        {"", {"mp3", "wma"}, {"Folder.jpg"}, false, false, ""},
        {"\"SongTypes\"=\"mp3;wma;flac;ogg;oga;opus;m4a\"\n\"CoverFiles\"=\"Folder.jpg;cover.jpg;"
         "front.jpg;folder.png\"\n\"EmbeddedCovers\"=dword:00000001\n\"DiscFolders\"=dword:1\n",
         {"mp3", "wma", "flac", "ogg", "oga", "opus", "m4a"},
         {"Folder.jpg", "cover.jpg", "front.jpg", "folder.png"},
         true,
         true,
         ""},
        // Blanks around an item, a dot before an extension and empty items do not count.
        {"\"SongTypes\"=\" .FLAC ;; opus;\"\n\"CoverFiles\"=str(2):\"My Cover.jpg\"\n",
         {"FLAC", "opus"},
         {"My Cover.jpg"},
         false,
         false,
         ""},
        {"\"DiscFolders\"=dword:00000000\n", {"mp3", "wma"}, {"Folder.jpg"}, false, false, ""},
        // Lists as people write them: commas, wildcards before an extension.
        {"\"SongTypes\"=\"mp3, flac\"\n\"CoverFiles\"=\"cover.jpg, Folder.jpg\"\n",
         {"mp3", "flac"},
         {"cover.jpg", "Folder.jpg"},
         false,
         false,
         ""},
        {"\"SongTypes\"=\"*.flac; *.MP3,.ogg\"\n",
         {"flac", "MP3", "ogg"},
         {"Folder.jpg"},
         false,
         false,
         ""},
        // An item that is no plain name is left out, never the whole list.
        {"\"SongTypes\"=\"flac;*.fl*;mp3\"\n",
         {"flac", "mp3"},
         {"Folder.jpg"},
         false,
         false,
         "\"SongTypes\" names \"*.fl*\", which is no file extension, it is left out"},
        {"\"SongTypes\"=\"mp3 flac;ogg\"\n",
         {"ogg"},
         {"Folder.jpg"},
         false,
         false,
         "\"SongTypes\" names \"mp3 flac\", which is no file extension, it is left out"},
        {"\"CoverFiles\"=\"Folder.jpg;covers/front.jpg;*.png\"\n",
         {"mp3", "wma"},
         {"Folder.jpg"},
         false,
         false,
         "\"CoverFiles\" names \"covers/front.jpg\", which is no file name, it is left out"},
        {"\"SongTypes\"=\"*.*\"\n",
         {"mp3", "wma"},
         {"Folder.jpg"},
         false,
         false,
         "\"SongTypes\" lists nothing, mp3;wma is used"},
        {"\"SongTypes\"=\"\"\n",
         {"mp3", "wma"},
         {"Folder.jpg"},
         false,
         false,
         "\"SongTypes\" lists nothing, mp3;wma is used"},
        {"\"CoverFiles\"=\" ; \"\n",
         {"mp3", "wma"},
         {"Folder.jpg"},
         false,
         false,
         "\"CoverFiles\" lists nothing, Folder.jpg is used"},
        {"\"SongTypes\"=dword:00000001\n",
         {"mp3", "wma"},
         {"Folder.jpg"},
         false,
         false,
         "\"SongTypes\" is not text, mp3;wma is used"},
        {"\"DiscFolders\"=\"1\"\n",
         {"mp3", "wma"},
         {"Folder.jpg"},
         false,
         false,
         "\"DiscFolders\" is not a dword, 0 is used"},
        {"\"EmbeddedCovers\"=hex:01\n",
         {"mp3", "wma"},
         {"Folder.jpg"},
         false,
         false,
         "\"EmbeddedCovers\" is not a dword, 0 is used"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Values);
        ExpectSettingsRead(Case.Values, Case.Warning, [&] {
            ASSERT_NE(frmTunlaMainForm->FLibrary, nullptr);
            // A reference into the library, good only while the screens live, which is why the
            // comparison is done inside the callback.
            const TLibrarySettings& Settings = frmTunlaMainForm->FLibrary->GetSettings();
            // The root stands in the same section as the value under test and has to come through
            // whatever is wrong with that value.
            EXPECT_EQ(frmTunlaMainForm->FLibrary->GetPath(), "/m");
            EXPECT_EQ(Settings.SongTypes, Case.SongTypes);
            EXPECT_EQ(Settings.CoverFiles, Case.CoverFiles);
            EXPECT_EQ(Settings.EmbeddedCovers, Case.Embedded);
            EXPECT_EQ(Settings.DiscFolders, Case.Discs);
        });
    }
}

TEST(MainMenuSettings, JumpSettingsAreReadAndAWrongOneIsAWarning) {
    // Blanks around a word are dropped, so "The ;A " gives "The" and "A", in the order written.
    // Unlike SongTypes, an empty list is a valid choice here: it means that no words are skipped
    // and brings no warning.
    const struct {
        std::string Values;
        std::vector<QString> Articles;
        bool LetterJump;
        std::string Warning; // empty: none
    } Cases[] = {
        {"", {}, false, ""},
        {"\"IgnoreArticles\"=\"The ;A ;Die ;Les \"\n\"LetterJump\"=dword:00000001\n",
         {"The", "A", "Die", "Les"},
         true,
         ""},
        {"\"IgnoreArticles\"=\"\"\n", {}, false, ""},
        {"\"IgnoreArticles\"=dword:00000001\n",
         {},
         false,
         "\"IgnoreArticles\" is not text, no words are skipped"},
        {"\"LetterJump\"=\"1\"\n", {}, false, "\"LetterJump\" is not a dword, 0 is used"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Values);
        ExpectSettingsRead(Case.Values, Case.Warning, [&] {
            ASSERT_NE(frmTunlaMainForm->FLibrary, nullptr);
            EXPECT_EQ(frmTunlaMainForm->FLibrary->GetSettings().IgnoreArticles.Words(),
                      Case.Articles);
            // This option is kept on the main form, whereas the articles are part of the library's
            // settings.
            EXPECT_EQ(frmTunlaMainForm->FLetterJump, Case.LetterJump);
        });
    }
}

TEST(MainMenuSettings, PlaySettingsAreReadAndAWrongOneIsAWarningAndItsDefault) {
    // Names are matched whatever their letter case, so "randomALBUM" counts, but "Next album" with
    // its blank does not. The preamp is kept as text with two decimals: "+2.5 dB" becomes "2.50"
    // and "-6" becomes "-6.00". Unset or refused it is the empty string, which differs from a set
    // "0", stored as "0.00".
    const struct {
        std::string Values;
        TAfterAlbum After;
        TReplayGain Gain;
        std::string Preamp;
        std::string Warning; // empty: none
    } Cases[] = {
        {"", TAfterAlbum::Stop, TReplayGain::Off, "", ""},
        {"\"AfterAlbum\"=\"NextAlbum\"\n\"ReplayGain\"=\"track\"\n\"ReplayGainPreamp\"=\"+2.5 "
         "dB\"\n",
         TAfterAlbum::NextAlbum, TReplayGain::Track, "2.50", ""},
        {"\"AfterAlbum\"=\"randomALBUM\"\n\"ReplayGain\"=\"Auto\"\n\"ReplayGainPreamp\"=\"-6\"\n",
         TAfterAlbum::RandomAlbum, TReplayGain::Auto, "-6.00", ""},
        {"\"ReplayGain\"=\"Album\"\n\"ReplayGainPreamp\"=\"0\"\n", TAfterAlbum::Stop,
         TReplayGain::Album, "0.00", ""},
        {"\"AfterAlbum\"=\"Next album\"\n", TAfterAlbum::Stop, TReplayGain::Off, "",
         "\"AfterAlbum\" is none of Stop, NextAlbum, RandomAlbum, Stop is used"},
        {"\"AfterAlbum\"=dword:00000001\n", TAfterAlbum::Stop, TReplayGain::Off, "",
         "\"AfterAlbum\" is not text, Stop is used"},
        {"\"ReplayGain\"=\"on\"\n", TAfterAlbum::Stop, TReplayGain::Off, "",
         "\"ReplayGain\" is none of Off, Track, Album, Auto, Off is used"},
        {"\"ReplayGainPreamp\"=\"loud\"\n", TAfterAlbum::Stop, TReplayGain::Off, "",
         "\"ReplayGainPreamp\" is not a number of decibels from -150 to 150, 0 is used"},
        {"\"ReplayGainPreamp\"=\"200\"\n", TAfterAlbum::Stop, TReplayGain::Off, "",
         "\"ReplayGainPreamp\" is not a number of decibels from -150 to 150, 0 is used"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Values);
        ExpectSettingsRead(Case.Values, Case.Warning, [&] {
            const TPlaySettings& Settings = frmTunlaMainForm->GetPlayback()->PlaySettings();
            EXPECT_EQ(Settings.AfterAlbum, Case.After);
            EXPECT_EQ(Settings.ReplayGain, Case.Gain);
            EXPECT_EQ(Settings.Preamp, Case.Preamp);
        });
    }
}

// With ServerUrl the library is the server's; a password in a file every user may read is said,
// with the file's name and never the password.
TEST(MainMenuSettings, AServerUrlOpensTheServersLibraryAndAPasswordOthersMayReadIsAWarning) {
    // A word that would not turn up in the output by chance, so that the search for it further
    // down means something.
    const std::string Password = "never-shown";
    testing::internal::CaptureStderr();
    // Filled inside the block and compared after it, when the screens they were read from are
    // gone.
    std::string Output, Root, Word;
    {
        // MusicRoot is set as well, to show that the server's address wins over it.
        TScreens Screens(std::optional<std::string>(ServerSettingsFor(
            "https://music.example:4533/sub/", "me", Password,
            "\"MusicRoot\"=\"/m\"\n\"PicturesRoot\"=\"/p\"\n\"VideosRoot\"=\"/v\"\n")));
        Output = testing::internal::GetCapturedStderr();
        Root = frmTunlaMainForm->FLibrary->GetPath();
        Word = frmTunlaMainForm->FLibrary->Source().FolderWord();
        // The pictures and the videos stay folders.
        ASSERT_TRUE(frmTunlaMainForm->FPictures && frmTunlaMainForm->FVideos);
        EXPECT_EQ(frmTunlaMainForm->FPictures->GetPath(), "/p");
        EXPECT_EQ(frmTunlaMainForm->FVideos->GetPath(), "/v");
    }
    // The slash at the end of the address is dropped, unlike that of a folder, which MusicRoot
    // keeps as written.
    EXPECT_EQ(Root, "https://music.example:4533/sub");
    EXPECT_EQ(Word, "music server");
    // In 0644 the last digit, 4, is the right of all other users to read; chmod o-r takes it away
    // and leaves 0640.
    EXPECT_NE(Output.find("tunla/tunla.reg: it holds the music server's password, yet every "
                          "user may read it (permissions 0644); chmod o-r it\n"),
              std::string::npos)
        << Output;
    // Searches everything written during the start, not just the warning's line.
    EXPECT_EQ(Output.find(Password), std::string::npos) << Output;

    // A ServerUrl that is none is said too; so is it on the artist list.
    testing::internal::CaptureStderr();
    {
        // "music.local" has no scheme in front, which is what makes it no address here.
        TScreens Screens(std::optional<std::string>(Section + "\"ServerUrl\"=\"music.local\"\n"));
        Output = testing::internal::GetCapturedStderr();
    }
    EXPECT_NE(Output.find("tunla.reg: \"ServerUrl\" is not an http:// or https:// address\n"),
              std::string::npos)
        << Output;
}

// The folders of pictures and videos and the slideshow's pace; unset or empty, a door stays
// shut, and a value set wrong is a warning with its default.
TEST(MainMenuSettings, PictureAndVideoSettingsAreReadAndAWrongOneIsAWarning) {
    using TList = std::vector<std::string>;
    // The built-in types, expected wherever a case sets none or sets a list with nothing in it.
    const TList Videos{"mp4", "mkv", "avi", "webm", "mov", "m4v"};
    // The two roots are independent: either may be set without the other. SlideSeconds is a
    // hexadecimal dword, so 0000000a is 10 seconds. Zero has the right type but is refused all the
    // same, with a warning of its own, and gives 5 like a value of the wrong type.
    const struct {
        std::string Values;
        std::string Pictures, VideoRoot; // empty: no library
        TList VideoTypes;
        int Slide;
        std::string Warning;
    } Cases[] = {
        {"", "", "", Videos, 5, ""},
        {"\"PicturesRoot\"=\"\"\n\"VideosRoot\"=\"\"\n", "", "", Videos, 5, ""},
        {"\"PicturesRoot\"=\"/p\"\n\"VideosRoot\"=\"/v\"\n\"VideoTypes\"=\"mp4; .MKV\"\n"
         "\"SlideSeconds\"=dword:0000000a\n",
         "/p",
         "/v",
         {"mp4", "MKV"},
         10,
         ""},
        {"\"PicturesRoot\"=dword:00000001\n", "", "", Videos, 5,
         "\"PicturesRoot\" is not text, no folder is used"},
        {"\"VideosRoot\"=\"/v\"\n\"VideoTypes\"=\";\"\n", "", "/v", Videos, 5,
         "\"VideoTypes\" lists nothing, mp4;mkv;avi;webm;mov;m4v is used"},
        {"\"SlideSeconds\"=\"3\"\n", "", "", Videos, 5,
         "\"SlideSeconds\" is not a dword, 5 is used"},
        {"\"SlideSeconds\"=dword:00000000\n", "", "", Videos, 5,
         "\"SlideSeconds\" is 0, 5 is used"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Values);
        testing::internal::CaptureStderr();
        std::string Output;
        {
            TScreens Screens(
                std::optional<std::string>(Section + "\"MusicRoot\"=\"/m\"\n" + Case.Values));
            Output = testing::internal::GetCapturedStderr();
            // Both are empty pointers when their root is unset, empty or not text, hence the tests
            // before each use below.
            const auto& Pictures = frmTunlaMainForm->FPictures;
            const auto& VideoLibrary = frmTunlaMainForm->FVideos;
            EXPECT_EQ(Pictures ? Pictures->GetPath() : "", Case.Pictures);
            EXPECT_EQ(VideoLibrary ? VideoLibrary->GetPath() : "", Case.VideoRoot);
            EXPECT_EQ(frmTunlaMainForm->SlideSeconds(), Case.Slide);
            if (VideoLibrary) {
                // Asked by way of made-up names, such as "a.mp4", and "a.MKV" for the item written
                // as ".MKV".
                for (const std::string& Type : Case.VideoTypes)
                    EXPECT_TRUE(VideoLibrary->IsMediaName("a." + Type)) << Type;
            }
            // No door set: Enter on it opens nothing.
            if (!Pictures) {
                // Two steps down from "MUSIC" reach "PICTURES". This is done only without a
                // pictures library, as the point is that Enter then leaves the main menu alone on
                // the stack.
                Press(Qt::Key_Down);
                Press(Qt::Key_Down);
                Press(Qt::Key_Return);
                EXPECT_EQ(TForm::ShowingStack(), std::vector<TForm*>{frmTunlaMainForm});
            }
        }
        // Matches in the same way as ExpectSettingsRead: without a warning no named value may be
        // mentioned, with one the whole line has to be there.
        if (Case.Warning.empty())
            EXPECT_EQ(Output.find("tunla.reg: \""), std::string::npos) << Output;
        else
            EXPECT_NE(Output.find("tunla/tunla.reg: " + Case.Warning + "\n"), std::string::npos)
                << Output;
    }
}

} // namespace
