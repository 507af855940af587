/*
 * Checks the reading of settings in .reg form, from raw text up to the file picked on a machine.
 * ParseRegFile is fed strings directly, to see its key and value maps, its warnings and its
 * handling of odd bytes. TRegistry is then opened on files in temporary folders, where a key must
 * be open before its values can be read. MusicRoot does that open, read and close as one step, for
 * the table of roots and for the search tests. Those steer FindSettingsFile and the default
 * TRegistry through XDG_CONFIG_DIRS, which their fixture puts back.
 */
#include "platform/system/Registry.h"
#include "platform/system/ConfigFile.h"

#include "TestSupport.h"
#include "platform/base/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <variant>

namespace {

// The music root as the main screen reads it at start-up.
std::string MusicRoot(TRegistry& Registry) {
    // The two fallbacks differ: "." stays when the key does not open, while an open key without
    // the value gives the empty text from ReadString.
    std::string Root = ".";
    if (Registry.OpenKeyReadOnly("Software\\Tunla\\"))
        Root = Registry.ReadString("MusicRoot");
    Registry.CloseKey();
    return Root;
}

// A type of its own, so that an error's message cannot be mistaken for a root with the same text
// in TRootOrError.
struct TError {
    std::string Text;
};
using TRootOrError = std::variant<std::string, TError>;

TRootOrError MusicRootOrError(const std::string& FileName) {
    // Built outside the try: only opening and reading may end in an error to compare, while an
    // exception from the constructor fails the test.
    TRegistry Registry(FileName);
    try {
        return MusicRoot(Registry);
    } catch (const ERegistryException& Error) {
        return TError{Error.what()};
    }
}

// What the test puts at the settings file's path before reading it; Missing puts nothing there.
enum class TFileKind { Missing, Text, Folder, Fifo, Huge };

const std::string Key = "[HKEY_LOCAL_MACHINE\\Software\\Tunla]\n";
// Under this header the bytes of a hex text value are UTF-16; after REGEDIT4, or with no header,
// they are taken as they are.
const std::string V5 = "Windows Registry Editor Version 5.00\n\n";

// One row of the table. Text is written for the kinds Text and Huge only; Expected holds either
// the root or the error that reading must end in.
struct TRootCase {
    const char* Situation;
    TFileKind Kind;
    std::string Text;
    TRootOrError Expected;
};

// GoogleTest finds this through the namespace of TRootCase, so the two must stay together. A
// failure then prints the situation instead of raw members.
void PrintTo(const TRootCase& Case, std::ostream* Out) {
    *Out << Case.Situation;
}

class RegistryRootTest : public ::testing::TestWithParam<TRootCase> {};

TEST_P(RegistryRootTest, GivesTheRootTheMainScreenUses) {
    const TRootCase& Case = GetParam();
    TTempDir Dir;
    const std::string FileName = Dir.At("tunla.reg");
    switch (Case.Kind) {
    case TFileKind::Missing:
        break;
    case TFileKind::Text:
        Dir.WriteFile("tunla.reg", Case.Text);
        break;
    case TFileKind::Folder:
        Dir.MakeDir("tunla.reg");
        break;
    case TFileKind::Fifo:
        // Nothing ever writes to this FIFO, so a plain blocking open for reading would hang the
        // test.
        ASSERT_EQ(QProcess::execute("mkfifo", {QString::fromStdString(FileName)}), 0);
        break;
    case TFileKind::Huge:
        // The good text comes first, then 2 MB of comment characters: a reader that took just the
        // beginning would give /srv/music where "." is expected.
        Dir.WriteFile("tunla.reg", Case.Text + std::string(2 << 20, ';'));
        break;
    }
    ::testing::internal::CaptureStderr();
    const TRootOrError Root = MusicRootOrError(FileName);
    ::testing::internal::GetCapturedStderr();
    if (const auto* Error = std::get_if<TError>(&Case.Expected)) {
        // The part after << is evaluated only when the assertion fails, and then Root holds the
        // other alternative, so std::get does not throw.
        ASSERT_TRUE(std::holds_alternative<TError>(Root)) << std::get<std::string>(Root);
        EXPECT_EQ(std::get<TError>(Root).Text, Error->Text);
    } else {
        ASSERT_TRUE(std::holds_alternative<std::string>(Root)) << std::get<TError>(Root).Text;
        EXPECT_EQ(std::get<std::string>(Root), std::get<std::string>(Case.Expected));
    }
}

// Must stay below Key: the constants of one file are initialised from top to bottom.
const std::string Good = Key + "\"MusicRoot\"=\"/srv/music\"\n";

// The expected root tells how far reading got: "." means the key did not open, "" that it opened
// but held no text. In the hex(2) row the bytes pair up low byte first, so fc,00 is U+00FC and
// comes out as C3 BC in UTF-8, while the REGEDIT4 row already holds C3 BC and passes it through. A
// REG_BINARY value counts as empty text only without data; a single byte makes it the wrong type.
// Situations become test names, so no two may give the same name.
INSTANTIATE_TEST_SUITE_P(
    Registry, RegistryRootTest,
    ::testing::Values(
        TRootCase{"no settings file", TFileKind::Missing, "", "."},
        TRootCase{"no section for the key", TFileKind::Text,
                  "[HKEY_LOCAL_MACHINE\\Software\\Other]\n\"MusicRoot\"=\"/srv\"\n", "."},
        TRootCase{"the key under another hive", TFileKind::Text,
                  "[HKEY_CURRENT_USER\\Software\\Tunla]\n\"MusicRoot\"=\"/srv\"\n", "."},
        TRootCase{"refuses access: a folder", TFileKind::Folder, "", "."},
        TRootCase{"refuses access: a FIFO", TFileKind::Fifo, "", "."},
        TRootCase{"refuses access: too big", TFileKind::Huge, Good, "."},
        TRootCase{"key without the value", TFileKind::Text, Key, ""},
        TRootCase{"value deleted again", TFileKind::Text, Good + "\"MusicRoot\"=-\n", ""},
        TRootCase{"empty text", TFileKind::Text, Key + "\"MusicRoot\"=\"\"\n", ""},
        TRootCase{"REG_NONE without data", TFileKind::Text, Key + "\"MusicRoot\"=hex(0):\n", ""},
        TRootCase{"REG_BINARY without data", TFileKind::Text, Key + "\"MusicRoot\"=hex:\n", ""},
        TRootCase{"REG_SZ kept with its slash", TFileKind::Text,
                  Key + "\"MusicRoot\"=\"/srv/music/\"\n", "/srv/music/"},
        TRootCase{"REG_SZ kept untrimmed", TFileKind::Text,
                  Key + "\"MusicRoot\"=\" /srv/music \"\n", " /srv/music "},
        TRootCase{"REG_EXPAND_SZ not expanded", TFileKind::Text,
                  Key + "\"MusicRoot\"=str(2):\"%HOME%/music\"\n", "%HOME%/music"},
        TRootCase{"hex(2) as regedit writes it", TFileKind::Text,
                  V5 + Key + "\"MusicRoot\"=hex(2):2f,00,6d,00,fc,00,73,00,69,00,6b,00,00,00\n",
                  "/m\xC3\xBCsik"},
        TRootCase{"hex(1) in a REGEDIT4 file is bytes", TFileKind::Text,
                  "REGEDIT4\n" + Key + "\"MusicRoot\"=hex(1):2f,6d,c3,bc,00\n", "/m\xC3\xBC"},
        TRootCase{"text ends at its first NUL", TFileKind::Text,
                  Key + "\"MusicRoot\"=hex(1):2f,61,00,62,00\n", "/a"},
        TRootCase{"REG_DWORD", TFileKind::Text, Key + "\"MusicRoot\"=dword:0000002a\n",
                  TError{"Invalid data type for 'MusicRoot'"}},
        TRootCase{"REG_BINARY with data", TFileKind::Text, Key + "\"MusicRoot\"=hex:2f\n",
                  TError{"Invalid data type for 'MusicRoot'"}}),
    [](const auto& Info) { return CaseName(Info.param.Situation); });

// Looks names up exactly as spelled, so callers pass them in lower case, the key without its hive.
// A missing key or value comes back as REG_NONE with a readable text as its data, so the
// comparison fails with a hint instead of an exception.
TRegValue Value(const TRegFile& File, const std::string& Key, const std::string& Name) {
    const auto FoundKey = File.Keys.find(Key);
    if (FoundKey == File.Keys.end())
        return {REG_NONE, {'n', 'o', ' ', 'k', 'e', 'y'}};
    const auto Found = FoundKey->second.find(Name);
    if (Found == FoundKey->second.end())
        return {REG_NONE, {'n', 'o', ' ', 'v', 'a', 'l', 'u', 'e'}};
    return Found->second;
}

// Goes by the string's length and not by its first NUL, so a closing NUL counted in by the caller
// is kept.
std::vector<unsigned char> Bytes(const std::string& Text) {
    return {Text.begin(), Text.end()};
}

TEST(RegistryParse, ReadsEveryKindOfValue) {
    const std::string Text = "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n"
                             "\r\n"
                             "; a comment\r\n"
                             "[HKEY_LOCAL_MACHINE\\Software\\Tunla\\]\r\n"
                             "@=\"default\"\r\n"
                             "\"Escaped \\\"name\\\"\"=\"C:\\\\Music \\\"x\\\"\"\r\n"
                             "  \"Spaced\" = dword:2a  \r\n"
                             "\"Binary\"=hex:00,01,\\\r\n"
                             "  fe,FF,\\\r\n"
                             "  10\r\n"
                             "\"Multi\"=hex(7):61,00,00,00,00,00\r\n"
                             "\"Typed\"=hex(b):01\r\n";
    const TRegFile File = ParseRegFile(Text, "test.reg");
    ASSERT_EQ(File.Keys.size(), 1u);
    // The hive and the closing backslash are gone, and the rest is in lower case.
    const std::string K = "software\\tunla";
    // Text is stored with its closing NUL, which the explicit lengths take from the literal:
    // "default" has 7 characters and counts 8. A dword is stored low byte first, and 2a is
    // accepted without its leading zeros. The value of "Binary" runs over three lines, joined by
    // backslashes into five bytes. The default value, written @, has the empty name.
    const std::vector<std::pair<std::string, TRegValue>> Expected = {
        {"", {REG_SZ, Bytes(std::string("default", 8))}},
        {"escaped \"name\"", {REG_SZ, Bytes(std::string("C:\\Music \"x\"", 13))}},
        {"spaced", {REG_DWORD, {0x2a, 0, 0, 0}}},
        {"binary", {REG_BINARY, {0x00, 0x01, 0xfe, 0xff, 0x10}}},
        {"multi", {7, {0x61, 0, 0, 0, 0, 0}}}, // only text types are converted from UTF-16
        {"typed", {0xb, {0x01}}},
    };
    // The loop below finds missing or wrong values; the size also finds surplus ones.
    EXPECT_EQ(File.Keys.at(K).size(), Expected.size());
    for (const auto& [Name, Want] : Expected) {
        const TRegValue Got = Value(File, K, Name);
        EXPECT_EQ(Got.Type, Want.Type) << Name;
        EXPECT_EQ(Got.Data, Want.Data) << Name;
    }
}

TEST(RegistryParse, SkipsBadLinesWithAWarningAndReadsOn) {
    const std::string Text = "[HKEY_LOCAL_MACHINE\\Software\\Tunla]\n" // 1
                             "\"NoEquals\" \"x\"\n"                    // 2
                             "\"Unclosed=\"x\n"                        // 3
                             "\"BadEscape\"=\"a\\nb\"\n"               // 4
                             "\"BadDword\"=dword:123456789\n"          // 5
                             "\"BadHex\"=hex:1g,00\n"                  // 6
                             "\"Trailing\"=\"x\" junk\n"               // 7
                             "\"A\"=\"1\"\n"                           // 8
                             "\"Open\"=hex:01,\\\n"                    // 9
                             "  zz\n"                                  // 10
                             "[HKEY_LOCAL_MACHINE\\Software\\Tunla\n"  // 11
                             "\"Lost\"=\"x\"\n"                        // 12
                             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\TUNLA]\n" // 13
                             "\"B\"=\"2\"\n"                           // 14
                             "\"Cut\"=hex:01,\\";                      // 15
    ::testing::internal::CaptureStderr();
    const TRegFile File = ParseRegFile(Text, "/etc/xdg/tunla/tunla.reg");
    const std::string Warnings = ::testing::internal::GetCapturedStderr();
    // A value split over several lines is reported under its first, hence 9 and no 10.
    for (const int Line : {2, 3, 4, 5, 6, 7, 9, 11, 12, 15})
        EXPECT_NE(Warnings.find("tunla: /etc/xdg/tunla/tunla.reg:" + std::to_string(Line) +
                                ": cannot read this line, ignored\n"),
                  std::string::npos)
            << "line " << Line << " in:\n"
            << Warnings;
    // Ten lines are named above, so ten line ends mean there is no warning beyond those.
    EXPECT_EQ(std::count(Warnings.begin(), Warnings.end(), '\n'), 10) << Warnings;
    ASSERT_EQ(File.Keys.size(), 1u);
    const auto& Values = File.Keys.at("software\\tunla");
    EXPECT_EQ(Values.size(), 2u);
    EXPECT_EQ(Value(File, "software\\tunla", "a").Data, Bytes(std::string("1", 2)));
    EXPECT_EQ(Value(File, "software\\tunla", "b").Data, Bytes(std::string("2", 2)));
}

