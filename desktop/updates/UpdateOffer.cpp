/*
 * Joins the updater to the main loop and the menu item. Construction starts a first check and sets
 * the daily one, which sets itself again each time it fires. Each finished check reports to the
 * waiting callback, and act relies on the latest finding. The loop is held by reference and must
 * outlive the offer.
 */
#include "desktop/updates/UpdateOffer.h"

#include <QDesktopServices>

#include "core/platform/MainLoop.h"
#include "desktop/updates/Updater.h"

namespace tovo::desktop {

namespace {

constexpr Seconds checkInterval{24 * 60 * 60};
constexpr Seconds checkTolerance{60 * 60};

class FeedUpdateOffer final : public QObject, public UpdateOffer {
public:
    FeedUpdateOffer(QUrl feed, QString currentVersion, MainLoop& loop,
                    std::function<void(bool)> waiting)
        : updater_(std::move(feed), std::move(currentVersion)), loop_(loop),
          waiting_(std::move(waiting)) {
        // Connected before the first check, so that its result is reported too.
        connect(&updater_, &Updater::checked, this, [this] { waiting_(updater_.updateWaiting()); });
        updater_.check();
        scheduleDailyCheck();
    }

    void act() override {
        if (updater_.updateWaiting()) {
            QDesktopServices::openUrl(updater_.releasePage());
        } else {
            updater_.check();
        }
    }

private:
    void scheduleDailyCheck() {
        // On the wall clock, so that a day spent asleep still counts as a day.
        dailyCheck_ = loop_.at(loop_.now() + checkInterval, checkTolerance, [this] {
            // Queued so that the work runs after the loop's callback has returned:
            // scheduleDailyCheck replaces dailyCheck_, the registration that callback belongs to.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    updater_.check();
                    scheduleDailyCheck();
                },
                Qt::QueuedConnection);
        });
    }

    Updater updater_;
    MainLoop& loop_;
    std::function<void(bool)> waiting_;
    Registration dailyCheck_;
};

}  // namespace

std::unique_ptr<UpdateOffer> offerUpdates(QUrl feed, QString currentVersion, MainLoop& loop,
                                          std::function<void(bool)> waiting) {
    return std::make_unique<FeedUpdateOffer>(std::move(feed), std::move(currentVersion), loop,
                                             std::move(waiting));
}

}  // namespace tovo::desktop
