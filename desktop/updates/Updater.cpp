/*
 * Fetches the release feed and remembers the page of a newer release. check returns at once; the
 * reply's handler updates page_ and then emits checked, after which updateWaiting and releasePage
 * give the finding.
 */
#include "desktop/updates/Updater.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QStringList>

namespace tovo::desktop {

namespace {

constexpr qint64 largestFeed = 64 * 1024;
constexpr int feedTimeoutMilliseconds = 30'000;

std::optional<QList<int>> versionNumbers(const QString& text) {
    QList<int> numbers;
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    for (const QString& part : parts) {
        bool ok = false;
        // An empty or non-numeric part spoils the whole version: neither "1..2" nor "1.2-beta" is
        // accepted.
        const int number = part.toInt(&ok);
        if (!ok || number < 0) return std::nullopt;
        numbers.append(number);
    }
    return numbers;
}

}  // namespace

bool isNewerVersion(const QString& candidate, const QString& current) {
    const auto a = versionNumbers(candidate);
    const auto b = versionNumbers(current);
    if (!a || !b) return false;
    for (qsizetype i = 0; i < std::max(a->size(), b->size()); ++i) {
        const int left = i < a->size() ? a->at(i) : 0;
        const int right = i < b->size() ? b->at(i) : 0;
        // The first difference decides: 0.10.2 is newer than 0.9 because 10 > 9, while 1.2 and
        // 1.2.0 come out equal.
        if (left != right) return left > right;
    }
    return false;
}

Updater::Updater(QUrl feed, QString currentVersion, QObject* parent)
    : QObject(parent), feed_(std::move(feed)), currentVersion_(std::move(currentVersion)) {}

void Updater::check() {
    QNetworkRequest request(feed_);
    request.setTransferTimeout(feedTimeoutMilliseconds);
    QNetworkReply* reply = network_.get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        reply->deleteLater();
        if (reply->error() == QNetworkReply::NoError) {
            // At most 64 KiB are read. A feed cut short there normally fails to parse, which
            // leaves the version empty.
            const QJsonObject feed = QJsonDocument::fromJson(reply->read(largestFeed)).object();
            const QString version = feed.value(QLatin1String("version")).toString();
            const QUrl page(feed.value(QLatin1String("page")).toString());
            // The page is later opened by the desktop, so other schemes, such as file, are
            // refused.
            const bool webPage = page.isValid() && (page.scheme() == QLatin1String("https") ||
                                                    page.scheme() == QLatin1String("http"));
            if (webPage && isNewerVersion(version, currentVersion_)) {
                page_ = page;
            } else if (!version.isEmpty()) {
                // Reached with a version that is not newer or has no web page; an empty version
                // keeps the earlier finding.
                page_.reset();
            }
        }
        emit checked();
    });
}

}  // namespace tovo::desktop