// Every cut of a file full of awkward lines parses without reading past its end.
TEST(RegistryParse, SurvivesEveryTruncation) {
    // Starts as UTF-16, with NULs in between, and goes on with unclosed brackets, names and types.
    // The bytes of "x" hold the lone surrogate D800 and then half a UTF-16 unit.
    const char Raw[] = "\xFF\xFE[\0H\0]\0"
                       "Windows Registry Editor Version 5.00\r\n"
                       "[HKLM\\A]\n[-HKLM\\A]\n[]\n[\\]\n@=str(:\"\n\"\\\"=hex(:\n"
                       "\"x\"=hex(2):41,00,00,d8,\\\n 41\n\"y\"=dword:\n\"z\"=str(2):\"q\"\n";
    // The length is given because a plain C string would end at the first NUL; the minus one drops
    // the literal's own.
    const std::string Text(Raw, sizeof Raw - 1);
    ::testing::internal::CaptureStderr();
    // Runs up to and including the full size, so both the empty and the whole text are parsed from
    // either side.
    for (std::size_t Size = 0; Size <= Text.size(); ++Size) {
        // substr makes a copy, so an overrun cannot land unnoticed in the rest of Text. The result
        // is not looked at: getting through without a crash or an exception is the test.
        ParseRegFile(Text.substr(0, Size), "cut.reg");
        ParseRegFile(Text.substr(Size), "cut.reg");
    }
    ::testing::internal::GetCapturedStderr();
}

