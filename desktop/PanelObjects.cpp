/*
 * Publishes the panel's objects to QML as context properties; the context takes no ownership, so
 * they must outlive its use of them, and a missing section arrives as null.
 */
#include "desktop/PanelObjects.h"

#include <QQmlContext>

#include "desktop/Appearance.h"
#include "desktop/ModelBridge.h"

namespace tovo::desktop {

void PanelObjects::exposeTo(QQmlContext& context) const {
    context.setContextProperty(QStringLiteral("bridge"), bridge);
    context.setContextProperty(QStringLiteral("appearance"), appearance);
    context.setContextProperty(QStringLiteral("history"), history);
    context.setContextProperty(QStringLiteral("schedule"), schedule);
    context.setContextProperty(QStringLiteral("agents"), agents);
}

}  // namespace tovo::desktop
