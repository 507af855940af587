/*
 * Fetches a web address with a blocking GET built on Qt's asynchronous network classes. Each
 * request runs a local event loop until the reply finishes or is aborted by a timer or the size
 * limit; flags set by the handlers then tell which error to throw. Redirects come back to an outer
 * loop, which compares each target with the first address before it asks again. The connection
 * manager belongs to the calling thread and is reused by its later requests.
 */
#include "platform/network/HttpClient.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>
#include <QTimer>
#include <QUrl>
#include <memory>

EHttpError::EHttpError(TKind Kind, const std::string& Reason)
    : std::runtime_error(Reason), FKind(Kind) {}

namespace {

constexpr int MaxRedirects = 5;

// One for each thread that asks, for as long as the thread lives (the program's workers are
// never joined): its connections to the server are kept open from one request to the next.
QNetworkAccessManager& Manager() {
    // Qt allows a manager to be used only from the thread it lives in, so the threads cannot share
    // one.
    thread_local const std::unique_ptr<QNetworkAccessManager> Instance = [] {
        auto Made = std::make_unique<QNetworkAccessManager>();
        // Redirects are checked here, one by one.
        Made->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        return Made;
    }();
    return *Instance;
}

bool SameOrigin(const QUrl& A, const QUrl& B) {
    return A.scheme() == B.scheme() && A.host() == B.host() &&
           A.port(A.scheme() == "https" ? 443 : 80) == B.port(B.scheme() == "https" ? 443 : 80);
}

// Uses fixed words rather than the reply's own error text, which can name the host or address.
// Kinds not listed become Broken.
EHttpError ErrorOf(QNetworkReply::NetworkError Error, const QString& Tls) {
    switch (Error) {
    case QNetworkReply::ConnectionRefusedError:
        return {EHttpError::Unreachable, "connection refused"};
    case QNetworkReply::HostNotFoundError:
        return {EHttpError::Unreachable, "no such host"};
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return {EHttpError::Unreachable, "no network"};
    case QNetworkReply::TimeoutError:
        return {EHttpError::NotAnswering, "no answer"};
    case QNetworkReply::SslHandshakeFailedError:
        return {EHttpError::Certificate,
                Tls.isEmpty() ? std::string("the secure connection failed") : Tls.toStdString()};
    case QNetworkReply::RemoteHostClosedError:
        return {EHttpError::Broken, "the connection was closed"};
    default:
        break;
    }
    return {EHttpError::Broken, "the answer could not be read"};
}

// One request, no redirect followed; the answer of any status.
THttpAnswer GetOnce(const QUrl& Url, const THttpRequest& Request, QUrl& Location) {
    QNetworkRequest Http(Url);
    Http.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Tunla"));
    if (!Request.IfNoneMatch.empty())
        Http.setRawHeader("If-None-Match", QByteArray::fromStdString(Request.IfNoneMatch));
    // What is read is what the server sent: no compressed answer to inflate past the bound.
    Http.setRawHeader("Accept-Encoding", "identity");
    // No cookie of one answer goes with the next request.
    Http.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    Http.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);