TEST(RegistryParse, ReadsAFileSavedByRegedit) {
    const std::string Utf8 = "Windows Registry Editor Version 5.00\r\n\r\n"
                             "[HKEY_LOCAL_MACHINE\\Software\\Tunla]\r\n"
                             "\"MusicRoot\"=\"/m\xC3\xBCsik\"\r\n";
    // The byte order mark of UTF-16 with the low byte first.
    std::string Utf16 = "\xFF\xFE";
    for (const char C : Utf8) {
        // The text is ASCII but for one "ü", U+00FC.
        if (C == '\xC3')
            continue;
        // In UTF-8 the "ü" is C3 BC, here it is FC 00: C3 was dropped above and BC turns into FC.
        // An ASCII letter just gains a zero, "m" becoming 6D 00.
        Utf16 += C == '\xBC' ? '\xFC' : C;
        Utf16 += '\0';
    }
    const TRegFile File = ParseRegFile(Utf16, "utf16.reg");
    // Stored as UTF-8 again: seven bytes and the closing NUL.
    EXPECT_EQ(Value(File, "software\\tunla", "musicroot").Data,
              Bytes(std::string("/m\xC3\xBCsik", 8)));
}

TEST(Registry, MatchesNamesRegardlessOfCaseAndMergesSections) {
    TTempDir Dir;
    const std::string FileName =
        Dir.WriteFile("tunla.reg", "[hkey_local_machine\\SOFTWARE\\tunla]\n"
                                   "\"musicroot\"=\"/first\"\n"
                                   "\"Other\"=\"abc\"\n"
                                   "[HKEY_LOCAL_MACHINE\\Software\\Tunla]\n"
                                   "\"MUSICROOT\"=\"/second\"\n");
    TRegistry Registry(FileName);
    // Case and outer backslashes make no difference. Both sections count as one key: the later
    // MUSICROOT replaces the earlier value, while Other from the first section stays.
    for (const char* Key : {"Software\\Tunla\\", "software\\tunla", "\\SOFTWARE\\TUNLA\\"}) {
        ASSERT_TRUE(Registry.OpenKeyReadOnly(Key)) << Key;
        EXPECT_EQ(Registry.ReadString("MusicRoot"), "/second") << Key;
        EXPECT_EQ(Registry.GetDataSize("other"), 4) << Key; // the closing NUL counts
        EXPECT_EQ(Registry.GetDataSize("Missing"), 0) << Key;
        Registry.CloseKey();
    }
    // With no key open the size is 0, the same answer as for a missing value.
    EXPECT_EQ(Registry.GetDataSize("Other"), 0); // closed
    EXPECT_FALSE(Registry.OpenKeyReadOnly("Software\\Tunla\\Sub"));
}

