#pragma once

#include <QByteArray>
#include <QRect>
#include <QString>
#include <optional>

namespace tovo::desktop {

// sway lets no client place its own window, but its IPC socket ($SWAYSOCK) tells where the
// bars are and moves a floating window on request. Each question opens the socket afresh:
// the panel asks only as it opens, so nothing stays connected while it is closed.
class SwayIpc {
public:
    // The session's socket, when sway runs it.
    static std::optional<SwayIpc> fromEnvironment();
    explicit SwayIpc(QString socketPath) : socketPath_(std::move(socketPath)) {}

    struct Output {
        QRect whole;
        // Less the strips that bars reserve.
        QRect usable;
    };
    // The output that has the focus, or nothing when sway does not answer.
    std::optional<Output> focusedOutput() const;
    enum class Move { done, refused, unanswered };
    // Moves this process's floating window of that title. sway refuses a window it has not
    // mapped yet.
    Move moveWindow(const QString& title, QPoint to) const;

private:
    std::optional<QByteArray> ask(quint32 type, const QByteArray& payload) const;

    QString socketPath_;
};

}  // namespace tovo::desktop
