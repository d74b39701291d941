#pragma once

#include <QObject>
#include <QVariant>

namespace tovo::desktop {

// The desktop's light or dark appearance and its animation setting, from xdg-desktop-portal's
// Settings (followed live), else from the palette's lightness and with animations on.
class AppearanceSettings : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)
public:
    explicit AppearanceSettings(QObject* parent = nullptr);
    // Asks the portal on the session bus; until it answers (or when none does) the palette
    // decides.
    void followDesktop();

    bool dark() const { return dark_; }
    bool reduceMotion() const { return reduceMotion_; }
    void setDark(bool dark);
    void setReduceMotion(bool reduce);

signals:
    void darkChanged();
    void reduceMotionChanged();

private slots:
    void settingChanged(const QString& group, const QString& key, const QVariant& value);

private:
    void read(const QString& group, const QString& key);

    bool dark_ = false;
    bool reduceMotion_ = false;
};

}  // namespace tovo::desktop