TEST(Registry, ReadsDwordsAndRefusesEveryOtherType) {
    TTempDir Dir;
    // hex(4) is a dword written as bytes, so "Bytes" reads as 1, but "Short" has two bytes instead
    // of four and is refused. "Binary" holds the same four bytes as "Bytes" and is refused for its
    // type alone.
    const std::string FileName =
        Dir.WriteFile("tunla.reg", "[HKEY_LOCAL_MACHINE\\Software\\Tunla]\n"
                                   "\"On\"=dword:00000001\n"
                                   "\"Big\"=dword:fedcba98\n"
                                   "\"Bytes\"=hex(4):01,00,00,00\n"
                                   "\"Short\"=hex(4):01,00\n"
                                   "\"Text\"=\"1\"\n"
                                   "\"Binary\"=hex:01,00,00,00\n"
                                   "\"Empty\"=\"\"\n");
    TRegistry Registry(FileName);
    ASSERT_TRUE(Registry.OpenKeyReadOnly("Software\\Tunla"));
    EXPECT_EQ(Registry.FileName(), FileName);
    EXPECT_EQ(Registry.ReadInteger("on"), 1u);
    // Beyond the range of a signed 32-bit integer, so the result must stay unsigned.
    EXPECT_EQ(Registry.ReadInteger("Big"), 0xfedcba98u);
    EXPECT_EQ(Registry.ReadInteger("Bytes"), 1u);
    for (const char* Name : {"Short", "Text", "Binary", "Empty"})
        EXPECT_THROW(Registry.ReadInteger(Name), ERegistryException) << Name;
    // The loop above has shown that "Text" throws; this looks at the message alone.
    try {
        Registry.ReadInteger("Text");
    } catch (const ERegistryException& Error) {
        EXPECT_STREQ(Error.what(), "Invalid data type for 'Text'");
    }
    // An empty text is there; an absent value is not.
    EXPECT_TRUE(Registry.ValueExists("EMPTY"));
    EXPECT_FALSE(Registry.ValueExists("Missing"));
    EXPECT_THROW(Registry.ReadInteger("Missing"), ERegistryException);
    Registry.CloseKey();
    EXPECT_FALSE(Registry.ValueExists("On"));
}

