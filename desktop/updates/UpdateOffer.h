#pragma once

#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

namespace tovo {
class MainLoop;
}

namespace tovo::desktop {

// The update item's work. The application sees only this, so that a build without a release
// feed never calls the updater and its module does not link the network library.
class UpdateOffer {
public:
    virtual ~UpdateOffer() = default;
    // The menu item: opens the waiting release's page, else checks now.
    virtual void act() = 0;
};

// Checks the feed now and then once a day on the wall clock; after each check, waiting hears
// whether a newer release than currentVersion waits.
std::unique_ptr<UpdateOffer> offerUpdates(QUrl feed, QString currentVersion, MainLoop& loop,
                                          std::function<void(bool)> waiting);

}  // namespace tovo::desktop
