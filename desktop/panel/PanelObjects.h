#pragma once

#include <QObject>
#include <QVariantMap>

namespace tovo::desktop {

class AppearanceSettings;
class ModelBridge;

// The objects the panel's views read. The sections' bridges are optional so that a view can
// be loaded on its own in tests and screenshots; a section whose bridge is missing shows
// nothing.
struct PanelObjects {
    ModelBridge* bridge = nullptr;
    AppearanceSettings* appearance = nullptr;
    QObject* history = nullptr;
    QObject* schedule = nullptr;
    QObject* agents = nullptr;

    // The bridges under the names of the panel view's properties, the missing ones left out.
    QVariantMap viewProperties() const;
};

}  // namespace tovo::desktop
