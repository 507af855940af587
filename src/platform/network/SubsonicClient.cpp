/*
 * Talks to a Subsonic music server: it builds request addresses with credentials, fetches them and
 * turns the JSON answers into folder entries. Most calls go through Call, which asks Auth how to
 * sign in and hands over to Fetch and UrlOf; the answer's text then goes to a Parse function,
 * where Response takes off the outer object or throws. CoverArt does its own fetching, since it
 * returns picture bytes and accepts a 304, and StreamUrl builds an address without any request.
 * The one state that changes after construction is FAuth, set once a ping has succeeded and read
 * by later calls.
 */
#include "platform/network/SubsonicClient.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QUrl>
#include <cmath>
#include <limits>

ESubsonicError::ESubsonicError(int Code, const std::string& Message)
    : std::runtime_error(Message), FCode(Code) {}

namespace {

// Token authentication came with 1.13.0; older clients' servers take it as well.
const char* const ApiVersion = "1.13.0";
const char* const ClientName = "tunla";

// The codes with which a server says it does not take what was sent to sign in: a required
// parameter (the password) missing, tokens not taken (LDAP users), the mechanism not taken.
bool TakesNoToken(int Code) {
    return Code == 10 || Code == 41 || Code == 42;
}

// Leaves only letters, digits and "-._~" as they are, so a value cannot break the query apart:
// "a&b" becomes "a%26b".
std::string Encoded(const std::string& Text) {
    return QUrl::toPercentEncoding(QByteArray::fromStdString(Text)).toStdString();
}

// Some servers turn one-element lists into the element itself.
QJsonArray Items(const QJsonValue& Value) {
    // A missing or null value gives an empty array, so callers can loop over optional lists
    // without checking for them first.
    if (Value.isArray())
        return Value.toArray();
    if (Value.isObject())
        return QJsonArray{Value};
    return {};
}

// Gives an empty text for a missing id or one of another type; the list readers drop such entries.
std::string IdText(const QJsonValue& Value) {
    if (Value.isString())
        return Value.toString().toStdString();
    if (Value.isDouble()) {
        const double Number = Value.toDouble();
        // Below 9e15 a double still holds every whole number exactly (the limit is 2^53, about
        // 9.007e15), so the cast loses nothing: 42.0 gives "42", not "42.0" or an exponent.
        if (std::isfinite(Number) && Number == std::floor(Number) && std::fabs(Number) < 9e15)
            return std::to_string(static_cast<long long>(Number));
        return QString::number(Number, 'g', 17).toStdString();
    }
    return {};
}

// No name holds a path separator: a "/" in a title shows as the division slash.
std::string WithoutSlashes(QString Name) {
    return Name.replace(QLatin1Char('/'), QChar(0x2215)).toStdString();
}

QJsonObject Response(const std::string& Json) {
    QJsonParseError Error{};
    // The parser reads Json's own bytes without a copy, so Json must stay alive and unchanged
    // during the parse.
    const QJsonDocument Document = QJsonDocument::fromJson(
        QByteArray::fromRawData(Json.data(), static_cast<int>(Json.size())), &Error);
    // Text that does not parse gives an empty document, and each step from there gives an empty
    // object, so this can run before Error is looked at.
    const QJsonObject Answer =
        Document.object().value(QLatin1String("subsonic-response")).toObject();
    if (Error.error != QJsonParseError::NoError || Answer.isEmpty())
        throw ESubsonicError(ESubsonicError::NotSubsonic, "not a Subsonic answer");
    const QString Status = Answer.value(QLatin1String("status")).toString();
    // An "error" member counts as a failure even beside the status "ok".
    if (Status == QLatin1String("failed") || Answer.contains(QLatin1String("error"))) {
        const QJsonObject Failure = Answer.value(QLatin1String("error")).toObject();
        QString Message = Failure.value(QLatin1String("message")).toString().simplified();
        if (Message.size() > 200)
            Message = Message.left(200) + QChar(0x2026);
        // A missing or non-numeric code becomes 0, which TakesNoToken does not accept, so Auth
        // passes such an error on.
        throw ESubsonicError(Failure.value(QLatin1String("code")).toInt(0), Message.toStdString());
    }
    if (Status != QLatin1String("ok"))
        throw ESubsonicError(ESubsonicError::NotSubsonic, "not a Subsonic answer");
    return Answer;
}

// Takes the text "true" as well as the JSON value; a missing value or a number is false.
bool IsTrue(const QJsonValue& Value) {
    return Value.isBool() ? Value.toBool() : Value.toString() == QLatin1String("true");
}

// The entry's name: the last part of its path, else its title (a file's with its suffix).
TSubsonicEntry EntryOf(const QJsonObject& Child) {
    TSubsonicEntry Entry;
    Entry.Id = IdText(Child.value(QLatin1String("id")));
    Entry.IsDir = IsTrue(Child.value(QLatin1String("isDir")));
    Entry.CoverArt = IdText(Child.value(QLatin1String("coverArt")));
    const QString Path = Child.value(QLatin1String("path")).toString();
    // Without a "/" lastIndexOf gives -1, so mid(0) keeps the whole path. "Band/Album/01.flac"
    // gives "01.flac"; a path that ends in "/" gives nothing and falls through to the title.
    QString Name = Path.mid(Path.lastIndexOf(QLatin1Char('/')) + 1);
    if (Name.isEmpty()) {
        Name = Child.value(QLatin1String("title")).toString();
        if (Name.isEmpty())
            Name = Child.value(QLatin1String("name")).toString();
        const QString Suffix = Child.value(QLatin1String("suffix")).toString();
        // The comparison ignores case, so "Intro" with the suffix "mp3" becomes "Intro.mp3" while
        // "Intro.MP3" stays as it is.
        if (!Entry.IsDir && !Suffix.isEmpty() &&
            !Name.endsWith(QLatin1Char('.') + Suffix, Qt::CaseInsensitive))
            Name += QLatin1Char('.') + Suffix;
    }
    Entry.Name = WithoutSlashes(Name);
    return Entry;
}

std::vector<TSubsonicEntry> Children(const QJsonValue& Value) {
    std::vector<TSubsonicEntry> Entries;
    for (const QJsonValue& Child : Items(Value)) {
        TSubsonicEntry Entry = EntryOf(Child.toObject());
        // An entry without an id could not be asked for again, and one without a name could not be
        // shown.
        if (!Entry.Id.empty() && !Entry.Name.empty())
            Entries.push_back(std::move(Entry));
    }
    return Entries;
}

std::string Hex(const std::string& Bytes) {
    return QByteArray::fromStdString(Bytes).toHex().toStdString();
}

} // namespace

