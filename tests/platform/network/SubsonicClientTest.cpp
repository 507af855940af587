/*
 * Checks the Subsonic client at two levels: the parsers alone, fed literal JSON, and whole calls
 * against servers the tests start. Described turns a list of entries or an ESubsonicError into one
 * line of text, so answers and failures are compared in the same way. Calls to a server go through
 * OnWorker, which waits for the result, so the request log read afterwards already holds that
 * call. Several clients may share one server and its log, so the order of calls and of log checks
 * matters.
 */
#include "platform/network/SubsonicClient.h"
#include "TestSupport.h"

#include <future>
#include <gtest/gtest.h>

namespace {

// On a thread of its own, as the program's workers call.
template <class F> auto OnWorker(F Work) {
    // The get() waits for the work and throws its exception again on the calling thread, which is
    // how Described and the catch blocks below see a worker's ESubsonicError.
    return std::async(std::launch::async, Work).get();
}

// Entries as "name" (a folder's with a trailing "/") and "#id", or the error's code.
std::string Described(const std::function<std::vector<TSubsonicEntry>()>& Parse) {
    try {
        std::string Text;
        // Each entry ends in a blank, so the expected texts do too, and an empty list gives an
        // empty text. A cover's id appears only where there is one: folder d1 with cover c1 reads
        // "The Album/#d1@c1 ".
        for (const TSubsonicEntry& Entry : Parse())
            Text += Entry.Name + (Entry.IsDir ? "/" : "") + "#" + Entry.Id +
                    (Entry.CoverArt.empty() ? "" : "@" + Entry.CoverArt) + " ";
        return Text;
    } catch (const ESubsonicError& Error) {
        return "error " + std::to_string(Error.Code());
    }
}

// Children goes in unquoted as the value of "child", so it must be JSON itself: an array, or one
// object for a child alone.
std::string Directory(const std::string& Children) {
    return R"({"subsonic-response":{"status":"ok","directory":{"id":"1","child":)" + Children +
           "}}}";
}

// Mode becomes part of the address and picks how the server behaves. The last field, the API key,
// stays empty, so the client signs in with the name and password.
TSubsonicAccount Hostile(const THostileServer& Server, const std::string& Mode = "ok") {
    return {Server.Url(Mode), THostileServer::HostileUser, THostileServer::HostilePassword, {}};
}

// One matching line is enough. To say something of a single request, pass a list with just that
// line.
bool AnyHas(const std::vector<std::string>& Lines, const std::string& Part) {
    for (const std::string& Line : Lines)
        if (Line.find(Part) != std::string::npos)
            return true;
    return false;
}

} // namespace