// Lets a test change XDG_CONFIG_DIRS without the change reaching later tests: the state is saved
// before each test and restored after it, even when an assertion ended the test early.
class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        FHadDirs = qEnvironmentVariableIsSet("XDG_CONFIG_DIRS");
        FOldDirs = qgetenv("XDG_CONFIG_DIRS");
    }
    void TearDown() override {
        if (FHadDirs)
            qputenv("XDG_CONFIG_DIRS", FOldDirs);
        else
            qunsetenv("XDG_CONFIG_DIRS");
    }
    static void SetDirs(const std::string& Dirs) { qputenv("XDG_CONFIG_DIRS", Dirs.c_str()); }

    TTempDir FDir;

private:
    // Kept apart from the value because qgetenv gives an empty array both for an unset variable
    // and for an empty one.
    bool FHadDirs = false;
    QByteArray FOldDirs;
};

TEST_F(SettingsFileTest, TakesTheFirstThatExistsInSearchOrder) {
    const std::string None = FDir.MakeDir("none");
    const std::string Locked = FDir.MakeDir("locked");
    FDir.MakeDir("locked/tunla/tunla.reg"); // exists, cannot be read
    const std::string A = FDir.MakeDir("a");
    FDir.WriteFile("a/tunla/tunla.reg", Key + "\"MusicRoot\"=\"/a\"\n");
    const std::string B = FDir.MakeDir("b");
    FDir.WriteFile("b/tunla/tunla.reg", Key + "\"MusicRoot\"=\"/b\"\n");

    const std::string Relative = "a"; // not absolute: ignored
    // The order of the list decides: B before A gives /b. Locked wins although nothing can be read
    // from it, so the root falls back to "." and A's file is not used. When no file is found the
    // root is "." too.
    const struct {
        std::string Dirs;
        std::optional<std::string> File;
        std::string Root;
    } Cases[] = {
        {None + ":" + A + ":" + B, A + "/tunla/tunla.reg", "/a"},
        {B + "::" + A, B + "/tunla/tunla.reg", "/b"},
        {Locked + ":" + A, Locked + "/tunla/tunla.reg", "."},
        {Relative + ":" + None, std::nullopt, "."},
    };
    for (const auto& Case : Cases) {
        SetDirs(Case.Dirs);
        EXPECT_EQ(FindSettingsFile(), Case.File) << Case.Dirs;
        // Built anew for each case and after SetDirs, because without a file name it goes by
        // XDG_CONFIG_DIRS.
        TRegistry Registry;
        EXPECT_EQ(MusicRoot(Registry), Case.Root) << Case.Dirs;
    }
}

