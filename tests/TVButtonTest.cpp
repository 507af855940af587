/*
 * Checks how TV buttons score, choose and hand on the selection, how they repaint, and which
 * notifications they raise. Probes are placed on a real shown form and driven either through
 * direct calls or through key clicks sent to the focused widget, so focus and selection have to
 * move together for a run of arrow keys to work. Each probe reports OnSelect to a log shared by
 * the fixture, which records the probe's state at the moment of the call. Tests first add
 * controls, then show the form, then select a start, because selecting also clears the log.
 */
#include "TVButton.h"

#include "TestSupport.h"
#include "platform/toolkit/Form.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A TV button that counts its paintings.
class TProbe : public TTVButton {
public:
    using TTVButton::TTVButton;
    int Paints = 0;

protected:
    void paintEvent(QPaintEvent* Event) override {
        // Counted before the base class draws, so a handler raised after a repaint already sees
        // the new number.
        ++Paints;
        TTVButton::paintEvent(Event);
    }
};

// What OnSelect and OnButtonPress saw: who raised it, its Selected flag then, and how often
// it had been painted by then.
struct TEventLog {
    struct TEntry {
        QObject* Sender;
        bool Selected;
        int Paints;
    };
    std::vector<TEntry> Entries;
    void Record(QObject* Sender) {
        // The cast is unchecked: this handler may be attached to TProbe objects only, as Add does.
        auto* Probe = static_cast<TProbe*>(Sender);
        Entries.push_back({Sender, Probe->Selected(), Probe->Paints});
    }
};

// Handling one event can post others, so several passes are made before paint counts are compared.
void Settle() {
    for (int I = 0; I < 5; ++I)
        QCoreApplication::processEvents();
}

// A shown screen with TV buttons of 20 x 20 placed by their centres.
class TVControl : public ::testing::Test {
protected:
    TProbe* Add(int CenterX, int CenterY) {
        auto* Control = new TProbe(&FForm);
        // With a side of 20 the centre lies 10 from the left and top edges: CenterX 200 gives left
        // 190, and 190 + 20 / 2 is 200 again.
        Control->SetBounds(CenterX - 10, CenterY - 10, 20, 20);
        Control->OnSelect = TNotifyEvent(&FLog, &TEventLog::Record);
        return Control;
    }
    void ShowForm() {
        FForm.Show();
        // A fatal assertion in a helper leaves only the helper; the calling test runs on after the
        // failure is recorded.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&FForm));
        Settle();
    }
    // An arrow key as the user gives it: to the control that has the focus.
    void Press(Qt::Key Key) {
        QWidget* Target = QApplication::focusWidget();
        ASSERT_NE(Target, nullptr);
        QTest::keyClick(Target, Key);
    }
    // Selecting raises OnSelect, so the log is emptied afterwards and holds only what the test
    // itself causes. Other controls keep their flags.
    void Select(TProbe* Control) {
        Control->SetSelected(true);
        FLog.Entries.clear();
    }

    TEventLog FLog; // outlives the form and its controls
    TForm FForm;
};

// One placing of a candidate C relative to the start S. DX and DY go from the centre of S to that
// of C, with DY positive downwards; DirX and DirY give the arrow's direction, one of them 1 or -1
// and the other 0.
struct TScoreCase {
    const char* Situation;
    int DX, DY, DirX, DirY;
    int Score;
    // Whether C is taken when it is the sole other control on the form.
    bool ChosenAlone;
};

class TVControlScore : public TVControl, public ::testing::WithParamInterface<TScoreCase> {};

TEST_P(TVControlScore, ScoresAndChoosesAsTheRuleSays) {
    const TScoreCase& Case = GetParam();
    TProbe* S = Add(200, 150);
    TProbe* C = Add(200 + Case.DX, 150 + Case.DY);
    ShowForm();
    EXPECT_EQ(S->DirectionScore(C, Case.DirX, Case.DirY), Case.Score);

    Select(S);
    // MoveSelection returns the control that is selected afterwards, which is the caller itself
    // when no candidate qualifies.
    EXPECT_EQ(S->MoveSelection(Case.DirX, Case.DirY), Case.ChosenAlone ? C : S);
    EXPECT_EQ(C->Selected(), Case.ChosenAlone);
    EXPECT_EQ(S->Selected(), !Case.ChosenAlone);
    EXPECT_EQ(QApplication::focusWidget(), Case.ChosenAlone ? C : S);
}

