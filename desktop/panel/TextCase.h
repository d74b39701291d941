#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tovo::desktop {

// Letter case as the small labels show it: by Unicode's full mapping, the same under every
// locale.
class TextCase : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit TextCase(QObject* parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE QString upper(const QString& text) const;
};

}  // namespace tovo::desktop
