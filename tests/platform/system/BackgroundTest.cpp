#include "platform/system/Background.h"

#include "TestSupport.h"

#include <QObject>
#include <future>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// A job that stays on its worker until the test lets it go, as a listing held by a file server
// does.
struct TLatch {
    std::promise<void> Gate;
    std::shared_future<void> Open = Gate.get_future().share();
    void Release() { Gate.set_value(); }
};

Background::TJob Held(const TLatch& Latch, std::vector<int>& Answers, int Answer) {
    return [Open = Latch.Open, &Answers, Answer] {
        Open.wait();
        return Background::TAnswer([&Answers, Answer] { Answers.push_back(Answer); });
    };
}

Background::TJob Quick(std::vector<int>& Answers, int Answer) {
    return [&Answers, Answer] {
        return Background::TAnswer([&Answers, Answer] { Answers.push_back(Answer); });
    };
}

} // namespace

TEST(Background, ALateAnswerNeverReplacesANewerOne) {
    QObject Receiver;
    std::vector<int> Answers;
    TLatch First;
    const Background::TTicket Old = Background::Run(&Receiver, Held(First, Answers, 1));
    // A newer request replaces the one still held: its answer comes while the old one hangs.
    Background::Cancel(Old);
    const Background::TTicket New = Background::Run(&Receiver, Quick(Answers, 2));
    EXPECT_NE(New, Old);
    ASSERT_TRUE(WaitFor([&] { return !Answers.empty(); }));
    First.Release();
    ASSERT_TRUE(WaitFor([] { return Background::Running() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(Answers, std::vector<int>{2});
}

TEST(Background, FinishRunsAQuickAnswerAtOnceAndLeavesASlowOneToTheLoop) {
    QObject Receiver;
    std::vector<int> Answers;
    EXPECT_TRUE(Background::Finish(Background::Run(&Receiver, Quick(Answers, 1)), 5000));
    EXPECT_EQ(Answers, std::vector<int>{1});

    TLatch Slow;
    const Background::TTicket Ticket = Background::Run(&Receiver, Held(Slow, Answers, 2));
    EXPECT_FALSE(Background::Finish(Ticket, 10));
    Slow.Release();
    ASSERT_TRUE(WaitFor([&] { return Answers.size() == 2; }));
    EXPECT_FALSE(Background::Finish(Ticket, 0)); // answered once, through the loop
    QCoreApplication::processEvents();
    EXPECT_EQ(Answers, (std::vector<int>{1, 2}));
}

TEST(Background, CancelledJobsQueuedOrRunningNeverAnswer) {
    std::vector<int> Answers;
    std::vector<std::unique_ptr<TLatch>> Latches;
    {
        // A receiver that goes while its jobs hang: they are cancelled first, as a screen's
        // destructor does, and their answers never come.
        QObject Gone;
        std::vector<Background::TTicket> Tickets;
        for (int I = 0; I < 6; ++I) {
            Latches.push_back(std::make_unique<TLatch>());
            Tickets.push_back(Background::Run(&Gone, Held(*Latches.back(), Answers, 10 + I)));
        }
        for (const Background::TTicket Ticket : Tickets)
            Background::Cancel(Ticket);
    }
    QObject Receiver;
    TLatch Later;
    Background::Run(&Receiver, Held(Later, Answers, 1));
    for (auto& Latch : Latches)
        Latch->Release();
    Later.Release();
    ASSERT_TRUE(WaitFor([&] { return !Answers.empty(); }));
    ASSERT_TRUE(WaitFor([] { return Background::Running() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(Answers, std::vector<int>{1});
}
