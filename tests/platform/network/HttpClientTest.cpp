#include "platform/network/HttpClient.h"
#include "TestSupport.h"

#include <QTcpServer>
#include <future>
#include <gtest/gtest.h>
#include <optional>

namespace {

// On a thread of its own, as the program's workers ask.
THttpAnswer Get(const THttpRequest& Request) {
    return std::async(std::launch::async, [&] { return HttpGet(Request); }).get();
}

// What went wrong, if anything; the message never names the address, which holds credentials.
std::optional<EHttpError::TKind> FailureOf(const THttpRequest& Request) {
    try {
        Get(Request);
    } catch (const EHttpError& Error) {
        const std::string Said = Error.what();
        EXPECT_EQ(Said.find("127.0.0.1"), std::string::npos) << Said;
        EXPECT_EQ(Said.find("secret"), std::string::npos) << Said;
        return Error.Kind();
    }
    return std::nullopt;
}

THttpRequest Request(const std::string& Url) {
    THttpRequest Made;
    Made.Url = Url + "/rest/ping?u=me&p=secret";
    Made.MaxBytes = 1 << 20;
    Made.IdleMs = 1000;
    Made.TotalMs = 2500;
    return Made;
}

} // namespace

TEST(HttpClient, AnswersThatGoWrongAreErrorsOfTheirKindWithinTheRequestsBounds) {
    THostileServer Server;
    ASSERT_TRUE(Server.Started());
    const std::pair<const char*, EHttpError::TKind> Cases[] = {
        {"big", EHttpError::TooLarge},         // 200 MB, no length said
        {"endless", EHttpError::NotAnswering}, // a byte every 50 ms, for ever
        {"silent", EHttpError::NotAnswering},
        {"elsewhere", EHttpError::Redirect}, // the credentials would go to another host
        {"circle", EHttpError::Redirect},
    };
    for (const auto& [Mode, Kind] : Cases)
        EXPECT_EQ(FailureOf(Request(Server.Url(Mode))), Kind) << Mode;

    QTcpServer Closed;
    ASSERT_TRUE(Closed.listen(QHostAddress::LocalHost, 0));
    const int Port = Closed.serverPort();
    Closed.close();
    EXPECT_EQ(FailureOf(Request("http://127.0.0.1:" + std::to_string(Port))),
              EHttpError::Unreachable);
}

TEST(HttpClient, FollowsARedirectOnlyOnTheSameServerAndHandsBackAnyStatus) {
    THostileServer Server;
    ASSERT_TRUE(Server.Started());
    const THttpAnswer Moved = Get(Request(Server.Url("moved")));
    EXPECT_EQ(Moved.Status, 200);
    // The server "ok" answers the wrong password in its usual way.
    EXPECT_NE(Moved.Body.find("\"code\": 40"), std::string::npos) << Moved.Body;
    EXPECT_EQ(Get(Request(Server.Url("nowhere"))).Status, 404);
}

TEST(HttpClient, AnHttpsServerTheSystemsStoreDoesNotVouchForIsRefused) {
    THostileServer Server({}, {}, true);
    ASSERT_TRUE(Server.Started());
    try {
        Get(Request(Server.Url("ok")));
        FAIL() << "the certificate was taken";
    } catch (const EHttpError& Error) {
        EXPECT_EQ(Error.Kind(), EHttpError::Certificate);
        EXPECT_FALSE(std::string(Error.what()).empty());
    }
    // The server never saw the request, credentials and all.
    EXPECT_TRUE(Server.Requests().empty());
}
