/*
 * Turns inotify events for a folder into calls of onChange. watch() opens an inotify instance and
 * registers it with the main loop, which calls Watch::read() when events are queued. read()
 * empties the queue and reports once; when the folder is gone it also stops watching. The returned
 * Registration keeps the Watch alive, and resetting it closes the descriptor.
 */
#include "platform/linux/InotifyFolderWatcher.h"

#include <array>
#include <cerrno>
#include <memory>
#include <sys/inotify.h>
#include <unistd.h>

#include "core/platform/FileDescriptor.h"

namespace tovo {

namespace {

constexpr uint32_t entryEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
constexpr uint32_t folderEvents = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;

struct Watch {
    FileDescriptor fd;
    Registration readable;
    std::function<void(FolderWatcher::Change)> onChange;
    bool ended = false;

    // Reads every queued event and reports them as one change.
    void read() {
        alignas(inotify_event) std::array<char, 4096> buffer{};
        bool changed = false;
        bool gone = false;
        for (;;) {
            const ssize_t count = ::read(fd.get(), buffer.data(), buffer.size());
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) break;
            for (ssize_t offset = 0; offset < count;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + offset);
                changed = true;
                // IN_IGNORED means that the kernel has removed the watch, so no more events can
                // follow.
                gone = gone || (event->mask & (folderEvents | IN_IGNORED)) != 0;
                // len counts the name with its padding: a 16-byte header with len 16 moves offset
                // on by 32.
                offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        if (!changed || ended) return;
        ended = gone;
        // A watch that ended is read no more; the caller may drop it from within the callback.
        if (gone) readable.reset();
        // A copy, because the callback may drop the registration and destroy this Watch with
        // onChange in it; touch no member after the call.
        const auto report = onChange;
        report(gone ? FolderWatcher::Change::folderGone : FolderWatcher::Change::entries);
    }
};

}  // namespace

Registration InotifyFolderWatcher::watch(const std::filesystem::path& folder,
                                         std::function<void(Change)> onChange) {
    auto watch = std::make_shared<Watch>();
    watch->fd = FileDescriptor(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!watch->fd) return {};
    if (::inotify_add_watch(watch->fd.get(), folder.c_str(),
                            entryEvents | folderEvents | IN_ONLYDIR | IN_DONT_FOLLOW) < 0) {
        return {};
    }
    watch->onChange = std::move(onChange);
    // A raw pointer: a shared one would make the Watch own itself through readable and never be
    // freed.
    watch->readable = loop_.watchReadable(watch->fd.get(), [raw = watch.get()] { raw->read(); });
    if (!watch->readable) return {};
    return Registration([watch, this] { loop_.closeWatched(watch->readable, watch->fd); });
}

}  // namespace tovo