TEST(SubsonicAnswers, NamesComeFromPathsAndWhatIsWrongIsSaid) {
    // Code -1 stands for text that is no Subsonic answer: cut JSON, a web page, or JSON without
    // the envelope; a server's own code, such as 40, comes through as it is. In the long case "02
    // Named.MP3" gets no second ending, as the suffix matches in any case, and an isDir written as
    // the text "true" still makes a folder.
    const std::pair<std::string, std::string> Cases[] = {
        {"{\"subsonic-response\": {\"status\": \"ok\", ", "error -1"},
        {"<html><body>It works!</body></html>", "error -1"},
        {R"({"something":"else"})", "error -1"},
        {R"({"subsonic-response":{"status":"failed","error":{"code":40,"message":"Wrong"}}})",
         "error 40"},
        // A folder's title; a file's path's last part, not its tag; without a path its title
        // with its suffix, once; a slash in a title is no path separator; ids kept as text,
        // numbers too; entries without an id or a name are no entries.
        {Directory(R"([{"id":"d1","isDir":true,"title":"The Album","coverArt":"c1"},
                       {"id":7,"isDir":false,"title":"A tag","path":"A/B/01 x.mp3","suffix":"mp3"},
                       {"id":"s2","title":"No path","suffix":"flac"},
                       {"id":"s3","title":"02 Named.MP3","suffix":"mp3"},
                       {"id":"d2","isDir":"true","title":"AC/DC"},
                       {"title":"no id"},{"id":"s4"}])"),
         "The Album/#d1@c1 01 x.mp3#7 No path.flac#s2 02 Named.MP3#s3 AC\u2215DC/#d2 "},
        // One child alone, as some servers write it.
        {Directory(R"({"id":"x","isDir":true,"title":"Only"})"), "Only/#x "},
    };
    for (const auto& [Json, Expected] : Cases)
        EXPECT_EQ(Described([&] { return ParseDirectory(Json); }), Expected) << Json;

    // With lastModified alone Listed stays false, which tells this answer from one that lists
    // entries.
    const TSubsonicIndexes Unchanged = ParseIndexes(
        R"({"subsonic-response":{"status":"ok","indexes":{"lastModified":1700000000123}}})");
    EXPECT_FALSE(Unchanged.Listed);
    // The value needs more than 32 bits, so a narrower type or a rounding on the way would show
    // here.
    EXPECT_EQ(Unchanged.LastModified, 1700000000123);
    // The index is a single object here, not an array. Its artists become folders though they
    // carry no isDir, and the loose file follows them.
    const std::string Listed =
        R"({"subsonic-response":{"status":"ok","indexes":{"lastModified":5,
            "index":{"name":"A","artist":[{"id":1,"name":"Abba"},{"id":"2","name":"AC/DC"}]},
            "child":[{"id":"t","isDir":false,"path":"Loose.mp3"}]}}})";
    EXPECT_TRUE(ParseIndexes(Listed).Listed);
    EXPECT_EQ(Described([&] { return ParseIndexes(Listed).Entries; }),
              "Abba/#1 AC\u2215DC/#2 Loose.mp3#t ");
}

TEST(SubsonicClient, SignsInWithASaltedTokenOrTheApiKeyAndNeverSendsThePassword) {
    THostileServer Server;
    ASSERT_TRUE(Server.Started());
    TSubsonicClient Client(Hostile(Server));
    EXPECT_EQ(Described([&] { return OnWorker([&] { return Client.Indexes().Entries; }); }),
              "Alpha/#ar-1 Loose.mp3#loose-1 ");
    EXPECT_EQ(Described([&] { return OnWorker([&] { return Client.Directory("al-1"); }); }),
              "01 One.mp3#101 Two \u2215 Three.mp3#102 ");
    // Copied before Keyed and Wrong add their own requests to the same log, which would upset the
    // count of three.
    const std::vector<std::string> Asked = Server.Requests();
    ASSERT_EQ(Asked.size(), 3u); // ping, then the two calls
    for (const std::string& Line : Asked) {
        EXPECT_NE(Line.find("&t="), std::string::npos) << Line;
        EXPECT_EQ(Line.find("&p="), std::string::npos) << Line;
    }
    // A salt of its own each time.
    EXPECT_NE(Asked[1].substr(Asked[1].find("&t=")), Asked[2].substr(Asked[2].find("&t=")));
    // The stream's own address carries a fresh token too.
    EXPECT_EQ(Client.StreamUrl("101").find("p="), std::string::npos);
    // The raw format asks the server for the file as stored, not transcoded.
    EXPECT_NE(Client.StreamUrl("101").find("format=raw"), std::string::npos);

    TSubsonicClient Keyed({Server.Url("ok"), {}, {}, THostileServer::HostileApiKey});
    OnWorker([&] { return Keyed.Directory("al-1"); });
    EXPECT_TRUE(AnyHas(Server.Requests(), "apiKey=the-key"));
    // Only the last request is looked at, since the first client's lines, signed with a user name,
    // are still in the log.
    EXPECT_FALSE(AnyHas({Server.Requests().back()}, "u="));

    TSubsonicClient Wrong({Server.Url("ok"), THostileServer::HostileUser, "guess", {}});
    EXPECT_EQ(Described([&] { return OnWorker([&] { return Wrong.Directory("al-1"); }); }),
              "error 40");
    // The server has no such folder.
    EXPECT_EQ(Described([&] { return OnWorker([&] { return Client.Directory("nope"); }); }),
              "error 70");
}

