// The HTTPS client against real TLS servers on 127.0.0.1: one whose certificate authority the
// test adds to the trusted ones, one with a self-signed certificate. What is refused before
// anything is sent, which certificates and redirects are refused, that stalled servers are given
// up in time, and what a download leaves on the disk.

#include "platform/Https.h"
#include "support/HttpsTestServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

namespace https = platform::https;
using testsupport::HttpsTestServer;
using namespace std::chrono_literals;

// A file that cannot be opened reads as empty, so a missing file and an empty one look alike. The
// tests compare the result with non-empty content, which tells them apart.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True when the file opened and write() took the whole of data. Truncate drops longer earlier
// content, and f closes on return, so the caller can read the file straight away.
bool writeFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

// Hidden and system entries are listed too, so a temporary file with a leading dot shows up. An
// empty list is how the tests see that a failed download left nothing behind.
QStringList entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// The reply in the form setReplies() takes: status 302 with the new address in the Location
// header. A location on plainUrl() makes it a redirect down to plain HTTP.
QJsonObject redirectTo(const QString& location)
{
    return QJsonObject{{"status", 302}, {"headers", QJsonObject{{"Location", location}}}};
}

// googletest builds a new fixture object for each test, so each starts with its own server, no
// recorded requests and an empty folder. Checks such as requests().size() and an empty entries()
// rely on that.
class HttpsTest : public ::testing::Test
{
protected:
    // A failed ASSERT in SetUp keeps the test body from running, so a server that did not start is
    // reported once, here, and not as a row of transport errors.
    void SetUp() override
    {
        server = std::make_unique<HttpsTestServer>();
        ASSERT_TRUE(server->ok()) << "the local HTTPS server did not start";
        ASSERT_TRUE(folder.isValid());
    }

    // The one path the downloads into this folder write to. The file does not exist until a
    // download or writeFile() makes it.
    QString target() const { return folder.path() + QStringLiteral("/package.bin"); }

    std::unique_ptr<HttpsTestServer> server;
    QTemporaryDir folder;
};

TEST_F(HttpsTest, GetAndPostReachATrustedServer)
{
    // A plain string is a reply body sent with status 200. The key "Login" has no leading slash,
    // yet it answers the POST to /api/Login.
    server->setReplies(QJsonObject{{"/list.txt", "5.0.0.9 a.exe\n"}, {"Login", "Success"}});
    const https::Reply list = https::get(server->url(QStringLiteral("/list.txt")));
    EXPECT_TRUE(list.ok()) << list.reason.toStdString();
    EXPECT_EQ(list.status, 200);
    EXPECT_EQ(list.body, QByteArray("5.0.0.9 a.exe\n"));
    EXPECT_TRUE(list.reason.isEmpty());

    const https::Reply login = https::post(server->url(QStringLiteral("/api/Login")), "{\"a\":1}",
                                           "application/json");
    EXPECT_TRUE(login.ok()) << login.reason.toStdString();
    EXPECT_EQ(login.body, QByteArray("Success"));
    const auto requests = server->requests();
    // Exactly two, so neither call sent an extra or repeated request. This is an ASSERT because
    // the lines below index the list.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, QStringLiteral("GET"));
    EXPECT_EQ(requests[1].method, QStringLiteral("POST"));
    EXPECT_EQ(requests[1].body, QByteArray("{\"a\":1}"));
}

TEST_F(HttpsTest, AnErrorStatusFailsWithTheStatusAsItsReason)
{
    // The key "*" answers a path that has no entry of its own, here /missing.txt.
    server->setReplies(QJsonObject{{"*", QJsonObject{{"status", 404}, {"body", "not here"}}}});
    const https::Reply r = https::get(server->url(QStringLiteral("/missing.txt")));
    // An HTTP failure still hands over what the server said: status and body are filled in beside
    // the error, unlike a transport failure, where the status stays 0.
    EXPECT_EQ(r.error, https::Error::HttpStatus);
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.body, QByteArray("not here"));
    EXPECT_TRUE(r.reason.contains(QStringLiteral("404"))) << r.reason.toStdString();
}

