/*
 * Speaks sway's IPC protocol over a Unix socket to learn where the focused output's free area lies
 * and to have a window moved. Both queries go through one exchange that connects, sends a framed
 * message, reads a framed reply and closes, so only the socket's path outlives a call. The calls
 * block their thread until sway answers or a timeout passes. A failure at any step comes back as
 * an empty optional, which the public methods pass on as no output or as an unanswered move.
 */
#include "desktop/panel/SwayIpc.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstring>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace tovo::desktop {

namespace {

constexpr char magic[] = "i3-ipc";
constexpr std::size_t magicSize = sizeof(magic) - 1;
// 6 bytes of magic, then the payload's length and the message type at 4 bytes each: 14 in all, for
// requests and replies alike.
constexpr std::size_t headerSize = magicSize + 2 * sizeof(quint32);
constexpr quint32 runCommand = 0;
constexpr quint32 getWorkspaces = 1;
constexpr quint32 getOutputs = 3;

// A stream socket may take only part of the data, so this goes on from what was sent. MSG_NOSIGNAL
// makes a closed peer an error here instead of a SIGPIPE, which would by default end the process.
bool sendAll(int fd, const QByteArray& data) {
    qsizetype sent = 0;
    while (sent < data.size()) {
        const ssize_t written = ::send(fd, data.constData() + sent,
                                       static_cast<std::size_t>(data.size() - sent), MSG_NOSIGNAL);
        if (written <= 0) return false;
        sent += written;
    }
    return true;
}

// False also when sway closes early (recv gives 0) or the timeout passes. A size of 0 succeeds
// without reading, so an empty body is still an answer.
bool receiveAll(int fd, char* into, std::size_t size) {
    std::size_t received = 0;
    while (received < size) {
        const ssize_t read = ::recv(fd, into + received, size - received, 0);
        if (read <= 0) return false;
        received += static_cast<std::size_t>(read);
    }
    return true;
}

QRect rectOf(const QJsonObject& object) {
    const QJsonObject rect = object.value(QLatin1String("rect")).toObject();
    return QRect(rect.value(QLatin1String("x")).toInt(), rect.value(QLatin1String("y")).toInt(),
                 rect.value(QLatin1String("width")).toInt(),
                 rect.value(QLatin1String("height")).toInt());
}

}  // namespace

std::optional<SwayIpc> SwayIpc::fromEnvironment() {
    const QString path = qEnvironmentVariable("SWAYSOCK");
    if (path.isEmpty()) return std::nullopt;
    return SwayIpc(path);
}

std::optional<QByteArray> SwayIpc::ask(quint32 type, const QByteArray& payload) const {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = socketPath_.toLocal8Bit();
    // A path as long as sun_path is refused too: the zeroed address must keep one byte to end the
    // string.
    if (path.size() >= static_cast<qsizetype>(sizeof(address.sun_path))) return std::nullopt;
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    // sway answers at once; a compositor that hangs must not hang the panel with it.
    const timeval limit{.tv_sec = 0, .tv_usec = 500'000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
    std::optional<QByteArray> answer;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
        QByteArray message(magic, magicSize);
        const quint32 fields[2] = {static_cast<quint32>(payload.size()), type};
        message.append(reinterpret_cast<const char*>(fields), sizeof(fields));
        message.append(payload);
        char header[headerSize];
        if (sendAll(fd, message) && receiveAll(fd, header, headerSize) &&
            std::memcmp(header, magic, magicSize) == 0) {
            quint32 size = 0;
            // Copied out because the length sits at offset 6, which is not aligned for a quint32.
            std::memcpy(&size, header + magicSize, sizeof(size));
            QByteArray body(static_cast<qsizetype>(size), Qt::Uninitialized);
            if (receiveAll(fd, body.data(), size)) answer = std::move(body);
        }
    }
    ::close(fd);
    return answer;
}

std::optional<SwayIpc::Output> SwayIpc::focusedOutput() const {
    const auto outputs = ask(getOutputs, {});
    const auto workspaces = ask(getWorkspaces, {});
    if (!outputs || !workspaces) return std::nullopt;
    // A workspace's rectangle is its output's less the bars' strips.
    for (const QJsonValue workspace : QJsonDocument::fromJson(*workspaces).array()) {
        const QJsonObject object = workspace.toObject();
        if (!object.value(QLatin1String("focused")).toBool()) continue;
        const QString name = object.value(QLatin1String("output")).toString();
        for (const QJsonValue output : QJsonDocument::fromJson(*outputs).array()) {
            if (output.toObject().value(QLatin1String("name")).toString() == name) {
                // With a 30 pixel bar on top of a 1920x1080 output at the origin, whole is 0,0
                // 1920x1080 and usable 0,30 1920x1050.
                return Output{rectOf(output.toObject()), rectOf(object)};
            }
        }
    }
    return std::nullopt;
}

SwayIpc::Move SwayIpc::moveWindow(const QString& title, QPoint to) const {
    // The pid keeps other programs' windows of the same title out of the match.
    const QString command = QStringLiteral("[pid=%1 title=\"^%2$\"] move absolute position %3 %4")
                                .arg(QCoreApplication::applicationPid())
                                .arg(title)
                                .arg(to.x())
                                .arg(to.y());
    const auto answer = ask(runCommand, command.toUtf8());
    // Kept apart from a refusal because PanelWindow tries again only after a refusal.
    if (!answer) return Move::unanswered;
    const QJsonArray results = QJsonDocument::fromJson(*answer).array();
    const bool done =
        !results.isEmpty() && results.first().toObject().value(QLatin1String("success")).toBool();
    return done ? Move::done : Move::refused;
}

}  // namespace tovo::desktop