TSubsonicIndexes ParseIndexes(const std::string& Json) {
    const QJsonObject Indexes = Response(Json).value(QLatin1String("indexes")).toObject();
    TSubsonicIndexes Result;
    const double Modified = Indexes.value(QLatin1String("lastModified")).toDouble();
    // Converting a double outside the integer's range is undefined, so the range is checked first;
    // a missing or odd value leaves LastModified at 0.
    if (std::isfinite(Modified) && Modified > 0 && Modified < 9e15)
        Result.LastModified = static_cast<std::int64_t>(Modified);
    // Goes by the presence of the keys, not by their content: an empty "index" list still counts
    // as listed, which tells an empty library from an unchanged one.
    Result.Listed =
        Indexes.contains(QLatin1String("index")) || Indexes.contains(QLatin1String("child"));
    // Two levels: each index is a group that holds artists, and the groups are flattened in order.
    // Loose files follow after all the artists.
    for (const QJsonValue& Index : Items(Indexes.value(QLatin1String("index"))))
        for (const QJsonValue& Artist : Items(Index.toObject().value(QLatin1String("artist")))) {
            const QJsonObject Folder = Artist.toObject();
            TSubsonicEntry Entry;
            Entry.Id = IdText(Folder.value(QLatin1String("id")));
            Entry.Name = WithoutSlashes(Folder.value(QLatin1String("name")).toString());
            // Set here rather than read through IsTrue, because an artist is a folder by its place
            // in the answer.
            Entry.IsDir = true;
            Entry.CoverArt = IdText(Folder.value(QLatin1String("coverArt")));
            if (!Entry.Id.empty() && !Entry.Name.empty())
                Result.Entries.push_back(std::move(Entry));
        }
    for (TSubsonicEntry& Entry : Children(Indexes.value(QLatin1String("child"))))
        Result.Entries.push_back(std::move(Entry));
    return Result;
}

