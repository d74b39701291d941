#pragma once

#include <QNetworkAccessManager>
#include <QObject>
#include <QUrl>
#include <optional>

namespace tovo::desktop {

// Whether a dotted version such as "0.10.2" is newer than another, number by number; missing
// numbers count as 0. Anything that is not such a version is never newer.
bool isNewerVersion(const QString& candidate, const QString& current);

// Reads the release feed: a JSON object {"version": "X.Y.Z", "page": "https://..."}, where
// page is the release's page for people. A newer version than ours makes an update waiting.
class Updater : public QObject {
    Q_OBJECT
public:
    Updater(QUrl feed, QString currentVersion, QObject* parent = nullptr);

    void check();
    bool updateWaiting() const { return page_.has_value(); }
    QUrl releasePage() const { return page_.value_or(QUrl()); }

signals:
    // After every check, whatever it found; failures leave the previous finding as it was.
    void checked();

private:
    QUrl feed_;
    QString currentVersion_;
    QNetworkAccessManager network_;
    std::optional<QUrl> page_;
};

}  // namespace tovo::desktop