TEST_F(HttpsTest, AnAddressThatIsNotHttpsIsRefusedBeforeAnyConnection)
{
    // Plain HTTP in both spellings of the scheme, two other schemes, no scheme with and without
    // "//", no host, and nothing at all. Where a port is given it is one the test server listens
    // on, so a refusal cannot be a mere failure to connect.
    const QString addresses[] = {
        server->plainUrl(QStringLiteral("/list.txt")),
        QStringLiteral("HTTP://127.0.0.1:%1/list.txt").arg(server->plainPort()),
        QStringLiteral("ftp://127.0.0.1:%1/list.txt").arg(server->port()),
        QStringLiteral("file:///etc/hostname"),
        QStringLiteral("127.0.0.1:%1/list.txt").arg(server->port()),
        QStringLiteral("//127.0.0.1:%1/list.txt").arg(server->port()),
        QStringLiteral("https:///list.txt"),
        QString(),
    };
    for (const QString& address : addresses) {
        SCOPED_TRACE(address.toStdString());
        const https::Reply got = https::get(address);
        EXPECT_EQ(got.error, https::Error::RefusedUrl);
        EXPECT_FALSE(got.reason.isEmpty());
        EXPECT_EQ(https::post(address, "x", "text/plain").error, https::Error::RefusedUrl);
        // The empty braces mean no progress callback and nullptr no stop flag.
        EXPECT_EQ(https::download(address, target(), {}, nullptr).error, https::Error::RefusedUrl);
        EXPECT_TRUE(entries(folder.path()).isEmpty());
    }
    // Checked after the loop, so it covers get, post and download for each of the addresses.
    EXPECT_TRUE(server->requests().empty());
    EXPECT_TRUE(https::get(server->plainUrl(QStringLiteral("/x"))).reason.contains(QStringLiteral("https")));
}

TEST_F(HttpsTest, ACertificateNobodyVouchesForOrForAnotherNameIsRefused)
{
    HttpsTestServer selfSigned(HttpsTestServer::Certificate::SelfSigned);
    ASSERT_TRUE(selfSigned.ok());
    const QString selfSignedUrl = selfSigned.url(QStringLiteral("/list.txt"));
    // The certificate of the trusted server names 127.0.0.1 alone, not "localhost".
    const QString otherName = QStringLiteral("https://localhost:%1/list.txt").arg(server->port());
    // The two fail for different reasons: the first has an issuer nobody trusts, the second a
    // trusted issuer but a name the certificate does not hold. Both reach a listening server, so
    // it is the certificate check that ends them.
    for (const QString& url : {selfSignedUrl, otherName}) {
        SCOPED_TRACE(url.toStdString());
        const https::Reply r = https::get(url);
        EXPECT_EQ(r.error, https::Error::Transport);
        // No HTTP answer was read, so there is no status to report.
        EXPECT_EQ(r.status, 0);
        EXPECT_FALSE(r.reason.isEmpty());
        EXPECT_EQ(https::download(url, target(), {}, nullptr).error, https::Error::Transport);
        EXPECT_TRUE(entries(folder.path()).isEmpty());
    }
    // Without the extra authority the system's authorities do not know the self-signed one either.
    qunsetenv(https::kExtraCaEnv);
    EXPECT_EQ(https::get(selfSignedUrl).error, https::Error::Transport);
    // The servers record no request, which shows that the client gave up in the handshake, before
    // it sent a path or headers.
    EXPECT_TRUE(selfSigned.requests().empty());
    EXPECT_TRUE(server->requests().empty());
}

TEST_F(HttpsTest, AMissingExtraAuthorityFileFailsTheRequest)
{
    // The folder is empty, so the named file cannot exist. The request must then fail and not go
    // on as if the variable were unset.
    qputenv(https::kExtraCaEnv, (folder.path() + QStringLiteral("/none.pem")).toLocal8Bit());
    const https::Reply r = https::get(server->url(QStringLiteral("/list.txt")));
    EXPECT_EQ(r.error, https::Error::Transport);
    EXPECT_TRUE(server->requests().empty());
}

