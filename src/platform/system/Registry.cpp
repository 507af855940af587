/*
 * Stands in for a registry with a text file in regedit's export format, read only. ParseRegFile
 * brings the text to UTF-8 and hands it to TParser, which walks it line by line, collects the
 * values under HKEY_LOCAL_MACHINE by lower-case key and name, and warns about lines it cannot
 * read. TRegistry finds the file, parses it again at each OpenKeyReadOnly and keeps the values of
 * that one key; the read methods work on this copy until CloseKey. Strings are held with a closing
 * zero byte and numbers as four little-endian bytes, and the readers undo both.
 */
#include "platform/system/Registry.h"

#include "platform/base/Exceptions.h"
#include "platform/system/ConfigFile.h"

#include <algorithm>
#include <iostream>
#include <string_view>
#include <utility>

namespace {

constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view Utf16Bom = "\xFF\xFE";

// Changes ASCII letters only and ignores the locale. The bytes of other UTF-8 letters pass
// unchanged, so names that differ in the case of such a letter stay different.
char AsciiLower(char C) {
    return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C;
}

std::string AsciiLower(std::string_view Text) {
    std::string Result(Text);
    for (char& C : Result)
        C = AsciiLower(C);
    return Result;
}

bool EqualsNoCase(std::string_view A, std::string_view B) {
    if (A.size() != B.size())
        return false;
    for (std::size_t I = 0; I < A.size(); ++I)
        if (AsciiLower(A[I]) != AsciiLower(B[I]))
            return false;
    return true;
}

bool IsBlank(char C) {
    return C == ' ' || C == '\t';
}

std::string_view TrimBlanks(std::string_view Text) {
    while (!Text.empty() && IsBlank(Text.front()))
        Text.remove_prefix(1);
    while (!Text.empty() && IsBlank(Text.back()))
        Text.remove_suffix(1);
    return Text;
}

// Text is left as it was when the prefix does not match, so ParseData can try one prefix after
// another on the same view.
bool ConsumePrefixNoCase(std::string_view& Text, std::string_view Prefix) {
    if (Text.size() < Prefix.size() || !EqualsNoCase(Text.substr(0, Prefix.size()), Prefix))
        return false;
    Text.remove_prefix(Prefix.size());
    return true;
}

int HexDigit(char C) {
    if (C >= '0' && C <= '9')
        return C - '0';
    if (C >= 'a' && C <= 'f')
        return C - 'a' + 10;
    if (C >= 'A' && C <= 'F')
        return C - 'A' + 10;
    return -1;
}

// 1 to 8 hex digits, the whole of Text.
std::optional<std::uint32_t> ParseHex32(std::string_view Text) {
    // Eight digits of four bits fill the 32 bits exactly, so the shift below loses nothing.
    if (Text.empty() || Text.size() > 8)
        return std::nullopt;
    std::uint32_t Value = 0;
    for (char C : Text) {
        const int Digit = HexDigit(C);
        if (Digit < 0)
            return std::nullopt;
        Value = Value << 4 | static_cast<std::uint32_t>(Digit);
    }
    return Value;
}

// Spreads the code point over one to four bytes, six bits in each byte after the first: 0xE9 gives
// 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29). Surrogates are not checked for here; Utf16LeToUtf8
// replaces lone ones beforehand.
void AppendUtf8(std::string& Out, std::uint32_t CodePoint) {
    if (CodePoint < 0x80) {
        Out += static_cast<char>(CodePoint);
    } else if (CodePoint < 0x800) {
        Out += static_cast<char>(0xC0 | CodePoint >> 6);
        Out += static_cast<char>(0x80 | (CodePoint & 0x3F));
    } else if (CodePoint < 0x10000) {
        Out += static_cast<char>(0xE0 | CodePoint >> 12);
        Out += static_cast<char>(0x80 | (CodePoint >> 6 & 0x3F));
        Out += static_cast<char>(0x80 | (CodePoint & 0x3F));
    } else {
        Out += static_cast<char>(0xF0 | CodePoint >> 18);
        Out += static_cast<char>(0x80 | (CodePoint >> 12 & 0x3F));
        Out += static_cast<char>(0x80 | (CodePoint >> 6 & 0x3F));
        Out += static_cast<char>(0x80 | (CodePoint & 0x3F));
    }
}

// regedit writes UTF-16LE; a lone surrogate becomes U+FFFD and an odd last byte is dropped.
std::string Utf16LeToUtf8(std::string_view Bytes) {
    std::string Out;
    Out.reserve(Bytes.size());
    const std::size_t Units = Bytes.size() / 2;
    auto Unit = [&](std::size_t I) {
        // Without the step through unsigned char, a byte from 0x80 up could be sign-extended and
        // spoil the upper bits.
        return static_cast<std::uint32_t>(static_cast<unsigned char>(Bytes[2 * I])) |
               static_cast<std::uint32_t>(static_cast<unsigned char>(Bytes[2 * I + 1])) << 8;
    };
    for (std::size_t I = 0; I < Units; ++I) {
        const std::uint32_t U = Unit(I);
        if (U >= 0xD800 && U <= 0xDBFF && I + 1 < Units && Unit(I + 1) >= 0xDC00 &&
            Unit(I + 1) <= 0xDFFF) {
            AppendUtf8(Out, 0x10000 + ((U - 0xD800) << 10) + (Unit(I + 1) - 0xDC00));
            ++I;
        } else if (U >= 0xD800 && U <= 0xDFFF) {
            AppendUtf8(Out, 0xFFFD);
        } else {
            AppendUtf8(Out, U);
        }
    }
    return Out;
}

// A quoted string at the start of Text, with the escapes \\ and \"; Text is left after the
// closing quote. Fails on any other escape or a missing closing quote.
std::optional<std::string> ParseQuoted(std::string_view& Text) {
    if (Text.empty() || Text.front() != '"')
        return std::nullopt;
    std::string Result;
    std::size_t I = 1;
    while (I < Text.size()) {
        const char C = Text[I];
        if (C == '"') {
            // Text moves only on success; every failure leaves the caller's view where it was.
            Text.remove_prefix(I + 1);
            return Result;
        }
        if (C == '\\') {
            // A backslash at the very end of the text fails here too, before the character after
            // it is looked at.
            if (I + 1 >= Text.size() || (Text[I + 1] != '\\' && Text[I + 1] != '"'))
                return std::nullopt;
            Result += Text[I + 1];
            I += 2;
            continue;
        }
        Result += C;
        ++I;
    }
    return std::nullopt;
}

// The closing zero is part of the data, so "abc" has a size of 4 and an empty string a size of 1,
// which sets it apart from a missing value.
std::vector<unsigned char> TextData(std::string_view Text) {
    std::vector<unsigned char> Data(Text.begin(), Text.end());
    Data.push_back(0);
    return Data;
}

// "aa,bb, cc" with an optional trailing comma; an empty list is no bytes.
std::optional<std::vector<unsigned char>> ParseHexList(std::string_view Text) {
    std::vector<unsigned char> Data;
    Text = TrimBlanks(Text);
    while (!Text.empty()) {
        const std::size_t Comma = Text.find(',');
        const std::string_view Byte = TrimBlanks(Text.substr(0, Comma));
        // ParseHex32 would take up to eight digits, so the length of a byte is limited here. An
        // empty entry, as in "aa,,bb", makes the whole list fail.
        if (Byte.empty() || Byte.size() > 2)
            return std::nullopt;
        const auto Value = ParseHex32(Byte);
        if (!Value)
            return std::nullopt;
        Data.push_back(static_cast<unsigned char>(*Value));
        if (Comma == std::string_view::npos)
            break;
        // After a trailing comma nothing is left, and the loop ends without asking for another
        // byte.
        Text = TrimBlanks(Text.substr(Comma + 1));
    }
    return Data;
}

class TParser {
public:
    // Neither the text nor the file name is copied; both must outlive the parser.
    TParser(std::string_view Text, const std::string& FileName)
        : FText(Text), FFileName(FileName) {}

