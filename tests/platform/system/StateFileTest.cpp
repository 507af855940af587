#include "platform/system/StateFile.h"

#include "TestSupport.h"
#include "uResumeState.h"

#include <chrono>
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

// 1,048,576 bytes, well above the longest state written here (a little over 100,000), so only the
// file made one byte too long meets this limit.
constexpr std::size_t MaxBytes = 1 << 20;

// The names in a folder other than Keep: what a write left behind.
std::vector<std::string> Others(const std::string& Dir, const std::string& Keep) {
    std::vector<std::string> Names;
    for (const auto& Entry : std::filesystem::directory_iterator(Dir))
        if (Entry.path().filename() != Keep)
            Names.push_back(Entry.path().filename());
    return Names;
}

// A missing file reads as "none", so no test should write that text itself. Other failures still
// throw out of ReadStateFile.
std::string Read(const std::string& Path) {
    return ReadStateFile(Path, MaxBytes).value_or("none");
}

} // namespace

TEST(StateFilePath, FollowsTheXdgRules) {
    struct TCase {
        std::optional<std::string> State, Home;
        std::string Expected;
    };
    // A relative or empty XDG_STATE_HOME counts as unset and HOME takes over. With neither usable
    // the path is empty, while an absolute XDG_STATE_HOME needs no HOME.
    const std::vector<TCase> Cases = {
        {"/var/state", "/home/u", "/var/state/tunla/resume"},
        {"relative/state", "/home/u", "/home/u/.local/state/tunla/resume"},
        {"", "/home/u", "/home/u/.local/state/tunla/resume"},
        {std::nullopt, "/home/u", "/home/u/.local/state/tunla/resume"},
        {std::nullopt, std::nullopt, ""},
        {std::nullopt, "", ""},
        {"/var/state", std::nullopt, "/var/state/tunla/resume"},
    };
    for (const TCase& Case : Cases) {
        const TEnvVar State("XDG_STATE_HOME", Case.State);
        const TEnvVar Home("HOME", Case.Home);
        EXPECT_EQ(StateFilePath("resume"), Case.Expected) << Case.State.value_or("(unset)");
    }
}

TEST(StateFileRead, ReadsAWholeFileOrNothingWhenThereIsNone) {
    TTempDir Dir;
    EXPECT_EQ(ReadStateFile(Dir.At("missing"), MaxBytes), std::nullopt);
    // The length 4 is given because the text holds a zero byte; without it the string would end
    // after "a". The limit passed below is the exact size, 200,004, so a file that just reaches
    // its limit must still be read.
    const std::string Bytes = std::string("a\0b\n", 4) + std::string(200000, 'x');
    EXPECT_EQ(ReadStateFile(Dir.WriteFile("state", Bytes), Bytes.size()), Bytes);
}

// Each refused without waiting on it; the message names the file.
TEST(StateFileRead, RefusesWhatIsNotASmallRegularFile) {
    TTempDir Dir;
    const std::string Fifo = Dir.At("fifo");
    // Nobody opens the other end, so a plain blocking open for reading would hang the test here
    // instead of failing it.
    ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
    const std::string Huge = Dir.WriteFile("huge", std::string(MaxBytes + 1, 'x'));
    // A path beneath a regular file is an error, unlike the missing file above, which just gives
    // nullopt.
    const std::string Broken = Dir.WriteFile("file") + "/state";
    for (const std::string& Path : {Fifo, Dir.MakeDir("folder"), Huge, Broken}) {
        try {
            ReadStateFile(Path, MaxBytes);
            ADD_FAILURE() << Path << " was read";
        } catch (const std::system_error& Error) {
            EXPECT_NE(std::string(Error.what()).find(Path), std::string::npos) << Error.what();
        }
    }
}

TEST(StateFileWrite, MakesTheFolderForTheUserAloneAndReplacesTheFile) {
    TTempDir Dir;
    const std::string Path = Dir.At("state/tunla/resume");
    // Neither folder exists yet, so this first write has to create both levels; the second finds
    // them there.
    WriteFileAtomically(Path, "first");
    WriteFileAtomically(Path, "second");
    EXPECT_EQ(Read(Path), "second");
    for (const std::string& Folder : {Dir.At("state"), Dir.At("state/tunla")}) {
        struct stat Info {};
        ASSERT_EQ(::stat(Folder.c_str(), &Info), 0);
        EXPECT_EQ(Info.st_mode & 0777, 0700u) << Folder;
    }
    EXPECT_EQ(Others(Dir.At("state/tunla"), "resume"), std::vector<std::string>());

    // A folder where the file goes: the old stays, and no temporary file is left.
    const std::string Blocked = Dir.MakeDir("state/tunla/blocked");
    EXPECT_THROW(WriteFileAtomically(Blocked, "x"), std::system_error);
    // The folder made above is the one name expected; a second name would be a temporary file left
    // by the failed write.
    EXPECT_EQ(Others(Dir.At("state/tunla"), "resume"), std::vector<std::string>{"blocked"});
    EXPECT_EQ(Read(Path), "second");
}

