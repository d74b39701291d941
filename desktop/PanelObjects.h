#pragma once

#include <QObject>

class QQmlContext;

namespace tovo::desktop {

class Appearance;
class ModelBridge;

// The objects the panel's views read, each under the name the QML uses. The sections' bridges
// are optional so that a view can be loaded on its own in tests and screenshots; a section
// whose bridge is missing shows nothing.
struct PanelObjects {
    ModelBridge* bridge = nullptr;
    Appearance* appearance = nullptr;
    QObject* history = nullptr;
    QObject* schedule = nullptr;
    QObject* agents = nullptr;

    void exposeTo(QQmlContext& context) const;
};

}  // namespace tovo::desktop
