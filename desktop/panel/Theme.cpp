/*
 * Gives QML the colour tokens as QColor values for the current appearance. Nothing is cached: each
 * getter that depends on the appearance asks the followed settings whether they are dark and
 * resolves its token anew, so forwarding the settings' change signals is enough to refresh the
 * views. Until follow is called, or once the settings are destroyed, the theme is light with full
 * motion.
 */
#include "desktop/panel/Theme.h"

#include <QQmlEngine>

#include "core/design/ColorTokens.h"
#include "desktop/panel/AppearanceSettings.h"

namespace tovo::desktop {

namespace {

// Alpha is set separately because it is a fraction from 0 to 1, while this constructor would take
// it as a whole number up to 255.
QColor qColor(const Color& color) {
    QColor converted(color.red, color.green, color.blue);
    converted.setAlphaF(static_cast<float>(color.alpha));
    return converted;
}

}  // namespace

Theme::Theme(QObject* parent) : QObject(parent) {}

Theme& Theme::of(QQmlEngine& engine) {
    // Module, version and name must match the type's QML registration, since the result is
    // dereferenced as it is.
    return *engine.singletonInstance<Theme*>(qmlTypeId("TovoUI", 1, 0, "Theme"));
}

void Theme::follow(AppearanceSettings* settings) {
    // Without this, settings followed earlier would go on triggering the signals. The QPointer is
    // null if they have been destroyed meanwhile.
    if (!settings_.isNull()) disconnect(settings_, nullptr, this, nullptr);
    settings_ = settings;
    if (!settings_.isNull()) {
        // Connected by name, through the meta-object, so a signal renamed in the settings shows up
        // only as a warning at run time.
        connect(settings_, SIGNAL(darkChanged()), this, SIGNAL(appearanceChanged()));
        connect(settings_, SIGNAL(reduceMotionChanged()), this, SIGNAL(reduceMotionChanged()));
    }
    // Emitted even without settings, as the values may differ from those read before.
    emit appearanceChanged();
    emit reduceMotionChanged();
}

bool Theme::dark() const {
    return !settings_.isNull() && settings_->property("dark").toBool();
}

bool Theme::reduceMotion() const {
    return !settings_.isNull() && settings_->property("reduceMotion").toBool();
}

Appearance Theme::appearance() const {
    return dark() ? Appearance::dark : Appearance::light;
}

QColor Theme::panel() const {
    return qColor(ColorTokens::panel.resolved(appearance()));
}

QColor Theme::panelAlt() const {
    return qColor(ColorTokens::panelAlt.resolved(appearance()));
}

QColor Theme::accent() const {
    return qColor(ColorTokens::accent.resolved(appearance()));
}

QColor Theme::accentFill() const {
    return qColor(ColorTokens::accentFill.resolved(appearance()));
}

QColor Theme::onAccent() const {
    return qColor(ColorTokens::onAccent.resolved(appearance()));
}

QColor Theme::alarm() const {
    return qColor(ColorTokens::alarm.resolved(appearance()));
}

QColor Theme::line() const {
    return qColor(ColorTokens::line.resolved(appearance()));
}

QColor Theme::hair() const {
    return qColor(ColorTokens::hair.resolved(appearance()));
}

QColor Theme::ink() const {
    return qColor(ColorTokens::ink.resolved(appearance()));
}

// The same in both appearances, and still members, as Qt's properties read them.
// NOLINTNEXTLINE(readability-convert-member-functions-to-static)
QColor Theme::matcha() const {
    return qColor(ColorTokens::matcha);
}

// NOLINTNEXTLINE(readability-convert-member-functions-to-static)
QColor Theme::froth() const {
    return qColor(ColorTokens::froth);
}

QColor Theme::inkBody() const {
    return qColor(ColorTokens::ink(InkLevel::body).resolved(appearance()));
}

QColor Theme::inkLabel() const {
    return qColor(ColorTokens::ink(InkLevel::label).resolved(appearance()));
}

QColor Theme::inkFaint() const {
    return qColor(ColorTokens::ink(InkLevel::faint).resolved(appearance()));
}

QVariantList Theme::heatRamp() const {
    QVariantList ramp;
    for (const DynamicColor& shade : ColorTokens::heatRamp)
        ramp.append(qColor(shade.resolved(appearance())));
    return ramp;
}

}  // namespace tovo::desktop