TEST(SubsonicClient, TakesTheHexPasswordWhereTheServerTakesNoTokenAndNeverShowsIt) {
    TTempDir Music;
    MakeSong(Music.MakeDir("Artist/Album") + "/01 Song.mp3", 0.2);
    TSupysonic Supysonic(Music.Path());
    // A skip leaves the whole test, so the part with the hostile server below does not run either.
    if (!Supysonic.Started())
        GTEST_SKIP() << Supysonic.SkipReason();
    TSubsonicClient Client(
        {Supysonic.Url(), TSupysonic::SupysonicUser, TSupysonic::SupysonicPassword, {}});
    // "Artist/" is seven characters long; the id after it is the server's own choice and is left
    // out of the comparison.
    EXPECT_EQ(
        Described([&] { return OnWorker([&] { return Client.Indexes().Entries; }); }).substr(0, 7),
        "Artist/");
    TSubsonicClient Wrong({Supysonic.Url(), TSupysonic::SupysonicUser, "guess", {}});
    EXPECT_EQ(Described([&] { return OnWorker([&] { return Wrong.Indexes().Entries; }); }),
              "error 40");

    // A server that takes no token and echoes what it was sent in its errors.
    THostileServer Server;
    ASSERT_TRUE(Server.Started());
    TSubsonicClient Echoed(Hostile(Server, "error10"));
    try {
        OnWorker([&] { return Echoed.Directory("x"); });
        FAIL();
    } catch (const ESubsonicError& Error) {
        const std::string Said = Echoed.WithoutSecrets(Error.what());
        // Shows that the hex password really was sent; without this the next check could pass with
        // nothing to hide.
        EXPECT_TRUE(AnyHas(Server.Requests(), "p=enc:"));
        EXPECT_EQ(Said.find(QByteArray(THostileServer::HostilePassword).toHex().toStdString()),
                  std::string::npos)
            << Said;
        // The rest of the message must survive, so an empty text would not pass for one without
        // secrets.
        EXPECT_NE(Said.find("Trouble"), std::string::npos) << Said;
    }
}

TEST(SubsonicClient, ScrobblesAndFetchesCoversWithTheirValidator) {
    TTempDir Files;
    WriteJpeg(Files.At("cover.jpg"), 40, 40, qRgb(200, 0, 0));
    THostileServer Server({}, Files.At("cover.jpg"));
    ASSERT_TRUE(Server.Started());
    TSubsonicClient Client(Hostile(Server));
    OnWorker([&] {
        Client.Scrobble("101", 1700000000000);
        return 0;
    });
    EXPECT_TRUE(
        AnyHas(Server.Requests(), "/rest/scrobble?id=101&time=1700000000000&submission=true"));
    // No validator is given the first time, so the whole picture comes back; its ETag goes into
    // the second call.
    const THttpAnswer First = OnWorker([&] { return Client.CoverArt("cv-1", 150, {}, 1 << 20); });
    EXPECT_EQ(First.Status, 200);
    // FF D8 is the marker that starts a JPEG.
    EXPECT_EQ(First.Body.substr(0, 2), "\xFF\xD8");
    EXPECT_NE(Server.Requests().back().find("size=150"), std::string::npos);
    const THttpAnswer Again =
        OnWorker([&] { return Client.CoverArt("cv-1", 150, First.ETag, 1 << 20); });
    // An unchanged cover comes as a status without a body, so the caller has to use the copy it
    // holds.
    EXPECT_EQ(Again.Status, 304);
    EXPECT_TRUE(Again.Body.empty());
}