    QEventLoop Loop;
    std::unique_ptr<QNetworkReply> Reply(Manager().get(Http));
    THttpAnswer Answer;
    bool TooLarge = false, Idle = false, Late = false;
    QString Tls;
    // The flag is set before the abort, because abort makes the reply finish with a cancelled
    // error that does not tell why.
    const auto Stop = [&](bool& Why) {
        Why = true;
        Reply->abort();
    };
    QTimer IdleTimer, TotalTimer;
    IdleTimer.setSingleShot(true);
    TotalTimer.setSingleShot(true);
    QObject::connect(&IdleTimer, &QTimer::timeout, [&] { Stop(Idle); });
    QObject::connect(&TotalTimer, &QTimer::timeout, [&] { Stop(Late); });
    QObject::connect(Reply.get(), &QNetworkReply::metaDataChanged, [&] {
        // Each start begins the idle time anew, so it measures silence; TotalTimer is started once
        // and ends even an answer that keeps trickling in.
        IdleTimer.start(Request.IdleMs);
        const QVariant Length = Reply->header(QNetworkRequest::ContentLengthHeader);
        // Refuses by the announced length before the body is read. A server may announce none, so
        // the bytes that arrive are counted as well.
        if (Length.isValid() && Length.toULongLong() > Request.MaxBytes)
            Stop(TooLarge);
    });
    QObject::connect(Reply.get(), &QNetworkReply::readyRead, [&] {
        IdleTimer.start(Request.IdleMs);
        const QByteArray Chunk = Reply->readAll();
        // With a limit of 100 and 90 bytes held, a chunk of 20 stops the request and is not
        // appended; a body of exactly 100 passes.
        if (Answer.Body.size() + static_cast<std::size_t>(Chunk.size()) > Request.MaxBytes) {
            Stop(TooLarge);
            return;
        }
        Answer.Body.append(Chunk.constData(), static_cast<std::size_t>(Chunk.size()));
    });
    QObject::connect(Reply.get(), &QNetworkReply::sslErrors, [&](const QList<QSslError>& Errors) {
        // Not ignored: the handshake fails with them.
        if (!Errors.isEmpty() && Tls.isEmpty())
            Tls = Errors.first().errorString();
    });
    QObject::connect(Reply.get(), &QNetworkReply::finished, &Loop, &QEventLoop::quit);
    IdleTimer.start(Request.IdleMs);
    TotalTimer.start(Request.TotalMs);
    // If the reply had already finished, its signal would be past and the loop would have nothing
    // to end it.
    if (!Reply->isFinished())
        Loop.exec();
    // The flags come before the reply's own error, which after an abort would be reported as
    // Broken instead of the real cause.
    if (TooLarge)
        throw EHttpError(EHttpError::TooLarge, "the answer is too large");
    if (Idle || Late)
        throw EHttpError(EHttpError::NotAnswering, "no answer");
    if (!Tls.isEmpty())
        throw EHttpError(EHttpError::Certificate, Tls.toStdString());
    // Takes what is still buffered once the reply has finished, under the same size limit.
    const QByteArray Rest = Reply->readAll();
    if (Answer.Body.size() + static_cast<std::size_t>(Rest.size()) > Request.MaxBytes)
        throw EHttpError(EHttpError::TooLarge, "the answer is too large");
    Answer.Body.append(Rest.constData(), static_cast<std::size_t>(Rest.size()));
    Answer.Status = Reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Without an HTTP status line the attribute is empty and toInt gives 0. A 404 or 500 has a
    // status and is returned as an answer.
    if (Answer.Status == 0)
        throw ErrorOf(Reply->error(), Tls);
    // An answer cut off before its end is no answer.
    if (Reply->error() == QNetworkReply::RemoteHostClosedError ||
        Reply->error() == QNetworkReply::OperationCanceledError)
        throw ErrorOf(Reply->error(), Tls);
    Answer.ETag = Reply->rawHeader("ETag").toStdString();
    Answer.ContentType = Reply->header(QNetworkRequest::ContentTypeHeader).toString().toStdString();
    Location = Answer.Status >= 300 && Answer.Status < 400 && Answer.Status != 304
                   ? Url.resolved(QUrl::fromEncoded(Reply->rawHeader("Location")))
                   : QUrl();
    return Answer;
}

} // namespace

THttpAnswer HttpGet(const THttpRequest& Request) {
    const QUrl First = QUrl::fromEncoded(QByteArray::fromStdString(Request.Url), QUrl::StrictMode);
    // Qt's manager also opens other schemes, such as file, so these are turned away here.
    if (!First.isValid() || (First.scheme() != "http" && First.scheme() != "https"))
        throw EHttpError(EHttpError::Broken, "not an http or https address");
    QUrl Url = First;
    for (int Hop = 0;; ++Hop) {
        QUrl Location;
        THttpAnswer Answer = GetOnce(Url, Request, Location);
        if (Location.isEmpty())
            return Answer;
        if (!Location.isValid() || !SameOrigin(Location, First))
            throw EHttpError(EHttpError::Redirect, "sent to another address");
        // Hops 0 to 4 make five requests at most: four redirects are followed, and a fifth throws.
        if (Hop + 1 >= MaxRedirects)
            throw EHttpError(EHttpError::Redirect, "redirected round in circles");
        Url = Location;
    }
}