// The first folder's name exists in some form that cannot be read: it is the settings file all
// the same, with a warning, and the second folder's good file never takes its place.
TEST_F(SettingsFileTest, ANameThatExistsIsTheFileEvenWhenItCannotBeRead) {
    const std::string First = FDir.MakeDir("first");
    const std::string Second = FDir.MakeDir("second");
    FDir.WriteFile("second/tunla/tunla.reg", Key + "\"MusicRoot\"=\"/second\"\n");
    // Hides the wider Good. Its root, /first, tells which folder's file was read.
    const std::string Good = Key + "\"MusicRoot\"=\"/first\"\n";
    const std::string Name = First + "/tunla/tunla.reg";
    const QString Target = QString::fromStdString(Name);
    // Makes the settings file's name a link to To. A failed ASSERT in this lambda or the next
    // leaves only the lambda; the test goes on to its own checks.
    const auto Link = [&](const std::string& To) {
        ASSERT_TRUE(QFile::link(QString::fromStdString(To), Target));
    };
    // At 1 << 20 the resize changes nothing; one byte more takes the file over the limit. The good
    // root stands at the front, so a file read in part would give /first and not ".".
    const auto Sized = [&](std::size_t Size) {
        QFile File(Target);
        ASSERT_TRUE(File.open(QIODevice::WriteOnly));
        // A comment line up to 1 MB, then a hole, not 100 MB written.
        File.write((Good + std::string((1 << 20) - Good.size(), ';')).c_str());
        ASSERT_TRUE(File.resize(static_cast<qint64>(Size)));
    };
    // All rows use the same path, so each Make runs inside the loop, in its row's turn, and not
    // while the table is built. The device row needs more than a size check: /dev/zero reports
    // size 0 and yet never ends.
    const struct {
        const char* Situation;
        std::function<void()> Make;
        std::string Root;
        std::string Warning; // after "tunla: <file>: "
    } Cases[] = {
        {"missing: the next folder's", [] {}, "/second", ""},
        {"a link to a good file", [&] { Link(FDir.WriteFile("elsewhere.reg", Good)); }, "/first",
         ""},
        {"exactly 1 MB", [&] { Sized(1 << 20); }, "/first", ""},
        {"a link to nothing", [&] { Link(FDir.At("nothing.reg")); }, ".", "a link to nothing"},
        {"a loop of links",
         [&] {
             // The settings file's name points to "loop", and "loop" points back to it.
             Link(First + "/tunla/loop");
             ASSERT_TRUE(QFile::link(Target, QString::fromStdString(First + "/tunla/loop")));
         },
         ".", "a loop of links"},
        {"1 MB and a byte", [&] { Sized((1 << 20) + 1); }, ".", "bigger than 1048576 bytes"},
        {"100 MB", [&] { Sized(100 << 20); }, ".", "bigger than 1048576 bytes"},
        {"a FIFO", [&] { ASSERT_EQ(QProcess::execute("mkfifo", {Target}), 0); }, ".",
         "a FIFO, not a file"},
        {"a folder", [&] { FDir.MakeDir("first/tunla/tunla.reg"); }, ".", "a folder, not a file"},
        {"a link to a device", [&] { Link("/dev/zero"); }, ".", "a device, not a file"},
    };
    SetDirs(First + ":" + Second);
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Situation);
        // Clears what the row before left, since a link or FIFO cannot be made over an existing
        // name. A link is removed itself, not what it points to.
        QDir(QString::fromStdString(First)).removeRecursively();
        FDir.MakeDir("first/tunla");
        Case.Make();
        // True for the first row only: good files in the first folder have no warning either, but
        // their root is /first.
        const bool Missing = Case.Warning.empty() && Case.Root == "/second";
        EXPECT_EQ(FindSettingsFile(), Missing ? Second + "/tunla/tunla.reg" : Name);
        ::testing::internal::CaptureStderr();
        TRegistry Registry;
        EXPECT_EQ(MusicRoot(Registry), Case.Root);
        const std::string Warnings = ::testing::internal::GetCapturedStderr();
        // The whole of stderr is compared, so a second warning, or one for a good file, fails as
        // well.
        EXPECT_EQ(Warnings, Case.Warning.empty()
                                ? ""
                                : "tunla: " + Name + ": " + Case.Warning + ", ignored\n");
    }
}

