#pragma once

#include <QDBusVariant>
#include <QVariant>

namespace tovo::desktop {

// A D-Bus value as read: services wrap it in one variant or more, depending on their version.
inline QVariant dbusValue(QVariant value) {
    while (value.userType() == qMetaTypeId<QDBusVariant>()) {
        value = value.value<QDBusVariant>().variant();
    }
    return value;
}

}  // namespace tovo::desktop