    TRegFile Parse() {
        bool First = true;
        while (FPos < FText.size()) {
            // Taken before NextLine counts on, so that a warning about a value spread over several
            // lines names its first line.
            const std::size_t LineNumber = FLineNumber;
            const std::string_view Line = NextLine();
            const std::string_view Trimmed = TrimBlanks(Line);
            if (Trimmed.empty() || Trimmed.front() == ';')
                continue;
            // Only the first line that is neither blank nor a comment can be the header. If it is
            // something else, it is read like any other line, so a file without a header works.
            if (std::exchange(First, false) && ParseHeader(Trimmed))
                continue;
            if (!ParseLine(Trimmed))
                Warn(LineNumber);
        }
        // The result is moved out, so a parser serves for one Parse.
        return std::move(FResult);
    }

private:
    std::string_view FText;
    const std::string& FFileName;
    std::size_t FPos = 0;
    std::size_t FLineNumber = 1;
    // Set by the version 5.00 header, under which string values written as hex hold UTF-16LE.
    bool FUnicode = false;
    // Whether a section has begun; values before the first one have no key to go to.
    bool FInSection = false;
    // The values of the section being read; null in a key that does not count.
    std::map<std::string, TRegValue>* FKey = nullptr;
    TRegFile FResult;

    std::string_view NextLine() {
        const std::size_t End = FText.find('\n', FPos);
        std::string_view Line =
            FText.substr(FPos, End == std::string_view::npos ? std::string_view::npos : End - FPos);
        // The last line may lack a newline; FPos then goes to the end of the text, which stops the
        // loop in Parse.
        FPos = End == std::string_view::npos ? FText.size() : End + 1;
        ++FLineNumber;
        if (!Line.empty() && Line.back() == '\r')
            Line.remove_suffix(1);
        return Line;
    }

