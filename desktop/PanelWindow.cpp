/*
 * Shows the panel as a Qt Quick window beside the tray icon. The first show() builds the view
 * through create(), which loads the QML and connects the window's signals; later calls only place,
 * raise and activate the same view. Losing focus leads to hide(), and changes of visibility are
 * passed on through the shown and hidden events.
 */
#include "desktop/PanelWindow.h"

#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickView>
#include <QScreen>
#include <QTimer>
#include <cstdio>

namespace tovo::desktop {

QPoint panelPosition(QSize panel, QRect icon, std::optional<QPoint> activation, QRect available) {
    constexpr int gap = 4;
    QPoint at;
    if (icon.isValid() && !icon.isEmpty()) {
        // Below a tray at the top of the screen, above one at the bottom.
        const bool below = icon.center().y() < available.center().y();
        // An icon at (1000, 0) of 24 by 24 pixels, above an area that starts at y 24, puts a panel
        // 300 wide at x 1011 - 150 = 861 and y 23 + 1 + 4 = 28.
        at = QPoint(icon.center().x() - panel.width() / 2,
                    below ? icon.bottom() + 1 + gap : icon.top() - gap - panel.height());
    } else if (activation) {
        const bool below = activation->y() < available.center().y();
        at = QPoint(activation->x() - panel.width() / 2,
                    below ? activation->y() + gap : activation->y() - gap - panel.height());
    } else {
        at = QPoint(available.right() + 1 - gap - panel.width(), available.top() + gap);
    }
    // The max keeps std::clamp's bounds in order when the panel is larger than the area; its top
    // left corner then stays in view.
    const int right = std::max(available.left(), available.right() + 1 - panel.width());
    const int bottom = std::max(available.top(), available.bottom() + 1 - panel.height());
    return QPoint(std::clamp(at.x(), available.left(), right),
                  std::clamp(at.y(), available.top(), bottom));
}

PanelWindow::PanelWindow(PanelObjects objects, PanelEvents events, QObject* parent)
    : QObject(parent), objects_(objects), events_(std::move(events)) {}

PanelWindow::~PanelWindow() = default;

bool PanelWindow::isShown() const {
    return view_ && view_->isVisible();
}

void PanelWindow::create() {
    view_ = std::make_unique<QQuickView>();
    view_->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    view_->setTitle(QStringLiteral("Tovo panel"));
    view_->setColor(Qt::transparent);
    view_->setResizeMode(QQuickView::SizeViewToRootObject);
    // The objects must be in the context before the source is set, because the QML's bindings look
    // them up while it loads.
    objects_.exposeTo(*view_->engine()->rootContext());
    view_->setSource(QUrl(QStringLiteral("qrc:/TovoUI/PanelView.qml")));
    for (const auto& error : view_->errors())
        std::fprintf(stderr, "tovo: panel: %s\n", qPrintable(error.toString()));
    // Transient, like a menu: clicking elsewhere closes it.
    connect(view_.get(), &QWindow::activeChanged, this, [this] {
        if (view_->isVisible() && !view_->isActive()) {
            // Give the window manager a moment: some activate the panel only after mapping it.
            QTimer::singleShot(0, this, [this] {
                // Both conditions are tested again, since the panel may have gained focus or been
                // hidden in the meantime.
                if (view_->isVisible() && !view_->isActive()) hide();
            });
        }
    });
    // Listening to the window itself, rather than reporting from show() and hide(), also covers a
    // closing that comes from elsewhere.
    connect(view_.get(), &QWindow::visibleChanged, this, [this](bool visible) {
        const auto& event = visible ? events_.shown : events_.hidden;
        if (event) event();
    });
    if (events_.frameSwapped) {
        connect(view_.get(), &QQuickWindow::frameSwapped, this, [this] { events_.frameSwapped(); });
    }
}

void PanelWindow::show(QRect icon, std::optional<QPoint> activation) {
    if (!view_) create();
    // screenAt gives null for a point on no screen, so the primary screen stands in, and a fixed
    // area if there is none at all.
    QScreen* screen = QGuiApplication::screenAt(activation.value_or(icon.center()));
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    // The view takes its size from the QML root object, so it has to be created before the
    // position can be worked out.
    view_->setPosition(panelPosition(view_->size(), icon, activation, available));
    view_->show();
    view_->raise();
    view_->requestActivate();
}

void PanelWindow::hide() {
    if (isShown()) view_->hide();
}

}  // namespace tovo::desktop