// Killed at random moments while writing one state and the other: the file is always one of
// them whole, and the killed writers' temporary files do not pile up.
TEST(StateFileWrite, SurvivesBeingKilledAtAnyMoment) {
    TTempDir Dir;
    const std::string Path = Dir.At("tunla/resume");
    // The two states differ in length as well as content, so a cut file or a mixture of both would
    // parse to neither.
    TResumeState First, Second;
    First.AlbumPath = "/m/" + std::string(100000, 'a');
    Second.AlbumPath = "/m/" + std::string(50000, 'b');
    Second.Position = 12.5;
    Second.Shuffle = true;
    WriteFileAtomically(Path, FormatResumeState(First));

    // The fixed seed repeats the same delays, 0 to 3000 microseconds, though where in a write each
    // kill lands still depends on scheduling.
    std::mt19937 Random(20);
    std::uniform_int_distribution<int> Delay(0, 3000);
    for (int Kill = 0; Kill < 60; ++Kill) {
        // The child reports through this pipe that its first write is done, so the delay counts
        // from a writer known to be working.
        int Started[2];
        ASSERT_EQ(::pipe(Started), 0);
        const pid_t Child = ::fork();
        ASSERT_GE(Child, 0);
        if (Child == 0) {
            ::close(Started[0]);
            // Formatted before the loop, so that nearly all the child's time, and so most kills,
            // fall inside a write.
            const std::string Texts[] = {FormatResumeState(Second), FormatResumeState(First)};
            // Ends only by the kill or a failure. The child leaves through _exit, so it never
            // returns into the test runner it was forked from.
            for (unsigned Round = 0;; ++Round) {
                try {
                    WriteFileAtomically(Path, Texts[Round % 2]);
                } catch (...) {
                    ::_exit(1);
                }
                if (Round == 0 && ::write(Started[1], "x", 1) != 1)
                    ::_exit(1);
            }
        }
        ::close(Started[1]);
        char Byte;
        // If the child dies before its byte, this returns 0 and the test fails. That works only
        // because the parent closed its own writing end first; otherwise the read would wait
        // forever.
        ASSERT_EQ(::read(Started[0], &Byte, 1), 1);
        ::close(Started[0]);
        ::usleep(static_cast<useconds_t>(Delay(Random)));
        ::kill(Child, SIGKILL);
        int Status = 0;
        ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
        // A child that gave up by itself has exited rather than been signalled, which tells a
        // failed write from the intended kill.
        ASSERT_TRUE(WIFSIGNALED(Status)) << "the writer failed";

        const TResumeState Read = ParseResumeState(ReadStateFile(Path, MaxBytes).value());
        ASSERT_TRUE(Read == First || Read == Second) << "kill " << Kill;
        // Each kill may leave one temporary file, so without later writers clearing up there could
        // be as many as 60 by the end.
        ASSERT_LE(Others(Dir.At("tunla"), "resume").size(), 1u) << "kill " << Kill;
    }
}