// The expected score is the distance along the arrow, multiplied by the distance across it once
// that reaches 50. So 180 along and 200 across gives 36000, while 100 along and 49 across stays
// 100 and 50 across gives 5000. Zero or a negative score means level or behind and is not chosen.
// Too large a score is refused as well: 36000 is accepted, 139682 is not.
INSTANTIATE_TEST_SUITE_P(
    TVControl, TVControlScore,
    ::testing::Values(TScoreCase{"right, same height", 180, 0, 1, 0, 180, true},
                      TScoreCase{"right, 200 lower", 180, 200, 1, 0, 36000, true},
                      TScoreCase{"right 62, 331 lower", 62, 331, 1, 0, 20522, true},
                      TScoreCase{"right 422, 331 lower", 422, 331, 1, 0, 139682, false},
                      TScoreCase{"off-axis 49", 100, 49, 1, 0, 100, true},
                      TScoreCase{"off-axis 50", 100, 50, 1, 0, 5000, true},
                      TScoreCase{"off-axis -50", 100, -50, 1, 0, 5000, true},
                      TScoreCase{"left, above", -100, -60, -1, 0, 6000, true},
                      TScoreCase{"behind, going right", -180, 0, 1, 0, -180, false},
                      TScoreCase{"straight below, going right", 0, 100, 1, 0, 0, false},
                      TScoreCase{"straight below, going left", 0, 100, -1, 0, 0, false},
                      TScoreCase{"level, going up", 100, 0, 0, -1, 0, false},
                      TScoreCase{"level, going down", 100, 0, 0, 1, 0, false},
                      TScoreCase{"above, going up", 0, -104, 0, -1, 104, true},
                      TScoreCase{"below and aside, going down", 60, 300, 0, 1, 18000, true}),
    [](const auto& Info) { return CaseName(Info.param.Situation); });

TEST_F(TVControl, ArrowKeysMoveToTheNearestInAColumnOnly) {
    TProbe* Top = Add(300, 100);
    TProbe* Middle = Add(300, 200);
    TProbe* Bottom = Add(300, 300);
    ShowForm();
    Select(Top);
    Press(Qt::Key_Down);
    EXPECT_TRUE(Middle->Selected());
    EXPECT_FALSE(Top->Selected());
    EXPECT_EQ(QApplication::focusWidget(), Middle);
    // The key goes to the focused widget, so this step starts from Middle only because the first
    // one moved the focus too.
    Press(Qt::Key_Down);
    EXPECT_TRUE(Bottom->Selected());
    Press(Qt::Key_Up);
    EXPECT_TRUE(Middle->Selected());
    FLog.Entries.clear();
    // In a column the distance along a sideways arrow is 0, so both neighbours score 0 and nothing
    // may be raised.
    for (const Qt::Key Key : {Qt::Key_Left, Qt::Key_Right}) {
        Press(Key);
        EXPECT_TRUE(Middle->Selected());
        EXPECT_EQ(QApplication::focusWidget(), Middle);
    }
    EXPECT_TRUE(FLog.Entries.empty());
    EXPECT_FALSE(Top->Selected() || Bottom->Selected());
}

TEST_F(TVControl, EqualScoresGoToTheFirstRegistered) {
    TProbe* S = Add(200, 300);
    TProbe* Lower = Add(300, 360); // registered first
    TProbe* Upper = Add(300, 240);
    // Raising changes the order of the parent's children, not the order of registration.
    Lower->raise();
    ASSERT_LT(FForm.children().indexOf(Upper), FForm.children().indexOf(Lower));
    ShowForm();
    // Both lie 100 along and 60 across, one below and one above, so each scores 6000 and only the
    // order of registration can decide.
    ASSERT_EQ(S->DirectionScore(Lower, 1, 0), S->DirectionScore(Upper, 1, 0));
    Select(S);
    EXPECT_EQ(S->MoveSelection(1, 0), Lower);
    EXPECT_TRUE(Lower->Selected());
    EXPECT_FALSE(Upper->Selected());
}

TEST_F(TVControl, HiddenControlsAreSkippedAndKeepTheirFlag) {
    TProbe* S = Add(300, 100);
    TProbe* Hidden = Add(300, 200);
    TProbe* Far = Add(300, 400);
    ShowForm();
    // Selected while still visible, so that the flag can be seen to survive both the hiding and
    // the later move past it.
    Hidden->SetSelected(true);
    Hidden->hide();
    Select(S);
    Press(Qt::Key_Down);
    EXPECT_TRUE(Far->Selected());
    EXPECT_TRUE(Hidden->Selected());
    EXPECT_EQ(QApplication::focusWidget(), Far);
}

TEST_F(TVControl, NoCandidateChangesNothing) {
    TProbe* S = Add(300, 100);
    TProbe* Below = Add(300, 200);
    ShowForm();
    Select(S);
    Settle();
    const int Paints = S->Paints, BelowPaints = Below->Paints;
    Press(Qt::Key_Up);
    // Below lies straight under S and scores 0 to the right, so the call must return S.
    EXPECT_EQ(S->MoveSelection(1, 0), S);
    Settle();
    EXPECT_EQ(S->Paints, Paints);
    EXPECT_EQ(Below->Paints, BelowPaints);
    EXPECT_TRUE(FLog.Entries.empty());
    EXPECT_TRUE(S->Selected());
    EXPECT_EQ(QApplication::focusWidget(), S);
}

