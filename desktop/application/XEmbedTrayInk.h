#pragma once

#include <QAbstractNativeEventFilter>
#include <QColor>
#include <QObject>
#include <cstdint>

struct xcb_connection_t;

namespace tovo::desktop {

// The colour an icon in the X11 system tray should be drawn in: the foreground the tray asks
// of its icons (_NET_SYSTEM_TRAY_COLORS), or else dark or light against the tray's background.
// Raises changed when the tray, its colours or the desktop's theme change. Off X11 it is the
// application's text colour.
class XEmbedTrayInk : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit XEmbedTrayInk(QObject* parent = nullptr);
    ~XEmbedTrayInk() override;

    QColor ink() const;

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void changed();

private:
    void followManager();
    void addEventMask(std::uint32_t window, std::uint32_t mask) const;
    std::uint32_t atom(const char* name) const;

    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    std::uint32_t manager_ = 0;
    std::uint32_t selection_ = 0;
    std::uint32_t colors_ = 0;
    std::uint32_t managerMessage_ = 0;
};

}  // namespace tovo::desktop
