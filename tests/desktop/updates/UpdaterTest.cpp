// The updater and its daily checks against a release feed served on 127.0.0.1 by the test
// itself.
#include "desktop/updates/Updater.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/updates/UpdateOffer.h"
#include "support/VirtualLoop.h"

namespace tovo::desktop {
namespace {

// Answers every request with one fixed HTTP response.
class FeedServer {
public:
    // Port 0 lets the system pick a free port, so tests running side by side do not collide; url()
    // reads the chosen one back. The body and status are captured by value, as connections arrive
    // after the constructor has returned.
    explicit FeedServer(QByteArray body, QByteArray status = "200 OK") {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this, body, status] {
            QTcpSocket* socket = server_.nextPendingConnection();
            // The socket is also the context of the connection, so the handler goes away together
            // with it.
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, body, status] {
                // Data without the blank line that closes a request's headers gets no answer and
                // is not counted.
                if (!socket->readAll().contains("\r\n\r\n")) return;
                ++requests_;
                socket->write("HTTP/1.1 " + status +
                              "\r\nContent-Type: application/json\r\n"
                              "Content-Length: " +
                              QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" +
                              body);
                // Closes only after the bytes written above have been sent, and matches the
                // "Connection: close" announced to the client.
                socket->disconnectFromHost();
            });
        });
    }
    QUrl url() const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/feed.json").arg(server_.serverPort()));
    }
    int requests() const { return requests_; }

private:
    QTcpServer server_;
    int requests_ = 0;
};

// Runs Qt's events until done gives true, at most limit milliseconds.
bool runUntil(const std::function<bool()>& done, qint64 limit = 10'000) {
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer tick;  // so that waiting for events never outlasts the limit by much
    tick.start(20);
    // Waiting blocks until some event arrives, so the time limit is only looked at between events;
    // the tick brings one at least about every 20 ms.
    while (!done() && elapsed.elapsed() < limit)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Asked once more at the end, so a timeout gives false. A test can therefore also use a short
    // limit to show that something does not happen.
    return done();
}

// Runs one check, waiting at most ten seconds.
bool checkOnce(Updater& updater) {
    QEventLoop wait;
    // Both the answer and the timeout quit the loop; this flag tells them apart.
    bool finished = false;
    QObject::connect(&updater, &Updater::checked, &wait, [&] {
        finished = true;
        wait.quit();
    });
    // The signal and the time limit are set up before the check starts. Both are tied to the local
    // loop, so neither can fire into this function after it has returned.
    QTimer::singleShot(10'000, &wait, &QEventLoop::quit);
    updater.check();
    wait.exec();
    return finished;
}

TEST(Updater, ANewerReleaseInTheFeedWaitsWithItsPage) {
    int argc = 1;
    char name[] = "updater-test";
    char* argv[] = {name, nullptr};
    // Qt's event loop and network classes need an application object, and argc and argv have to
    // outlive it. Each test builds its own, because only one may exist at a time.
    QCoreApplication application(argc, argv);
    // The installed version is 0.1.0 throughout. "0.10" counts as newer because 10 is greater than
    // 1, although it looks like the same number with a zero added. The 404 case carries a body
    // that would be accepted otherwise, so the status alone must rule it out.
    struct Case {
        const char* body;
        const char* status;
        bool waiting;
    };
    const Case cases[] = {
        {R"({"version":"0.2.0","page":"https://example.org/tovo/0.2.0"})", "200 OK", true},
        {R"({"version":"0.1.0","page":"https://example.org/tovo/0.1.0"})", "200 OK", false},
        {R"({"version":"0.0.9","page":"https://example.org/tovo/0.0.9"})", "200 OK", false},
        {R"({"version":"0.10","page":"https://example.org/tovo/0.10"})", "200 OK", true},
        // Only a web page may be opened for the user.
        {R"({"version":"9.0.0","page":"file:///etc/passwd"})", "200 OK", false},
        {R"(not json)", "200 OK", false},
        {R"({"version":"9.0.0","page":"https://example.org/"})", "404 Not Found", false},
    };
    for (const Case& each : cases) {
        FeedServer feed(each.body, each.status);
        Updater updater(feed.url(), QStringLiteral("0.1.0"));
        // A check has to report its end after a failed answer too, not just after a good one.
        ASSERT_TRUE(checkOnce(updater)) << each.body;
        EXPECT_EQ(updater.updateWaiting(), each.waiting) << each.body;
        if (each.waiting) {
            EXPECT_TRUE(updater.releasePage().toString().startsWith("https://example.org/tovo/"));
        }
    }
}

TEST(Updater, TheOfferChecksAtOnceAndThenEveryDayOnTheWallClock) {
    int argc = 1;
    char name[] = "updater-test";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    FeedServer feed(R"({"version":"0.2.0","page":"https://example.org/tovo/0.2.0"})");
    // Two clocks run here: the schedule follows this virtual loop, while the requests are real and
    // need Qt's events. Moving the loop on makes a check due, and runUntil then lets its request
    // finish.
    test::VirtualLoop loop(dateFromSecondsSince1970(1'780'000'000), "UTC");
    std::vector<bool> heard;
    const auto offer = offerUpdates(feed.url(), QStringLiteral("0.1.0"), loop,
                                    [&](bool waiting) { heard.push_back(waiting); });
    ASSERT_TRUE(runUntil([&] { return heard.size() == 1; }));
    EXPECT_TRUE(heard[0]);
    EXPECT_EQ(feed.requests(), 1);

    // A day spent asleep still counts as a day.
    loop.passAsleep(Seconds{23 * 60 * 60});
    loop.runDue();
    loop.drain();
    // 23 hours are less than a day, so no second request may come; 300 ms of real time is given
    // for one to show up.
    EXPECT_FALSE(runUntil([&] { return feed.requests() > 1; }, 300));
    // Together with the 23 hours before, 25 hours have now passed, which puts the daily check past
    // due.
    loop.passAsleep(Seconds{2 * 60 * 60});
    loop.runDue();
    ASSERT_TRUE(runUntil([&] { return heard.size() == 2; }));
    EXPECT_EQ(feed.requests(), 2);
    // And the next day's check is armed.
    ASSERT_EQ(loop.pending().size(), 1u);
    EXPECT_GT(loop.pending()[0].due, loop.now() + Seconds{23 * 60 * 60});
}

TEST(Updater, VersionsCompareNumberByNumber) {
    // Compared as text, "0.10.0" would sort before "0.9.9"; compared as numbers, 10 is greater
    // than 9.
    EXPECT_TRUE(isNewerVersion("0.10.0", "0.9.9"));
    EXPECT_TRUE(isNewerVersion("1", "0.9"));
    // Missing numbers count as zero, so these two are equal. Text that is not made of plain
    // numbers, or is empty, is not taken as newer even than 0.1.
    EXPECT_FALSE(isNewerVersion("1.0", "1.0.0"));
    EXPECT_FALSE(isNewerVersion("1.0.0-beta", "0.1"));
    EXPECT_FALSE(isNewerVersion("", "0.1"));
}

}  // namespace
}  // namespace tovo::desktop