TEST_F(HttpsTest, ARedirectIsFollowedOnlyToHttpsAndOnlyABoundedNumberOfTimes)
{
    server->setReplies(QJsonObject{
        {"/to-https", redirectTo(server->url(QStringLiteral("/target")))},
        {"/to-http", redirectTo(server->plainUrl(QStringLiteral("/target")))},
        {"/loop", redirectTo(server->url(QStringLiteral("/loop")))},
        {"/target", "arrived"},
    });

    const https::Reply followed = https::get(server->url(QStringLiteral("/to-https")));
    EXPECT_TRUE(followed.ok()) << followed.reason.toStdString();
    EXPECT_EQ(followed.body, QByteArray("arrived"));

    // Forgets the requests of the part before, so that the checks below see just their own.
    server->clearRequests();
    const https::Reply toHttp = https::get(server->url(QStringLiteral("/to-http")));
    EXPECT_EQ(toHttp.error, https::Error::Transport);
    EXPECT_FALSE(toHttp.reason.isEmpty());
    EXPECT_EQ(https::download(server->url(QStringLiteral("/to-http")), target(), {}, nullptr).error,
              https::Error::Transport);
    EXPECT_TRUE(entries(folder.path()).isEmpty());
    // The first request of each call is expected here, made over https. A redirect followed down
    // to plain HTTP would add an entry with the scheme "http".
    for (const auto& r : server->requests())
        EXPECT_EQ(r.scheme, QStringLiteral("https")) << r.path.toStdString();

    server->clearRequests();
    https::Options many;
    // Far more than the client allows, so the built-in limit has to win over the caller's number.
    many.maxRedirects = 1000;
    EXPECT_EQ(https::get(server->url(QStringLiteral("/loop")), many).error, https::Error::Transport);
    // One more than the limit, because the first request is not a redirect: with a limit of 5 the
    // server would see 6 requests.
    EXPECT_EQ(server->requests().size(), size_t(https::kRedirectLimit + 1));

    // With redirects turned off the redirect is the answer, and a failure.
    https::Options none;
    // Zero means that no redirect is followed, not that their number is unlimited.
    none.maxRedirects = 0;
    const https::Reply notFollowed = https::get(server->url(QStringLiteral("/to-https")), none);
    EXPECT_EQ(notFollowed.error, https::Error::HttpStatus);
    EXPECT_EQ(notFollowed.status, 302);
}