    void Warn(std::size_t LineNumber) const {
        std::cerr << "tunla: " << FFileName << ':' << LineNumber
                  << ": cannot read this line, ignored\n";
    }

    bool ParseHeader(std::string_view Line) {
        if (Line == "Windows Registry Editor Version 5.00") {
            FUnicode = true;
            return true;
        }
        return Line == "REGEDIT4";
    }

    // Line is trimmed and not empty, as Parse has skipped blank lines, so front() is valid.
    bool ParseLine(std::string_view Line) {
        if (Line.front() == '[')
            return ParseSection(Line);
        return ParseValue(Line);
    }

    bool ParseSection(std::string_view Line) {
        // Reset before anything is checked: after a section line that cannot be read, the values
        // that follow must not land in the key before it. It also means FKey does not point into a
        // key that the deletion below erases.
        FKey = nullptr;
        FInSection = false;
        if (Line.size() < 2 || Line.back() != ']')
            return false;
        std::string_view Path = Line.substr(1, Line.size() - 2);
        const bool Delete = !Path.empty() && Path.front() == '-';
        if (Delete)
            Path.remove_prefix(1);
        const std::size_t Slash = Path.find('\\');
        // In "HKEY_LOCAL_MACHINE\Software\Tunla" the hive ends at the first backslash and the key
        // becomes "software\tunla". Without a backslash, Slash is npos and the whole path is the
        // hive.
        const std::string_view Hive = Path.substr(0, Slash);
        if (Hive.empty())
            return false;
        // With FInSection true and FKey still null, values are checked for form and then dropped
        // without a warning; this holds for other hives and for deleted keys.
        FInSection = true;
        if (!EqualsNoCase(Hive, "HKEY_LOCAL_MACHINE") && !EqualsNoCase(Hive, "HKLM"))
            return true; // another hive: its values do not concern us
        std::string_view Key = Slash == std::string_view::npos ? "" : Path.substr(Slash + 1);
        while (!Key.empty() && Key.front() == '\\')
            Key.remove_prefix(1);
        while (!Key.empty() && Key.back() == '\\')
            Key.remove_suffix(1);
        const std::string Name = AsciiLower(Key);
        if (Delete) {
            // A deleted key takes its subkeys with it.
            const std::string Prefix = Name + '\\';
            // The backslash at the end of Prefix keeps a neighbour: deleting "software\tunla"
            // removes "software\tunla\x" but not "software\tunla2". Only keys read so far are
            // affected; a later section can create the key anew.
            for (auto It = FResult.Keys.begin(); It != FResult.Keys.end();)
                It = It->first == Name || It->first.starts_with(Prefix) ? FResult.Keys.erase(It)
                                                                        : std::next(It);
            return true;
        }
        // A section that appears twice goes on filling the same key, and a later value replaces an
        // earlier one of the same name.
        FKey = &FResult.Keys[Name];
        return true;
    }

    bool ParseValue(std::string_view Line) {
        std::string Name;
        // "@" is the key's default value, which is stored under the empty name.
        if (Line.front() == '@') {
            Line.remove_prefix(1);
        } else {
            auto Quoted = ParseQuoted(Line);
            if (!Quoted)
                return false;
            Name = std::move(*Quoted);
        }
        Line = TrimBlanks(Line);
        if (Line.empty() || Line.front() != '=')
            return false;
        Line = TrimBlanks(Line.substr(1));

        std::optional<TRegValue> Value;
        bool Delete = false;
        if (Line == "-") {
            Delete = true;
        } else {
            // The data is parsed before the section is checked, because a hex list may take
            // further lines. Stopping earlier would leave those lines to be read as values of
            // their own.
            Value = ParseData(Line);
            if (!Value)
                return false;
        }
        if (!FInSection)
            return false;
        if (!FKey)
            return true;
        const std::string Key = AsciiLower(Name);
        // Deleting a name that is not there does nothing and is not an error.
        if (Delete)
            FKey->erase(Key);
        else
            (*FKey)[Key] = std::move(*Value);
        return true;
    }