std::vector<TSubsonicEntry> ParseDirectory(const std::string& Json) {
    return Children(
        Response(Json).value(QLatin1String("directory")).toObject().value(QLatin1String("child")));
}

void ParseEmpty(const std::string& Json) {
    // The result is dropped; the call matters for what it throws.
    Response(Json);
}

bool IsServerAddress(const std::string& Url) {
    const QUrl Parsed(QString::fromStdString(Url), QUrl::StrictMode);
    return Parsed.isValid() && !Parsed.host().isEmpty() &&
           (Parsed.scheme() == QLatin1String("http") || Parsed.scheme() == QLatin1String("https"));
}

std::string ServerAddressOf(const std::string& Url) {
    return QUrl(QString::fromStdString(Url))
        .toString(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment |
                  QUrl::StripTrailingSlash | QUrl::FullyEncoded)
        .toStdString();
}

// FBase reads FAccount, not the moved-from parameter, and so relies on FAccount being declared
// before it in the class.
TSubsonicClient::TSubsonicClient(TSubsonicAccount Account)
    : FAccount(std::move(Account)), FBase(ServerAddressOf(FAccount.Url) + "/rest/") {}

std::string TSubsonicClient::Address() const {
    // Cuts off the 6 characters of "/rest/" that the constructor appended.
    return FBase.substr(0, FBase.size() - 6);
}

std::string TSubsonicClient::WithoutSecrets(std::string Text) const {
    // The password is looked for as plain text, in both cases of hex and percent-encoded, since a
    // server may echo a request in any of these forms.
    const std::string Secrets[] = {
        FAccount.Password, Hex(FAccount.Password),
        QByteArray::fromStdString(Hex(FAccount.Password)).toUpper().toStdString(),
        Encoded(FAccount.Password), FAccount.ApiKey};
    for (const std::string& Secret : Secrets) {
        // An empty text is found at every position, so the loop below would insert marks without
        // end.
        if (Secret.empty())
            continue;
        // The mark is an ellipsis, 3 bytes in UTF-8; the search goes on behind it, so the mark
        // itself is not searched again.
        for (auto At = Text.find(Secret); At != std::string::npos; At = Text.find(Secret, At + 3))
            Text.replace(At, Secret.size(), "\xE2\x80\xA6");
    }
    return Text;
}

// Any Auth other than atApiKey and atHex takes the token branch. A ping with a token ends up as
// "<base>ping?u=ann&t=...&s=...&v=1.13.0&c=tunla&f=json"; Response depends on that last parameter.
std::string TSubsonicClient::UrlOf(const char* Method, const std::string& Query, TAuth Auth) const {
    std::string Url = FBase + Method + "?" + Query + (Query.empty() ? "" : "&");
    if (Auth == atApiKey)
        Url += "apiKey=" + Encoded(FAccount.ApiKey);
    else {
        Url += "u=" + Encoded(FAccount.User);
        if (Auth == atHex)
            Url += "&p=enc:" + Hex(FAccount.Password);
        else {
            // A salt of its own for every address: a token seen once says nothing of the next.
            const quint64 Random = QRandomGenerator::system()->generate64();
            // Base 36 uses only digits and lower-case letters, so the salt needs no
            // percent-encoding.
            const std::string Salt = QByteArray::number(Random, 36).toStdString();
            // The server repeats this hash from its own copy of the password and the "s"
            // parameter, so the order, password then salt, is fixed by the protocol.
            const QByteArray Token = QCryptographicHash::hash(
                QByteArray::fromStdString(FAccount.Password + Salt), QCryptographicHash::Md5);
            Url += "&t=" + Token.toHex().toStdString() + "&s=" + Salt;
        }
    }
    return Url + "&v=" + ApiVersion + "&c=" + ClientName + "&f=json";
}

