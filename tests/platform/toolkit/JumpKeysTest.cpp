#include "platform/toolkit/JumpKeys.h"
#include "platform/toolkit/ListBox.h"

#include "TestSupport.h"

#include <QApplication>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A list of sixty artists in a window of its own, focused: far more than one page of lines.
class ListBoxJumps : public testing::Test {
protected:
    void SetUp() override {
        Window = std::make_unique<QWidget>();
        Window->resize(600, 500);
        List = new TListBox(Window.get());
        List->setGeometry(50, 40, 500, 416); // sixteen lines
        QStringList Names;
        for (const char* Initial :
             {"Abba", "Beatles", "Cure", "Dion", "Eels", "Pink", "Queen", "Sade", "Tool"})
            for (int I = 0; I < 6; ++I)
                Names << QStringLiteral("%1 %2").arg(QLatin1String(Initial)).arg(I);
        Names << QStringLiteral("Ørsted") << QStringLiteral("Öl");
        std::sort(Names.begin(), Names.end(), NameCollator());
        List->SetLines(Names);
        List->SetItemIndex(0);
        Window->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
        List->setFocus();
    }

    int Row() const { return List->ItemIndex(); }
    QString Line() const { return List->Items(Row()); }
    bool BadgeShows(const QString& Text) const {
        return List->JumpBadge() && List->JumpBadge()->IsShown() &&
               List->JumpBadge()->Text() == Text;
    }

    std::unique_ptr<QWidget> Window;
    TListBox* List = nullptr;
};

} // namespace

// A number key's letter or a typed prefix: the line comes to the top of the view, and the badge
// says what the key did, over the list's middle.
TEST_F(ListBoxJumps, NumberKeysAndTextJumpAndTheBadgeSaysWhere) {
    Press(Qt::Key_7);
    EXPECT_EQ(Line(), "Pink 0");
    EXPECT_EQ(List->visualRect(List->model()->index(Row(), 0)).top(), 0) << "at the top";
    ASSERT_TRUE(BadgeShows("P"));
    EXPECT_EQ(List->JumpBadge()->Geometry().center(), List->viewport()->rect().center())
        << "over the list's middle";
    Press(Qt::Key_7);
    EXPECT_EQ(Line(), "Queen 0");
    Press(Qt::Key_2, Qt::KeypadModifier);
    EXPECT_EQ(Line(), "Abba 0") << "the keypad's digits are number keys too";
    Press(Qt::Key_6);
    EXPECT_EQ(Line(), "Öl") << "a letter O of another spelling is an O";
    EXPECT_TRUE(BadgeShows("M"));

    // Letters, Shift for a capital and a blank among them, make one prefix; a number key after
    // them is a number key.
    for (const Qt::Key Key : {Qt::Key_T, Qt::Key_O})
        Press(Key);
    EXPECT_EQ(Line(), "Tool 0");
    QTest::keyClick(List, 'O', Qt::ShiftModifier);
    Press(Qt::Key_L);
    Press(Qt::Key_Space);
    EXPECT_EQ(Line(), "Tool 0");
    EXPECT_TRUE(BadgeShows("toOl "));
    Press(Qt::Key_3);
    EXPECT_EQ(Line(), "Dion 0");
    EXPECT_TRUE(BadgeShows("D"));

    // The other keys are the list's own, and take the badge away at once.
    Press(Qt::Key_Down);
    EXPECT_FALSE(List->JumpBadge()->IsShown());
    const int Before = Row();
    Press(Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(Row(), Before) << "a letter held with Ctrl searches nothing";
    // Left alone, the badge goes after about a second.
    Press(Qt::Key_2);
    EXPECT_TRUE(WaitFor([&] { return !List->JumpBadge()->IsShown(); }, 3000));
}

TEST_F(ListBoxJumps, LeftAndRightGoByInitialsOnlyWhenAsked) {
    List->SetItemIndex(2);
    Press(Qt::Key_Right);
    EXPECT_EQ(Row(), 3) << "one line, as ever";
    Press(Qt::Key_Left);
    EXPECT_EQ(Row(), 2);
    EXPECT_EQ(List->JumpBadge(), nullptr);

    List->SetLetterJump(true);
    Press(Qt::Key_Right);
    EXPECT_EQ(Line(), "Beatles 0");
    EXPECT_TRUE(BadgeShows("B"));
    Press(Qt::Key_Right);
    EXPECT_EQ(Line(), "Cure 0");
    Press(Qt::Key_Down);
    Press(Qt::Key_Left);
    EXPECT_EQ(Line(), "Cure 0") << "back to the start of its own initial first";
    Press(Qt::Key_Left);
    EXPECT_EQ(Line(), "Beatles 0");
    Press(Qt::Key_Up);
    EXPECT_EQ(Line(), "Abba 5") << "Up stays a line";
}

// The badge is drawn over the lines and stays where it is while they scroll under it; once
// gone it leaves nothing of it behind on the screen.
TEST_F(ListBoxJumps, TheBadgeIsDrawnAndLeavesNothingBehindOnTheScreen) {
    const auto OnScreen = [&] {
        QCoreApplication::processEvents();
        return Window->screen()->grabWindow(Window->winId()).toImage();
    };
    Press(Qt::Key_7);
    const QRect Badge =
        List->JumpBadge()->Geometry().translated(List->viewport()->mapTo(Window.get(), QPoint()));
    // Left of the letter, just above the badge, and right of it on the same lines, where no
    // text is.
    const QPoint Inside = Badge.topLeft() + QPoint(12, Badge.height() / 2);
    const QPoint Above(Inside.x(), Badge.top() - 8);
    const auto Beside = [&](QPoint Point) { return QPoint(Badge.right() + 12, Point.y()); };
    QImage Shown = OnScreen();
    EXPECT_LT(qGray(Shown.pixel(Inside)), qGray(Shown.pixel(Beside(Inside))) - 40);
    // A line scrolled by the scroll bar, the badge on.
    List->verticalScrollBar()->setValue(List->verticalScrollBar()->value() + 1);
    Shown = OnScreen();
    EXPECT_EQ(Shown.pixel(Above), Shown.pixel(Beside(Above))) << "the badge moved with the lines";
    EXPECT_LT(qGray(Shown.pixel(Inside)), qGray(Shown.pixel(Beside(Inside))) - 40);
    Press(Qt::Key_PageDown);
    EXPECT_FALSE(List->JumpBadge()->IsShown());
    Shown = OnScreen();
    EXPECT_EQ(Shown.pixel(Inside), Shown.pixel(Beside(Inside))) << "the badge was left behind";
}