TEST_F(TVControl, MoveRaisesOnSelectForOldThenNewEachAfterItsRepaint) {
    TProbe* S = Add(300, 100);
    TProbe* C = Add(300, 200);
    ShowForm();
    Select(S);
    Settle();
    const int SPaints = S->Paints, CPaints = C->Paints;
    Press(Qt::Key_Down);
    ASSERT_EQ(FLog.Entries.size(), 2u);
    EXPECT_EQ(FLog.Entries[0].Sender, S);
    EXPECT_FALSE(FLog.Entries[0].Selected);
    // The count has already grown when the handler runs, so the repaint happened inside the move
    // and was not left to the event loop.
    EXPECT_GT(FLog.Entries[0].Paints, SPaints);
    EXPECT_EQ(FLog.Entries[1].Sender, C);
    EXPECT_TRUE(FLog.Entries[1].Selected);
    EXPECT_GT(FLog.Entries[1].Paints, CPaints);
}

TEST_F(TVControl, WritingTheSameValueRepaintsRefocusesAndRaisesOnSelect) {
    TProbe* S = Add(300, 100);
    auto* Other = new QLineEdit(&FForm);
    Other->setGeometry(0, 500, 100, 30);
    ShowForm();
    Select(S);
    Other->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), Other);
    Settle();

    int Paints = S->Paints;
    S->SetSelected(true);
    // No events are processed since the count was taken, so the painting must come from within
    // SetSelected.
    EXPECT_GT(S->Paints, Paints);
    EXPECT_EQ(QApplication::focusWidget(), S);
    ASSERT_EQ(FLog.Entries.size(), 1u);
    EXPECT_TRUE(FLog.Entries[0].Selected);

    // Unselecting leaves the focus alone.
    Other->setFocus();
    S->SetSelected(false);
    Paints = S->Paints;
    S->SetSelected(false);
    EXPECT_GT(S->Paints, Paints);
    // One entry from the earlier selection and one from each of the two writes of false, the
    // second of which changed nothing.
    EXPECT_EQ(FLog.Entries.size(), 3u);
    EXPECT_EQ(QApplication::focusWidget(), Other);
}

TEST_F(TVControl, EnterRaisesOnButtonPressOnceWithTheButtonAsSender) {
    TProbe* Button = Add(300, 100);
    TProbe* Below = Add(300, 200);
    ShowForm();
    Select(Button);
    // Without a handler Enter does nothing.
    Press(Qt::Key_Return);
    EXPECT_TRUE(Button->Selected());
    EXPECT_FALSE(Below->Selected());
    EXPECT_TRUE(FLog.Entries.empty());
    EXPECT_EQ(QApplication::focusWidget(), Button);

    // Kept apart from FLog so that presses and selections can be counted separately.
    TEventLog Presses;
    Button->OnButtonPress = TNotifyEvent(&Presses, &TEventLog::Record);
    Press(Qt::Key_Return);
    ASSERT_EQ(Presses.Entries.size(), 1u);
    EXPECT_EQ(Presses.Entries[0].Sender, Button);
    Press(Qt::Key_Enter);
    EXPECT_EQ(Presses.Entries.size(), 2u);
    // Arrows are not presses.
    Press(Qt::Key_Down);
    EXPECT_EQ(Presses.Entries.size(), 2u);
    // The two entries come from the arrow, old control and then new; the presses before it added
    // none to this log.
    EXPECT_TRUE(FLog.Entries.size() == 2u && Below->Selected());
}

TEST_F(TVControl, CentreFollowsEveryChangeOfBounds) {
    TProbe* Control = Add(0, 0);
    Control->SetBounds(250, 510, 39, 33);
    // Halves are rounded down: 250 + 39 / 2 is 269 and 510 + 33 / 2 is 526.
    EXPECT_EQ(Control->CenterX(), 269);
    EXPECT_EQ(Control->CenterY(), 526);
    ShowForm();
    Control->SetLeft(100);
    EXPECT_EQ(Control->CenterX(), 119);
    Control->SetTop(20);
    EXPECT_EQ(Control->CenterY(), 36);
    // Qt's own setters, as the layouts use them.
    Control->setGeometry(10, 10, 41, 41);
    EXPECT_EQ(Control->CenterX(), 30);
    EXPECT_EQ(Control->CenterY(), 30);
}

TEST_F(TVControl, ControlMovedWhileHiddenIsNavigatedToWhereItNowIs) {
    TProbe* S = Add(300, 100);
    TProbe* Far = Add(300, 400);
    TProbe* Comes = Add(700, 500); // off the axis: never a candidate going down from S
    TProbe* Goes = Add(300, 150);  // nearest below S until it moves away
    ShowForm();
    Comes->hide();
    Goes->hide();
    // The centre is now (300, 200), 100 straight below S. With its old place it would lose to Far,
    // which scores 300.
    Comes->SetBounds(290, 190, 20, 20);
    // The centre is now (700, 550). Its old place, 50 below S, would have won the first press.
    Goes->move(690, 540);
    Comes->show();
    Goes->show();
    Select(S);
    Press(Qt::Key_Down);
    EXPECT_TRUE(Comes->Selected());
    EXPECT_FALSE(Goes->Selected());
    EXPECT_EQ(QApplication::focusWidget(), Comes);
    Press(Qt::Key_Down);
    EXPECT_TRUE(Far->Selected())
        << "a control moved with move() while hidden was chosen by its old place";
    EXPECT_FALSE(Goes->Selected());
}

} // namespace