    // Chooses by the start of the data: a quote, "str(type):", "dword:", or "hex:" with an
    // optional type in parentheses. The type is itself hexadecimal, so "hex(10):" means type 16.
    // Anything else gives nothing, and the line is warned about.
    std::optional<TRegValue> ParseData(std::string_view Data) {
        if (!Data.empty() && Data.front() == '"')
            return ParseText(Data, REG_SZ);
        if (ConsumePrefixNoCase(Data, "str(")) {
            const std::size_t Close = Data.find(')');
            if (Close == std::string_view::npos)
                return std::nullopt;
            const auto Type = ParseHex32(Data.substr(0, Close));
            Data.remove_prefix(Close + 1);
            if (!Type || Data.empty() || Data.front() != ':')
                return std::nullopt;
            Data.remove_prefix(1);
            return ParseText(Data, *Type);
        }
        if (ConsumePrefixNoCase(Data, "dword:")) {
            const auto Number = ParseHex32(Data);
            if (!Number)
                return std::nullopt;
            TRegValue Value{REG_DWORD, {}};
            // The lowest byte goes first: "dword:00000102" is stored as 02 01 00 00, the order
            // ReadInteger expects.
            for (int Shift = 0; Shift < 32; Shift += 8)
                Value.Data.push_back(static_cast<unsigned char>(*Number >> Shift));
            return Value;
        }
        if (ConsumePrefixNoCase(Data, "hex")) {
            std::uint32_t Type = REG_BINARY;
            if (!Data.empty() && Data.front() == '(') {
                const std::size_t Close = Data.find(')');
                if (Close == std::string_view::npos)
                    return std::nullopt;
                // Empty parentheses fail as well, since ParseHex32 wants at least one digit.
                const auto Number = ParseHex32(Data.substr(1, Close - 1));
                if (!Number)
                    return std::nullopt;
                Type = *Number;
                Data.remove_prefix(Close + 1);
            }
            if (Data.empty() || Data.front() != ':')
                return std::nullopt;
            Data.remove_prefix(1);
            return ParseHexData(Data, Type);
        }
        return std::nullopt;
    }

    static std::optional<TRegValue> ParseText(std::string_view Data, std::uint32_t Type) {
        auto Text = ParseQuoted(Data);
        // ParseQuoted has moved Data past the closing quote; only blanks may follow it.
        if (!Text || !TrimBlanks(Data).empty())
            return std::nullopt;
        return TRegValue{Type, TextData(*Text)};
    }

    // The list may go on over further lines, each but the last ending in a backslash. Those
    // lines are taken even when the list turns out bad, so that none is read as a value.
    std::optional<TRegValue> ParseHexData(std::string_view First, std::uint32_t Type) {
        std::string List;
        std::string_view Part = TrimBlanks(First);
        bool Complete = true;
        // The pieces are joined without their backslashes: "aa,\" followed by "bb" becomes
        // "aa,bb". NextLine moves the parser's position, so Parse goes on after the last piece.
        while (!Part.empty() && Part.back() == '\\') {
            Part.remove_suffix(1);
            List += Part;
            // The text ends on a backslash, so the rest of the list is missing and the value is
            // refused.
            if (FPos >= FText.size()) {
                Complete = false;
                break;
            }
            Part = TrimBlanks(NextLine());
        }
        if (!Complete)
            return std::nullopt;
        List += Part;
        auto Bytes = ParseHexList(List);
        if (!Bytes)
            return std::nullopt;
        // Brings these strings to the form TextData gives: 41,00,00,00 becomes the two bytes 'A'
        // and zero. Other types, and files without the 5.00 header, keep their bytes as written.
        if (FUnicode && (Type == REG_SZ || Type == REG_EXPAND_SZ)) {
            const std::string Text = Utf16LeToUtf8(
                std::string_view(reinterpret_cast<const char*>(Bytes->data()), Bytes->size()));
            Bytes->assign(Text.begin(), Text.end());
        }
        return TRegValue{Type, std::move(*Bytes)};
    }
};

// Must give the same form as ParseSection does, or the lookup in OpenKeyReadOnly finds nothing:
// "\Software\Tunla\" becomes "software\tunla".
std::string NormalKey(std::string_view Key) {
    while (!Key.empty() && Key.front() == '\\')
        Key.remove_prefix(1);
    while (!Key.empty() && Key.back() == '\\')
        Key.remove_suffix(1);
    return AsciiLower(Key);
}

} // namespace