TEST_F(HttpsTest, AStalledServerIsGivenUpWithinItsTimeOut)
{
    // Accepts connections (the kernel does) but never answers: the TLS handshake never ends.
    QTcpServer silent;
    // No port is given, so the system picks a free one, read back below with serverPort().
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    // Both replies are held back for 60 seconds, far beyond the 2 second limits and the 10 second
    // bound below, so a call that ends in time was ended by the client.
    server->setReplies(QJsonObject{
        {"/late", QJsonObject{{"delay", 60}, {"body", "too late"}}},
        {"/stuck", QJsonObject{{"stall", 60}, {"body", "never"}}},
    });
    // Pairs one way to stall with the one limit that is shortened to catch it.
    struct Case
    {
        const char* what;
        QString url;
        https::Options options;
    };
    https::Options connect;
    // The TCP connection itself succeeds at once, so this case holds only if the connect limit
    // also covers the TLS handshake.
    connect.connectTimeout = 2s;
    https::Options total;
    total.totalTimeout = 2s;
    // Starts from the download defaults and shortens only the time a transfer may stay slow; the
    // speed that counts as slow is left as it is.
    https::Options lowSpeed = https::downloadOptions();
    lowSpeed.lowSpeedTime = 2s;
    const Case cases[] = {
        {"handshake never ends", QStringLiteral("https://127.0.0.1:%1/x").arg(silent.serverPort()), connect},
        {"no answer", server->url(QStringLiteral("/late")), total},
        {"no body after the headers", server->url(QStringLiteral("/stuck")), lowSpeed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QElapsedTimer clock;
        clock.start();
        const https::Reply r = https::get(c.url, c.options);
        EXPECT_EQ(r.error, https::Error::TimedOut) << r.reason.toStdString();
        EXPECT_FALSE(r.reason.isEmpty());
        // The limit is 2 seconds; the rest is slack for a busy machine.
        EXPECT_LT(clock.elapsed(), 10000);

        clock.restart();
        EXPECT_EQ(https::download(c.url, target(), {}, nullptr, c.options).error, https::Error::TimedOut);
        EXPECT_LT(clock.elapsed(), 10000);
        EXPECT_TRUE(entries(folder.path()).isEmpty());
    }
}

TEST_F(HttpsTest, DownloadWritesTheWholeBodyAndReportsProgress)
{
    const QByteArray piece("0123456789abcdef");
    const int repeat = 65536;   // 1 MiB in 64 KiB pieces
    server->setReplies(QJsonObject{{"/package.bin", QJsonObject{{"body", QString::fromLatin1(piece)},
                                                                {"repeat", repeat}, {"chunk", 65536}}}});
    std::vector<std::pair<qint64, qint64>> calls;
    // Stays 0 throughout: handing over a flag must not disturb a download that nobody stops.
    std::atomic<int> stop{0};
    const https::Reply r = https::download(
        server->url(QStringLiteral("/package.bin")), target(),
        [&](qint64 received, qint64 total) { calls.emplace_back(received, total); }, &stop);
    ASSERT_TRUE(r.ok()) << r.reason.toStdString();
    EXPECT_EQ(r.status, 200);
    // 16 bytes times 65536 is 1048576 bytes, the size the progress calls must end on.
    const QByteArray expected = piece.repeated(repeat);
    EXPECT_EQ(readFile(target()), expected);
    // The finished file stands alone, with no temporary file beside it.
    EXPECT_EQ(entries(folder.path()), QStringList{QStringLiteral("package.bin")});
    ASSERT_FALSE(calls.empty());
    // More than one call shows that progress is reported while data arrives, not just at the end.
    EXPECT_GT(calls.size(), 1u);
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].second, expected.size());
        if (i > 0) {
            // Strictly greater, so a call without new data counts as a failure.
            EXPECT_GT(calls[i].first, calls[i - 1].first);
        }
    }
    EXPECT_EQ(calls.back().first, expected.size());

    // A second download replaces the first file.
    server->setReplies(QJsonObject{{"/package.bin", "new"}});
    ASSERT_TRUE(https::download(server->url(QStringLiteral("/package.bin")), target(), {}, nullptr).ok());
    // Three bytes after a 1 MiB file: anything left of the longer one would show here.
    EXPECT_EQ(readFile(target()), QByteArray("new"));
}

