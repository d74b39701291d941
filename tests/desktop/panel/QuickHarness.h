#pragma once

#include <QAnimationDriver>
#include <QFont>
#include <QImage>
#include <QPointF>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QVariantAnimation>
#include <memory>

#include "desktop/panel/PanelObjects.h"

namespace tovo::desktop::testing {

// Drives Qt Quick's animations on a clock the test advances, so that motion is checked at
// exact moments instead of by waiting.
class VirtualAnimationClock : public QAnimationDriver {
public:
    VirtualAnimationClock();
    ~VirtualAnimationClock() override;
    qint64 elapsed() const override { return now_; }
    // Qt's animation timer outlives each clock; a clock starting at zero after another had
    // run would look like time going back, and animations would stand still.
    static qint64& processTime();
    // Moves the clock on in frames of 1/60 s, running the animations at each.
    void advanceBy(int milliseconds);

private:
    qint64 now_ = processTime();
    // Keeps Qt's animation timer ticking between the views' own animations: left idle, it
    // stops counting, and the next animation to start takes the whole gap as its first step.
    QVariantAnimation ticking_;
};

// The desktop's font for as long as it lives; views loaded meanwhile take it.
class ApplicationFont {
public:
    explicit ApplicationFont(const QString& family);
    ~ApplicationFont();
    ApplicationFont(const ApplicationFont&) = delete;
    ApplicationFont& operator=(const ApplicationFont&) = delete;
    // Whether the family is installed and its digits differ in width, as in most desktop
    // fonts: only then does a check for numbers that keep their width tell anything.
    bool hasProportionalDigits() const;

private:
    QFont saved_;
    QFont font_;
};

// One of the panel's views loaded offscreen in its own window, with the objects it reads,
// for tests that drive the real QML with the pointer and the keyboard.
class QuickHarness {
public:
    explicit QuickHarness(PanelObjects objects);
    ~QuickHarness();

    // Loads a QML document; QtQuick and TovoUI are imported for it. Null (with the errors
    // reported to the test) when it does not load.
    QQuickItem* load(const QString& qml);
    QQuickItem* root() const { return root_; }
    // The item with this objectName under the root; null when there is none.
    QQuickItem* find(const QString& objectName) const;
    // The same through the visual tree from under, which also holds the items a Repeater
    // makes (they are not its QObject children).
    static QQuickItem* findShown(QQuickItem* under, const QString& objectName);
    QQuickWindow& window() { return *window_; }
    QQmlEngine& engine() { return engine_; }

    // Runs the animations for so long in virtual time, and the events that are due.
    void advance(int milliseconds);
    // Lets queued work (Qt.callLater, deferred deletes, bindings, layouts) run without moving
    // time.
    void settle();

    // The pointer and the keyboard, at an item's centre or at a point of its own.
    void hover(QQuickItem* item);
    void hover(QQuickItem* item, QPointF local);
    void leave();
    void click(QQuickItem* item);
    void click(QQuickItem* item, QPointF local);
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    void type(const QString& text);

    QImage grab();

private:
    QPointF toWindow(QQuickItem* item, QPointF local) const;

    VirtualAnimationClock clock_;
    QQmlEngine engine_;
    QVariantMap properties_;
    std::unique_ptr<QQuickWindow> window_;
    QQuickItem* root_ = nullptr;
};

}  // namespace tovo::desktop::testing