// Two programs keeping one state file: neither ever takes the other's temporary file for one
// left behind, so every write of both lands.
TEST(StateFileWrite, TwoProgramsWritingOneFileLoseNoWrite) {
    TTempDir Dir;
    const std::string Path = Dir.At("tunla/resume");
    constexpr int Writes = 2000;
    const auto WriteMany = [&](const std::string& Text) {
        for (int I = 0; I < Writes; ++I)
            WriteFileAtomically(Path, Text);
    };
    const pid_t Child = ::fork();
    ASSERT_GE(Child, 0);
    if (Child == 0) {
        try {
            WriteMany("child");
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    // An expectation rather than an assertion, so that a failure here still goes on to wait for
    // the child.
    EXPECT_NO_THROW(WriteMany("parent"));
    int Status = 0;
    ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0) << "the other program lost a write";
    // Looked at only after the child has ended, since until then its current temporary file could
    // rightly be there.
    EXPECT_EQ(Others(Dir.At("tunla"), "resume"), std::vector<std::string>());
}

TEST(StateWriter, WritesTheLastOfManyAndWhatWaitsAtTheEnd) {
    TTempDir Dir;
    const std::string Path = Dir.At("tunla/resume");
    {
        TStateWriter Writer(Path);
        EXPECT_EQ(Writer.Path(), Path);
        // With nothing written yet, Flush must return at once and leave no file behind.
        Writer.Flush();
        EXPECT_EQ(ReadStateFile(Path, MaxBytes), std::nullopt);
        // Texts may be passed over when a newer one arrives; only the last, "999", is promised
        // after the Flush.
        for (int I = 0; I < 1000; ++I)
            Writer.Write(std::to_string(I));
        Writer.Flush();
        EXPECT_EQ(Read(Path), "999");
        Writer.Write("at exit");
    }
    EXPECT_EQ(Read(Path), "at exit");
}

// Root may write anywhere, so the folder is made unwritable by a file in its way.
TEST(StateWriter, WarnsOnceUntilAWriteSucceedsAndGoesOn) {
    TTempDir Dir;
    const std::string InTheWay = Dir.WriteFile("state");
    const std::string Path = InTheWay + "/tunla/resume";
    ::testing::internal::CaptureStderr();
    {
        TStateWriter Writer(Path);
        Writer.Write("a");
        // Flushing between the writes makes "a" and "b" two separate failures; otherwise "b" could
        // replace "a" while it waits, and the single warning would prove nothing.
        Writer.Flush();
        Writer.Write("b");
        Writer.Flush();
        // With the obstacle gone "c" succeeds, which also makes the next failure worth a warning
        // again.
        ASSERT_EQ(::unlink(InTheWay.c_str()), 0);
        Writer.Write("c");
        Writer.Flush();
        EXPECT_EQ(Read(Path), "c");
        ASSERT_EQ(::unlink(Path.c_str()), 0);
        // A folder in the file's place brings a different error, so the second warning can be told
        // from the first. "d", "e" and "f" together add just that one line.
        Dir.MakeDir("state/tunla/resume");
        Writer.Write("d");
        Writer.Write("e");
        Writer.Flush();
        Writer.Write("f");
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "tunla: cannot write the state file " + Path + ": Not a directory\n" +
                  "tunla: cannot write the state file " + Path + ": Is a directory\n");
    EXPECT_EQ(Others(Dir.At("state/tunla"), "resume"), std::vector<std::string>());
}

// A state folder on a file server that stops answering holds the write, never the writer: a
// bounded wait says so, and the end goes on without the thread. Once the server answers, the
// write it held lands.
TEST(StateWriter, AShareThatHangsHoldsTheWriteButNeverTheEnd) {
    TTempDir Source;
    TSlowShare Share(Source.Path());
    if (!Share.Mounted())
        GTEST_SKIP() << Share.SkipReason();
    const std::string Path = Share.Path() + "/tunla/resume";
    {
        TStateWriter Writer(Path);
        Writer.Write("a");
        // This write must land before the share hangs, so that "b" is the only one held.
        ASSERT_TRUE(Writer.Flush(std::chrono::seconds(20)));
        Share.Control("hang");
        Writer.Write("b");
        EXPECT_FALSE(Writer.Flush(std::chrono::milliseconds(200)));
    }
    Share.Control("0");
    // The writer is gone by now and cannot be flushed, so the file is polled until the thread left
    // behind finishes.
    EXPECT_TRUE(WaitFor([&] { return Read(Path) == "b"; }, 20000));
}

// The positions go on from the state file: written once it is on disk, never after it failed,
// in place over a longer file without a trace of it.
TEST(StateWriter, WritesThePositionsOnlyBesideAStateOnDisk) {
    TTempDir Dir;
    const std::string InTheWay = Dir.WriteFile("state");
    const std::string Path = InTheWay + "/tunla/resume", Positions = Dir.At("positions");
    ::testing::internal::CaptureStderr();
    {
        TStateWriter Writer(Path, Positions);
        Writer.Write("a");
        Writer.WritePositions("a moved on");
        Writer.Flush();
        // The state "a" could not be written, so its positions are dropped although their own
        // folder is writable.
        EXPECT_EQ(Read(Positions), "none");
        ASSERT_EQ(::unlink(InTheWay.c_str()), 0);
        Writer.Write("b");
        Writer.WritePositions("b moved on a long way");
        Writer.Flush();
        EXPECT_EQ(Read(Path), "b");
        EXPECT_EQ(Read(Positions), "b moved on a long way");
        // 10 characters over 21: if the file were not shortened, " a long way" would remain at its
        // end.
        Writer.WritePositions("b moved on");
        Writer.Flush();
        EXPECT_EQ(Read(Positions), "b moved on");
        EXPECT_EQ(Others(Dir.At("state/tunla"), "resume"), std::vector<std::string>());
        Writer.WritePositions("at exit");
    }
    EXPECT_EQ(Read(Positions), "at exit");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "tunla: cannot write the state file " + Path + ": Not a directory\n");
}

TEST(StateFileWrite, OverwritesOnlyARegularFile) {
    TTempDir Dir;
    const std::string Fifo = Dir.At("fifo");
    ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
    // A FIFO without a reader would block a plain open for writing, so this must throw rather than
    // wait.
    EXPECT_THROW(OverwriteFile(Fifo, "x"), std::system_error);
    EXPECT_THROW(OverwriteFile(Dir.MakeDir("folder"), "x"), std::system_error);
    OverwriteFile(Dir.At("new"), "made");
    EXPECT_EQ(Read(Dir.At("new")), "made");
}