TEST_F(SettingsFileTest, DefaultsToEtcXdg) {
    // /etc/xdg belongs to the machine, so the expected answer is worked out from what is there.
    const std::optional<std::string> System =
        QFile::exists("/etc/xdg/tunla/tunla.reg")
            ? std::optional<std::string>("/etc/xdg/tunla/tunla.reg")
            : std::nullopt;
    // Empty and unset both have to mean the default folder, as the XDG base directory rules say.
    SetDirs("");
    EXPECT_EQ(FindSettingsFile(), System);
    qunsetenv("XDG_CONFIG_DIRS");
    EXPECT_EQ(FindSettingsFile(), System);
}

} // namespace

TEST(ConfigFiles, ReadableByOthersIsTheWorldsReadBitAlone) {
    TTempDir Dir;
    const std::string File = Dir.WriteFile("tunla.reg", "x");
    // The answer is the file's full mode, not the one bit: read and write for the owner make 6,
    // nothing for the group 0, read for others 4.
    const std::pair<QFile::Permissions, std::optional<unsigned>> Cases[] = {
        {QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther, 0604u},
        {QFile::ReadOwner | QFile::WriteOwner, std::nullopt},
        // A group that runs Tunla may read it: that is how a machine's file is kept.
        {QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup, std::nullopt},
    };
    for (const auto& [Permissions, Expected] : Cases) {
        QFile::setPermissions(QString::fromStdString(File), Permissions);
        EXPECT_EQ(ReadableByOthers(File), Expected);
    }
    // A file that is not there gives no mode, and no exception.
    EXPECT_EQ(ReadableByOthers(Dir.At("missing")), std::nullopt);
}
