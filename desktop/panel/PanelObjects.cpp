/*
 * Gathers the bridges that are present into the property map the window gives its view before
 * loading it.
 */
#include "desktop/panel/PanelObjects.h"

#include "desktop/panel/ModelBridge.h"

namespace tovo::desktop {

QVariantMap PanelObjects::viewProperties() const {
    QVariantMap properties;
    // The appearance object is left out, as the window hands it to Theme instead.
    const std::pair<const char*, QObject*> named[] = {
        {"bridge", bridge}, {"history", history}, {"schedule", schedule}, {"agents", agents}};
    for (const auto& [name, object] : named) {
        if (object != nullptr)
            properties.insert(QString::fromLatin1(name), QVariant::fromValue(object));
    }
    return properties;
}

}  // namespace tovo::desktop
