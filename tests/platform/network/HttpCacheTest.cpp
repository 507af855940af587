#include "platform/network/HttpCache.h"

#include "TestSupport.h"

#include <QDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// A server of the test's own: what it sends for each fetch, and what it was asked.
struct TServer {
    std::string Body = "v1", ETag = "\"1\"";
    bool Down = false;
    std::vector<std::string> Asked; // the If-None-Match of each fetch
    THttpCache::TFetch For() {
        return [this](const std::string& IfNoneMatch) {
            Asked.push_back(IfNoneMatch);
            if (Down)
                throw EHttpError(EHttpError::Unreachable, "connection refused");
            THttpAnswer Answer;
            Answer.Status = !IfNoneMatch.empty() && IfNoneMatch == ETag ? 304 : 200;
            Answer.ETag = ETag;
            if (Answer.Status == 200)
                Answer.Body = Body;
            return Answer;
        };
    }
};

std::string Read(const std::string& Path) {
    QFile File(QString::fromStdString(Path));
    return File.open(QIODevice::ReadOnly) ? File.readAll().toStdString() : "(none)";
}

std::string Suffix(const std::string&) {
    return ".txt";
}

} // namespace

TEST(HttpCache, KeptCopiesAreCheckedOnceARunAndServeWhileTheServerIsDown) {
    TTempDir Dir;
    TServer Server;
    {
        THttpCache Cache(Dir.At("covers"), 1 << 20, Suffix);
        const std::string File = Cache.File("a", Server.For());
        EXPECT_EQ(Read(File), "v1");
        EXPECT_TRUE(File.ends_with(".txt"));
        EXPECT_EQ(Cache.File("a", Server.For()), File);
        EXPECT_EQ(Server.Asked, std::vector<std::string>({""}));
        EXPECT_EQ(QFile::permissions(QString::fromStdString(Dir.At("covers"))) & QFile::ReadOther,
                  0);
    }
    // The next run: asked with the validator; unchanged, then changed on the server.
    THttpCache Next(Dir.At("covers"), 1 << 20, Suffix);
    EXPECT_EQ(Read(Next.File("a", Server.For())), "v1");
    EXPECT_EQ(Server.Asked.back(), "\"1\"");
    THttpCache Third(Dir.At("covers"), 1 << 20, Suffix);
    Server.Body = "v2";
    Server.ETag = "\"2\"";
    EXPECT_EQ(Read(Third.File("a", Server.For())), "v2");
    // A server that is down leaves the copy kept in use; with none kept, that is an error.
    THttpCache Fourth(Dir.At("covers"), 1 << 20, Suffix);
    Server.Down = true;
    EXPECT_EQ(Read(Fourth.File("a", Server.For())), "v2");
    EXPECT_THROW(Fourth.File("b", Server.For()), EHttpError);
}

TEST(HttpCache, PastItsBoundTheLeastRecentlyUsedGo) {
    TTempDir Dir;
    TServer Server;
    Server.Body = std::string(400, 'x');
    THttpCache Cache(Dir.At("covers"), 1000, Suffix);
    const std::string A = Cache.File("a", Server.For());
    QThread::msleep(20);
    const std::string B = Cache.File("b", Server.For());
    QThread::msleep(20);
    // Used again, so it is the newest.
    Cache.File("a", Server.For());
    QThread::msleep(20);
    const std::string C = Cache.File("c", Server.For());
    EXPECT_TRUE(QFile::exists(QString::fromStdString(A)));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(B)));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(C)));
    EXPECT_LE(Cache.Bytes(), 1000u);
    EXPECT_EQ(Cache.Kept("b"), "");
}