std::string TSubsonicClient::Fetch(const char* Method, const std::string& Query, TAuth Auth) const {
    THttpRequest Request;
    Request.Url = UrlOf(Method, Query, Auth);
    const THttpAnswer Answer = HttpGet(Request);
    // Nothing but a 200 gets past this block: ParseEmpty throws the server's own error, and the
    // throw after it covers a body that reports none.
    if (Answer.Status != 200) {
        // A Subsonic server says what is wrong in its answer, whatever the status.
        ParseEmpty(Answer.Body);
        throw ESubsonicError(ESubsonicError::NotSubsonic,
                             "HTTP status " + std::to_string(Answer.Status));
    }
    return Answer.Body;
}

// Threads that arrive before the result is stored each send their own ping. A ping that fails
// leaves FAuth at atUnknown, so the next call tries again.
TSubsonicClient::TAuth TSubsonicClient::Auth() {
    const TAuth Known = FAuth.load();
    if (Known != atUnknown)
        return Known;
    TAuth Learnt = atToken;
    // With a key set there is no fallback: if the server refuses it, the error goes to the caller
    // and the password is not tried.
    if (!FAccount.ApiKey.empty()) {
        Learnt = atApiKey;
        ParseEmpty(Fetch("ping", {}, atApiKey));
    } else
        try {
            ParseEmpty(Fetch("ping", {}, atToken));
        } catch (const ESubsonicError& Error) {
            // Other errors, such as a wrong password, are passed on, so the password itself is
            // sent only to a server that has refused the token.
            if (!TakesNoToken(Error.Code()))
                throw;
            Learnt = atHex;
            ParseEmpty(Fetch("ping", {}, atHex));
        }
    // Reached only after a ping was accepted, so a refused way to sign in is not remembered.
    FAuth.store(Learnt);
    return Learnt;
}

// The first call can cost three requests: the token ping, the hex ping and the call itself.
std::string TSubsonicClient::Call(const char* Method, const std::string& Query) {
    return Fetch(Method, Query, Auth());
}

TSubsonicIndexes TSubsonicClient::Indexes(std::int64_t IfModifiedSince) {
    return ParseIndexes(
        Call("getIndexes",
             IfModifiedSince > 0 ? "ifModifiedSince=" + std::to_string(IfModifiedSince) : ""));
}

std::vector<TSubsonicEntry> TSubsonicClient::Directory(const std::string& Id) {
    return ParseDirectory(Call("getMusicDirectory", "id=" + Encoded(Id)));
}

void TSubsonicClient::Scrobble(const std::string& Id, std::int64_t TimeMs) {
    // Parsed although there is no result, as a refusal can come with status 200 and would
    // otherwise go unnoticed.
    ParseEmpty(Call("scrobble",
                    "id=" + Encoded(Id) + "&time=" + std::to_string(TimeMs) + "&submission=true"));
}

THttpAnswer TSubsonicClient::CoverArt(const std::string& Id, int Size,
                                      const std::string& IfNoneMatch, std::size_t MaxBytes) {
    THttpRequest Request;
    Request.Url =
        UrlOf("getCoverArt", "id=" + Encoded(Id) + "&size=" + std::to_string(Size), Auth());
    Request.IfNoneMatch = IfNoneMatch;
    Request.MaxBytes = MaxBytes;
    THttpAnswer Answer = HttpGet(Request);
    // An error comes as the server's usual answer, often with status 200.
    const bool Text = Answer.ContentType.starts_with("application/json") ||
                      Answer.ContentType.starts_with("text/");
    // A 304 carries no body, so its content type is not looked at; the caller still holds the
    // picture.
    if ((Answer.Status == 200 && !Text) || Answer.Status == 304)
        return Answer;
    // Throws the server's own message if the body is an error answer; the throw below is for an
    // answer that reports success but brings no picture.
    ParseEmpty(Answer.Body);
    throw ESubsonicError(ESubsonicError::NotSubsonic,
                         Answer.Status == 200 ? "no picture"
                                              : "HTTP status " + std::to_string(Answer.Status));
}

std::string TSubsonicClient::StreamUrl(const std::string& Id) const {
    // Uses what is known without sending a ping, hence const. With a token, each call draws a new
    // salt, so two addresses for the same song differ and should not be compared to tell songs
    // apart.
    const TAuth Known = FAuth.load();
    return UrlOf("stream", "id=" + Encoded(Id) + "&format=raw",
                 Known == atUnknown ? (FAccount.ApiKey.empty() ? atToken : atApiKey) : Known);
}
