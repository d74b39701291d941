/*
 * Builds a QML document from a string, shows it in a window of its own and sends it pointer and
 * key events, with animation time moved by hand. A load has to come first, since the input goes to
 * that window at positions mapped from the loaded items. The input calls end in settle(), so a
 * test can read the result at once, while animation time moves only through advance(). The
 * animation driver and the application's font belong to the whole process, so the classes that
 * change them undo it in their destructors.
 */
#include "QuickHarness.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QTest>
#include <QtQuickTest/quicktest.h>
#include <algorithm>

#include <gtest/gtest.h>

#include "desktop/panel/Theme.h"

namespace tovo::desktop::testing {

VirtualAnimationClock::VirtualAnimationClock() {
    // Installed before the animation starts, so that it runs on this clock from its first tick.
    // The loop count of -1 makes it endless.
    install();
    ticking_.setStartValue(0.0);
    ticking_.setEndValue(1.0);
    ticking_.setDuration(1000);
    ticking_.setLoopCount(-1);
    ticking_.start();
}

// A function's static outlives every clock: the destructor stores its time here and the next
// clock's now_ starts from it. After a clock that ended at 800 ms, the next begins at 800.
qint64& VirtualAnimationClock::processTime() {
    static qint64 time = 0;
    return time;
}

VirtualAnimationClock::~VirtualAnimationClock() {
    processTime() = now_;
    uninstall();
}

// The last frame is cut to what is left, so the sum is exact: 150 ms is nine frames of 16 and one
// of 6. The time moves before the animations run, because they read it through elapsed(), and
// events are handled within each frame.
void VirtualAnimationClock::advanceBy(int milliseconds) {
    constexpr int frame = 16;
    for (int passed = 0; passed < milliseconds; passed += frame) {
        now_ += std::min(frame, milliseconds - passed);
        QAnimationDriver::advance();
        QCoreApplication::processEvents();
    }
}

ApplicationFont::ApplicationFont(const QString& family)
    : saved_(QGuiApplication::font()), font_(family) {
    QGuiApplication::setFont(font_);
}

ApplicationFont::~ApplicationFont() {
    QGuiApplication::setFont(saved_);
}

bool ApplicationFont::hasProportionalDigits() const {
    // Qt substitutes another font for a family it lacks, and the widths below would then be the
    // substitute's.
    if (!QFontDatabase::hasFamily(font_.family())) return false;
    const QFontMetricsF metrics(font_);
    return metrics.horizontalAdvance(QLatin1Char('1')) !=
           metrics.horizontalAdvance(QLatin1Char('0'));
}

QuickHarness::QuickHarness(PanelObjects objects)
    : properties_(objects.viewProperties()), window_(std::make_unique<QQuickWindow>()) {
    // The module's files are compiled in under qrc:/TovoUI.
    engine_.addImportPath(QStringLiteral("qrc:/"));
    Theme::of(engine_).follow(objects.appearance);
    window_->setColor(Qt::transparent);
}

QuickHarness::~QuickHarness() {
    // The window's content item is only the visual parent and does not own the root. It is deleted
    // here, while the window and the engine, destroyed after this body, still exist.
    delete root_;
}

QQuickItem* QuickHarness::load(const QString& qml) {
    QQmlComponent component(&engine_);
    component.setData(("import QtQuick\nimport TovoUI\n" + qml).toUtf8(),
                      QUrl(QStringLiteral("qrc:/tests/View.qml")));
    // The document's root takes those of the bridges it declares, as the panel view takes them.
    QObject* object = component.beginCreate(engine_.rootContext());
    if (object != nullptr) {
        QVariantMap declared;
        for (auto each = properties_.cbegin(); each != properties_.cend(); ++each) {
            // Initial properties that the root does not declare would be reported as errors, so
            // they are left out. They are set between beginCreate and completeCreate, so that
            // required properties are filled before creation completes.
            if (object->metaObject()->indexOfProperty(each.key().toLatin1().constData()) >= 0) {
                declared.insert(each.key(), each.value());
            }
        }
        component.setInitialProperties(object, declared);
        component.completeCreate();
    }
    // An object can exist and still have errors, for instance from its initial properties, so both
    // are checked and a half-made object is deleted.
    if (object == nullptr || !component.errors().isEmpty()) {
        delete object;
        ADD_FAILURE() << component.errorString().toStdString();
        return nullptr;
    }
    root_ = qobject_cast<QQuickItem*>(object);
    if (root_ == nullptr) {
        ADD_FAILURE() << "the document's root is not an item";
        delete object;
        return nullptr;
    }
    root_->setParentItem(window_->contentItem());
    // A root without a size still gets a window of 1 by 1. The size is taken once: the window does
    // not follow a root that grows later.
    window_->resize(std::max(1, qRound(root_->width())), std::max(1, qRound(root_->height())));
    window_->show();
    window_->requestActivate();
    if (!QTest::qWaitForWindowExposed(window_.get(), 5000)) ADD_FAILURE() << "never exposed";
    settle();
    return root_;
}

QQuickItem* QuickHarness::find(const QString& objectName) const {
    if (root_ == nullptr) return nullptr;
    // findChild looks only at descendants, so the root is compared separately.
    if (root_->objectName() == objectName) return root_;
    return root_->findChild<QQuickItem*>(objectName);
}

QQuickItem* QuickHarness::findShown(QQuickItem* under, const QString& objectName) {
    if (under == nullptr || under->objectName() == objectName) return under;
    for (QQuickItem* child : under->childItems()) {
        if (QQuickItem* found = findShown(child, objectName)) return found;
    }
    return nullptr;
}

void QuickHarness::advance(int milliseconds) {
    // Pending changes run first, so that the animations they start get the whole time. The second
    // settle delivers what the last frame queued.
    settle();
    clock_.advanceBy(milliseconds);
    settle();
}

void QuickHarness::settle() {
    // Work done in one round can queue more, hence several rounds. Deferred deletes are sent
    // explicitly because processEvents() alone does not carry them out.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    // Positioners and layouts place their items at the window's next polish, which the render
    // loop runs on its own timer: without it, a pointer aimed at an item can land where the item
    // was before its layout.
    if (QQuickTest::qIsPolishScheduled(window_.get())) {
        EXPECT_TRUE(QQuickTest::qWaitForPolish(window_.get())) << "the window was never polished";
    }
}

QPointF QuickHarness::toWindow(QQuickItem* item, QPointF local) const {
    return item->mapToScene(local);
}

void QuickHarness::hover(QQuickItem* item) {
    hover(item, QPointF(item->width() / 2, item->height() / 2));
}

void QuickHarness::hover(QQuickItem* item, QPointF local) {
    const QPoint at = toWindow(item, local).toPoint();
    // Qt drops a move to where the pointer already is, which an earlier test's window may
    // have left it: step beside the point first so that the move is always delivered.
    QTest::mouseMove(window_.get(), at + QPoint(1, 1));
    QTest::mouseMove(window_.get(), at);
    settle();
}

void QuickHarness::leave() {
    // A move to a point outside every item, then the window's leave event.
    QTest::mouseMove(window_.get(), QPoint(window_->width() + 50, window_->height() + 50));
    QEvent leaveEvent(QEvent::Leave);
    QCoreApplication::sendEvent(window_.get(), &leaveEvent);
    settle();
}

void QuickHarness::click(QQuickItem* item) {
    click(item, QPointF(item->width() / 2, item->height() / 2));
}

void QuickHarness::click(QQuickItem* item, QPointF local) {
    hover(item, local);
    // Mapped again after the hover, whose settle may have run a layout that moved the item.
    const QPoint at = toWindow(item, local).toPoint();
    QTest::mouseClick(window_.get(), Qt::LeftButton, Qt::NoModifier, at);
    settle();
}

void QuickHarness::press(int key, Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(window_.get(), static_cast<Qt::Key>(key), modifiers);
    settle();
}

void QuickHarness::type(const QString& text) {
    // Each character is narrowed to Latin-1, so the text has to stay within it. Queued work is
    // settled once, after the last key.
    for (const QChar c : text)
        QTest::keyClick(window_.get(), c.toLatin1());
    settle();
}

QImage QuickHarness::grab() {
    return window_->grabWindow();
}

}  // namespace tovo::desktop::testing
