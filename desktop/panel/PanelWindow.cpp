#include "desktop/panel/PanelWindow.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainterPath>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QTimer>
#include <cstdio>

#include "desktop/panel/PanelPlacement.h"
#include "desktop/panel/Theme.h"
#include "desktop/panel/X11Compositing.h"
#include "desktop/panel/X11WindowState.h"

namespace tovo::desktop {

namespace {

PanelPlacing placingHere() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"))
               ? PanelPlacing::fixedSize
               : PanelPlacing::asked;
}

// An X11 client under a Wayland compositor sees the pointer only over its own windows: after a
// click on the shell's menu, Qt reads where the pointer last left one of them.
bool pointerReadable() {
    return QGuiApplication::platformName() != QLatin1String("xcb") ||
           qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

}  // namespace

PanelWindow::PanelWindow(PanelObjects objects, PanelEvents events, QObject* parent)
    : QObject(parent), objects_(objects), events_(std::move(events)), placing_(placingHere()) {
    staleFocusCheck_.setSingleShot(true);
    staleFocusCheck_.setInterval(staleFocusMilliseconds);
    connect(&staleFocusCheck_, &QTimer::timeout, this, [this] {
        if (isShown() && view_->isActive()) activeSinceShown_ = true;
    });
    moveRetry_.setSingleShot(true);
    moveRetry_.setInterval(moveRetryMilliseconds);
    connect(&moveRetry_, &QTimer::timeout, this, [this] {
        if (isShown()) moveWithCompositor();
    });
}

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
    Theme::of(*view_->engine()).follow(objects_.appearance);
    view_->setInitialProperties(objects_.viewProperties());
    view_->setSource(QUrl(QStringLiteral("qrc:/TovoUI/PanelView.qml")));
    for (const auto& error : view_->errors())
        std::fprintf(stderr, "tovo: panel: %s\n", qPrintable(error.toString()));
    view_->installEventFilter(this);
    overview_ = GnomeShellOverview::fromEnvironment();
    // Transient, like a menu: clicking elsewhere closes it.
    connect(view_.get(), &QWindow::activeChanged, this, [this] {
        if (view_->isActive()) activeSinceShown_ = true;
        if (view_->isVisible() && !view_->isActive() && activeSinceShown_) {
            // Give the window manager a moment: some activate the panel only after mapping it.
            QTimer::singleShot(0, this, [this] {
                if (view_->isVisible() && !view_->isActive()) hide();
            });
        }
    });
    connect(view_.get(), &QWindow::visibleChanged, this, [this](bool visible) {
        const auto& event = visible ? events_.shown : events_.hidden;
        if (event) event();
    });
    // Folding and unfolding keep the edge toward the tray where it is.
    connect(view_.get(), &QWindow::heightChanged, this, [this] {
        if (view_->isVisible()) place();
    });
    if (events_.frameSwapped) {
        connect(view_.get(), &QQuickWindow::frameSwapped, this, [this] { events_.frameSwapped(); });
    }
}

void PanelWindow::place() {
    const QSize size = view_->size();
    if (placing_ == PanelPlacing::fixedSize) {
        view_->setMinimumSize(size);
        view_->setMaximumSize(size);
    }
    position_ = panelPosition(anchor_, available_, size);
    view_->setPosition(position_);
    shape();
    if (view_->isVisible()) moveWithCompositor();
}

bool PanelWindow::askCompositor() {
    if (placing_ != PanelPlacing::fixedSize) return false;
    if (!sway_) sway_ = SwayIpc::fromEnvironment();
    const auto output = sway_ ? sway_->focusedOutput() : std::nullopt;
    if (!output) return false;
    available_ = output->usable;
    // Without a bar's strip, the point the tray gave, if any, is all there is.
    if (const PanelAnchor strip = reservedStripAnchor(output->whole, output->usable); strip.point) {
        anchor_ = strip;
    }
    return true;
}