TRegFile ParseRegFile(const std::string& Text, const std::string& FileName) {
    std::string_view View = Text;
    if (View.starts_with(Utf8Bom)) {
        View.remove_prefix(Utf8Bom.size());
    } else if (View.starts_with(Utf16Bom)) {
        // A file saved by regedit itself.
        const std::string Converted = Utf16LeToUtf8(View.substr(Utf16Bom.size()));
        // The parser only views Converted, so it has to finish within this block.
        return TParser(Converted, FileName).Parse();
    }
    return TParser(View, FileName).Parse();
}

std::optional<std::string> FindSettingsFile() {
    return FirstExisting(XdgConfigDirs(), "tunla/tunla.reg");
}

// A name that is given wins, whether or not the file exists; the search runs only without one and
// may itself find nothing.
TRegistry::TRegistry(std::optional<std::string> FileName)
    : FFileName(FileName ? std::move(FileName) : FindSettingsFile()) {}

bool TRegistry::OpenKeyReadOnly(const std::string& Key) {
    // The key open so far is given up first, so a failed open leaves no key open rather than the
    // old one.
    CloseKey();
    if (!FFileName)
        return false;
    const auto Text = ReadConfigFile(*FFileName);
    if (!Text)
        return false;
    TRegFile File = ParseRegFile(*Text, *FFileName);
    const auto Found = File.Keys.find(NormalKey(Key));
    if (Found == File.Keys.end())
        return false;
    // The values are moved out of the parsed file, which ends with this function; later changes on
    // disk show only after the next open.
    FKey = std::move(Found->second);
    return true;
}

void TRegistry::CloseKey() {
    FKey.reset();
}

// 0 can mean that no key is open, that the value is missing or that its data is empty; ValueExists
// tells a missing value from an empty one.
int TRegistry::GetDataSize(const std::string& Name) const {
    if (!FKey)
        return 0;
    const auto Found = FKey->find(AsciiLower(Name));
    return Found == FKey->end() ? 0 : static_cast<int>(Found->second.Data.size());
}

std::string TRegistry::ReadString(const std::string& Name) const {
    const int Size = GetDataSize(Name);
    // A missing value therefore reads as an empty string, where ReadInteger throws. It also means
    // FKey is set whenever the lines below use it.
    if (Size == 0)
        return {};
    const auto Found = FKey->find(AsciiLower(Name));
    if (Found == FKey->end())
        throw ERegistryException(FormatMessage("Failed to get data for '%s'", Name));
    const TRegValue& Value = Found->second;
    if (Value.Type != REG_SZ && Value.Type != REG_EXPAND_SZ)
        throw ERegistryException(FormatMessage("Invalid data type for '%s'", Name));
    // Stops at the first zero byte. Data from a hex list may have none, and is then taken whole.
    const auto End = std::find(Value.Data.begin(), Value.Data.end(), '\0');
    return std::string(Value.Data.begin(), End);
}

bool TRegistry::ValueExists(const std::string& Name) const {
    return FKey && FKey->contains(AsciiLower(Name));
}

std::uint32_t TRegistry::ReadInteger(const std::string& Name) const {
    if (!ValueExists(Name))
        throw ERegistryException(FormatMessage("Failed to get data for '%s'", Name));
    const TRegValue& Value = FKey->at(AsciiLower(Name));
    // A number written as a hex list with the DWORD type can have any length, so the size is
    // checked before four bytes are read.
    if (Value.Type != REG_DWORD || Value.Data.size() != 4)
        throw ERegistryException(FormatMessage("Invalid data type for '%s'", Name));
    std::uint32_t Number = 0;
    // Goes from the highest byte down: 02 01 00 00 gives 0, 0, 1 and then 1 << 8 | 2 = 258.
    for (int I = 3; I >= 0; --I)
        Number = Number << 8 | Value.Data[static_cast<std::size_t>(I)];
    return Number;
}
