/*
 * Shows a cup in the system tray with a tool tip and a menu, and turns clicks and menu choices
 * into calls to the handlers. The constructor builds the menu once from StatusMenu::trayItems;
 * later changes go through refreshMenu, which rewrites the titles in place by index. That pairing
 * needs trayItems to give the same entries in the same order for every state. The cup is redrawn
 * when the on state or the tray's ink changes.
 */
#include "desktop/application/StatusItem.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

#include "core/design/TrayCup.h"
#include "desktop/glyphs/GlyphPaths.h"

namespace tovo::desktop {

namespace {

QIcon glyphIcon(Glyph glyph) {
    QIcon icon;
    const QColor ink = QGuiApplication::palette().color(QPalette::WindowText);
    for (const int side : {16, 32}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paintGlyph(painter, QRectF(0, 0, side, side), glyph, ink);
        // Painting must end before the pixmap is copied into the icon.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace

StatusItem::StatusItem(Handlers handlers, bool offersUpdates, QObject* parent)
    : QObject(parent), handlers_(std::move(handlers)), offersUpdates_(offersUpdates) {
    for (const StatusMenuItem& item : StatusMenu::trayItems(false, false)) {
        const StatusMenuItem::Command* command = item.asCommand();
        if (command == nullptr) {
            // Kept in actions_ too, so that an entry and its action share one index.
            actions_.push_back(menu_.addSeparator());
            continue;
        }
        QAction* action = menu_.addAction(QString::fromStdString(command->title));
        std::function<void()> handler;
        switch (command->action) {
        case StatusMenuAction::openPanel:
            handler = [this] { handlers_.openPanel(QCursor::pos()); };
            break;
        case StatusMenuAction::toggle:
            handler = [this] { handlers_.toggle(); };
            break;
        case StatusMenuAction::agents:
            action->setIcon(glyphIcon(Glyph::agents));
            handler = [this] { handlers_.showAgents(); };
            break;
        case StatusMenuAction::about:
            action->setIcon(glyphIcon(Glyph::about));
            handler = [this] { handlers_.showAbout(); };
            break;
        case StatusMenuAction::checkForUpdates:
            // Hidden instead of left out, again to keep the indexes matched.
            action->setVisible(offersUpdates_);
            handler = [this] { handlers_.checkForUpdates(); };
            break;
        case StatusMenuAction::quit:
            handler = [this] { handlers_.quit(); };
            break;
        }
        connect(action, &QAction::triggered, this, handler);
        actions_.push_back(action);
    }
    tray_.setContextMenu(&menu_);
    // The tray or the desktop's theme changed colour.
    connect(&ink_, &XEmbedTrayInk::changed, this,
            [this] { tray_.setIcon(cupIcon(state_.isEnabled, ink_.ink())); });
    connect(&tray_, &QSystemTrayIcon::activated, this, &StatusItem::activated);
    // The state passed equals state_ already, but the tray has no icon yet, so setState still
    // draws everything.
    setState(state_, state_.toolTip());
}

void StatusItem::show() {
    tray_.show();
}

QIcon StatusItem::cupIcon(bool on, QColor ink) {
    QIcon icon;
    const Color color{static_cast<std::uint8_t>(ink.red()), static_cast<std::uint8_t>(ink.green()),
                      static_cast<std::uint8_t>(ink.blue()), 1.0};
    for (const int side : {16, 22, 24, 32, 48, 64}) {
        const TrayCup cup = TrayCup::draw(side, on, color, color.withAlpha(0));
        QImage image(side, side, QImage::Format_ARGB32);
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                // Four bytes a pixel, row by row, in the order alpha, red, green, blue: with side
                // 22, the pixel at x 3, y 2 starts at (2 * 22 + 3) * 4 = 188. qRgba takes alpha
                // last.
                const auto* p = &cup.argb[static_cast<std::size_t>((y * side + x) * 4)];
                image.setPixel(x, y, qRgba(p[1], p[2], p[3], p[0]));
            }
        }
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

void StatusItem::setState(const StatusItemState& state, const std::string& toolTip) {
    const bool first = tray_.icon().isNull();
    if (!first && state == state_ && toolTip == toolTip_) return;
    // A change of the tool tip alone keeps the icon, which saves drawing its six sizes.
    const bool iconChanged = first || state.isEnabled != state_.isEnabled;
    state_ = state;
    toolTip_ = toolTip;
    if (iconChanged) tray_.setIcon(cupIcon(state.isEnabled, ink_.ink()));
    tray_.setToolTip(QString::fromStdString(toolTip));
    menu_.setAccessibleName(QString::fromStdString(toolTip));
    refreshMenu();
}

void StatusItem::setUpdateWaiting(bool waiting) {
    updateWaiting_ = waiting;
    refreshMenu();
}

void StatusItem::refreshMenu() {
    const auto items = StatusMenu::trayItems(state_.isEnabled, updateWaiting_);
    // Stops at the shorter of the two lists, so a longer list of entries cannot run past actions_.
    for (std::size_t i = 0; i < items.size() && i < actions_.size(); ++i) {
        if (const auto* command = items[i].asCommand()) {
            const QString title = QString::fromStdString(command->title);
            if (actions_[i]->text() != title) actions_[i]->setText(title);
        }
    }
}

void StatusItem::activated(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
    case QSystemTrayIcon::Trigger:
    case QSystemTrayIcon::DoubleClick:
        // The activation signal carries no position, so the pointer's is used.
        handlers_.togglePanel(QCursor::pos());
        return;
    case QSystemTrayIcon::MiddleClick:
        handlers_.toggle();
        return;
    // A request for the context menu needs nothing here, as Qt opens the menu given to
    // setContextMenu.
    default:
        return;
    }
}

}  // namespace tovo::desktop