void PanelWindow::moveWithCompositor() {
    if (!sway_) return;
    const SwayIpc::Move move = sway_->moveWindow(view_->title(), position_);
    if (move != SwayIpc::Move::refused || ++moveTries_ >= moveTriesAtMost) {
        moveRetry_.stop();
        // Seen elsewhere rather than not at all, should sway never take the move.
        setRevealed(true);
    } else {
        moveRetry_.start();
    }
}

void PanelWindow::setRevealed(bool revealed) {
    if (QQuickItem* root = view_->rootObject()) root->setOpacity(revealed ? 1.0 : 0.0);
}

void PanelWindow::shape() {
    const std::optional<bool> compositing = x11CompositingManager();
    QQuickItem* root = view_->rootObject();
    if (!compositing || root == nullptr) return;
    // Made before the compositing manager started, the window cannot blend: cut it as without.
    if (*compositing && x11WindowHasAlpha(view_->winId()).value_or(true)) {
        view_->setColor(Qt::transparent);
        view_->setMask(QRegion());
        return;
    }
    // Without a compositor transparent pixels show black: cut the window to the panel's
    // rounded outline instead, and fill what the outline's edge leaves with its colour.
    view_->setColor(root->property("color").value<QColor>());
    const qreal radius = root->property("radius").toReal();
    QPainterPath outline;
    outline.addRoundedRect(QRectF(QPointF(0, 0), view_->size()), radius, radius);
    view_->setMask(QRegion(outline.toFillPolygon().toPolygon()));
}

void PanelWindow::show(const PanelAnchor& anchor) {
    if (!view_) create();
    anchor_ = anchor;
    const bool compositorPlaces = askCompositor();
    if (!compositorPlaces) {
        const bool fromIcon = anchor.icon.isValid() && !anchor.icon.isEmpty();
        const bool pointed = fromIcon || anchor_.point;
        const QPoint at = fromIcon ? anchor.icon.center() : anchor_.point.value_or(QCursor::pos());
        QScreen* screen = QGuiApplication::screenAt(at);
        if (screen == nullptr) screen = QGuiApplication::primaryScreen();
        available_ = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
        if (!pointed) {
            const QRect output = screen ? screen->geometry() : available_;
            anchor_ = pointerReadable() ? pointerAnchor(at, output, available_)
                                        : reservedStripAnchor(output, available_);
        }
    }
    moveTries_ = 0;
    setRevealed(!compositorPlaces);
    place();
    activeSinceShown_ = false;
    // Hidden while it had the keyboard, the panel counts as active until Qt hears that the
    // focus went, which on X11 it holds back a moment for the focus to come back. Shown again
    // meanwhile, it gets the focus back with no change Qt would report: if it still holds it
    // once that moment is over, it had it since it showed.
    if (view_->isActive()) staleFocusCheck_.start();
    keepOffTaskbar(*view_);
    view_->show();
    view_->raise();
    view_->requestActivate();
    if (overview_) {
        overview_->leave([this] {
            if (isShown()) view_->requestActivate();
        });
    }
}

void PanelWindow::hide() {
    staleFocusCheck_.stop();
    moveRetry_.stop();
    if (!isShown()) return;
    view_->setMouseGrabEnabled(false);
    view_->hide();
}

bool PanelWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched != view_.get()) return false;
    switch (event->type()) {
    case QEvent::Expose:
        // Clicks where no window takes focus (an empty desktop) close the panel too: they come
        // to it while it holds the pointer. Only a mapped window can take it.
        if (view_->isExposed() && placing_ != PanelPlacing::fixedSize) {
            view_->setMouseGrabEnabled(true);
        }
        // Only a window the compositor has mapped can be moved.
        if (view_->isExposed()) moveWithCompositor();
        return false;
    case QEvent::MouseButtonPress: {
        const auto* press = static_cast<QMouseEvent*>(event);
        if (QRect(QPoint(0, 0), view_->size()).contains(press->position().toPoint())) {
            return false;
        }
        hide();
        return true;
    }
    default:
        return false;
    }
}

}  // namespace tovo::desktop
