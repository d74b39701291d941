#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "core/design/Color.h"

class QQmlEngine;

namespace tovo::desktop {

class AppearanceSettings;

// The colour tokens of core/design/ColorTokens.h, resolved for the desktop's appearance, and
// whether it asks for reduced motion: what every view draws with, under the names the tokens
// have in C++.
class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dark READ dark NOTIFY appearanceChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY reduceMotionChanged)
    Q_PROPERTY(QColor panel READ panel NOTIFY appearanceChanged)
    Q_PROPERTY(QColor panelAlt READ panelAlt NOTIFY appearanceChanged)
    Q_PROPERTY(QColor accent READ accent NOTIFY appearanceChanged)
    Q_PROPERTY(QColor accentFill READ accentFill NOTIFY appearanceChanged)
    Q_PROPERTY(QColor onAccent READ onAccent NOTIFY appearanceChanged)
    Q_PROPERTY(QColor matcha READ matcha CONSTANT)
    Q_PROPERTY(QColor froth READ froth CONSTANT)
    Q_PROPERTY(QColor alarm READ alarm NOTIFY appearanceChanged)
    Q_PROPERTY(QColor line READ line NOTIFY appearanceChanged)
    Q_PROPERTY(QColor hair READ hair NOTIFY appearanceChanged)
    // The ink at each level, strongest first.
    Q_PROPERTY(QColor ink READ ink NOTIFY appearanceChanged)
    Q_PROPERTY(QColor inkBody READ inkBody NOTIFY appearanceChanged)
    Q_PROPERTY(QColor inkLabel READ inkLabel NOTIFY appearanceChanged)
    Q_PROPERTY(QColor inkFaint READ inkFaint NOTIFY appearanceChanged)
    // The history views' five shades, from an empty day to the fullest.
    Q_PROPERTY(QVariantList heatRamp READ heatRamp NOTIFY appearanceChanged)
public:
    explicit Theme(QObject* parent = nullptr);

    // The engine's own instance, made on first use.
    static Theme& of(QQmlEngine& engine);
    // Follows the desktop's appearance settings from now on. They live in the desktop module,
    // whose code this module does not link, so their properties are read by name as QML
    // reads them.
    void follow(AppearanceSettings* settings);

    bool dark() const;
    bool reduceMotion() const;
    QColor panel() const;
    QColor panelAlt() const;
    QColor accent() const;
    QColor accentFill() const;
    QColor onAccent() const;
    QColor matcha() const;
    QColor froth() const;
    QColor alarm() const;
    QColor line() const;
    QColor hair() const;
    QColor ink() const;
    QColor inkBody() const;
    QColor inkLabel() const;
    QColor inkFaint() const;
    QVariantList heatRamp() const;

signals:
    void appearanceChanged();
    void reduceMotionChanged();

private:
    Appearance appearance() const;

    QPointer<QObject> settings_;
};

}  // namespace tovo::desktop