TEST_F(HttpsTest, DownloadStopsOnTheStopFlag)
{
    // 256 KiB in 4 KiB pieces, 50 ms apart: about three seconds unless stopped.
    server->setReplies(QJsonObject{
        {"/slow.bin", QJsonObject{{"body", QString(4096, QLatin1Char('s'))}, {"repeat", 64},
                                  {"chunk", 4096}, {"chunk_delay", 0.05}}},
        {"/stuck.bin", QJsonObject{{"stall", 60}, {"body", "never"}}},
    });
    std::atomic<int> stop{0};

    // Stopped while data arrives.
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    https::Reply r = https::download(server->url(QStringLiteral("/slow.bin")), target(),
                                     [&](qint64 received, qint64) {
                                         last = received;
                                         // Two of the 64 pieces have arrived. The flag is set from
                                         // inside the progress callback, so the download must look
                                         // at it again after calling back.
                                         if (received >= 8192)
                                             stop.store(1);
                                     },
                                     &stop);
    EXPECT_EQ(r.error, https::Error::Stopped);
    EXPECT_FALSE(r.reason.isEmpty());
    EXPECT_LT(last, 64 * 4096);
    // The whole body takes about 64 times 50 ms, or 3.2 s, so ending within 2.5 s shows that the
    // rest was not waited for.
    EXPECT_LT(clock.elapsed(), 2500);
    EXPECT_TRUE(entries(folder.path()).isEmpty());

    // Stopped while the server sends nothing.
    stop.store(0);
    clock.restart();
    // While no data arrives, no progress call can be counted on to set the flag, so another thread
    // does it after the download has had half a second to begin waiting.
    std::thread stopper([&] {
        std::this_thread::sleep_for(500ms);
        stop.store(1);
    });
    r = https::download(server->url(QStringLiteral("/stuck.bin")), target(), {}, &stop);
    // The thread must be joined before it goes out of scope, or std::terminate() is called. After
    // this the flag is certainly 1.
    stopper.join();
    EXPECT_EQ(r.error, https::Error::Stopped);
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_TRUE(entries(folder.path()).isEmpty());

    // Stopped before it began: nothing is fetched.
    server->clearRequests();
    // The flag is still 1 from the thread above; it is deliberately not reset here.
    r = https::download(server->url(QStringLiteral("/slow.bin")), target(), {}, &stop);
    EXPECT_EQ(r.error, https::Error::Stopped);
    EXPECT_TRUE(entries(folder.path()).isEmpty());
    EXPECT_TRUE(server->requests().empty());
}

TEST_F(HttpsTest, AFailedDownloadLeavesNoPartialFileAndKeepsAnEarlierOne)
{
    // The second reply announces 100000 bytes and sends 9, so the connection ends too early. The
    // third has 1000 bytes against a limit of 999, one byte too many.
    server->setReplies(QJsonObject{
        {"/error.bin", QJsonObject{{"status", 500}, {"body", "error page"}}},
        {"/short.bin", QJsonObject{{"body", "only part"}, {"length", 100000}}},
        {"/big.bin", QJsonObject{{"body", QString(1000, QLatin1Char('b'))}}},
        {"/to-http.bin", redirectTo(server->plainUrl(QStringLiteral("/big.bin")))},
    });
    struct Case
    {
        const char* path;
        https::Error error;
        qint64 maxBytes;
    };
    const Case cases[] = {
        {"/error.bin", https::Error::HttpStatus, 0},
        {"/short.bin", https::Error::Transport, 0},
        {"/big.bin", https::Error::TooLarge, 999},
        {"/to-http.bin", https::Error::Transport, 0},
    };
    // The order matters: the first round expects an empty folder, and the second leaves its file
    // there.
    for (bool earlier : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.path) + (earlier ? " over an earlier file" : ""));
            if (earlier) {
                ASSERT_TRUE(writeFile(target(), "earlier download"));
            }
            https::Options options = https::downloadOptions();
            // A limit of 0 does not mean zero bytes: the cases that use it must fail for their own
            // reason and not as TooLarge.
            options.maxBodyBytes = c.maxBytes;
            const https::Reply r =
                https::download(server->url(QString::fromLatin1(c.path)), target(), {}, nullptr, options);
            EXPECT_EQ(r.error, c.error);
            EXPECT_FALSE(r.reason.isEmpty());
            if (earlier) {
                EXPECT_EQ(entries(folder.path()), QStringList{QStringLiteral("package.bin")});
                EXPECT_EQ(readFile(target()), QByteArray("earlier download"));
            } else {
                EXPECT_TRUE(entries(folder.path()).isEmpty());
            }
        }
    }
}

TEST_F(HttpsTest, ADownloadIntoAFolderThatDoesNotExistFailsBeforeConnecting)
{
    const https::Reply r = https::download(server->url(QStringLiteral("/big.bin")),
                                           folder.path() + QStringLiteral("/missing/package.bin"), {},
                                           nullptr);
    // A File error and no recorded request: the place to write to is checked before the server is
    // asked.
    EXPECT_EQ(r.error, https::Error::File);
    EXPECT_FALSE(r.reason.isEmpty());
    EXPECT_TRUE(server->requests().empty());
}

} // namespace
