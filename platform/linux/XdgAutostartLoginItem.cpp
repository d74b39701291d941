/*
 * Keeps one desktop entry in the user's autostart folder, whose presence and switches are the
 * whole login-item state. The constructor fixes the entry's path from the environment.
 * registerItem() builds the text, with the executable's path checked and escaped, and replaces the
 * file in one step; unregisterItem() deletes it. status() reads the file afresh on each call, so
 * it also sees changes made by the desktop or the user.
 */
#include "platform/linux/XdgAutostartLoginItem.h"

#include <cerrno>
#include <cstring>
#include <sstream>
#include <string_view>
#include <unistd.h>
#include <utility>

#include "core/files/AtomicFile.h"
#include "core/files/RegularFileReader.h"

namespace tovo {
namespace {

std::string describe(const std::filesystem::path& path, int error) {
    return path.string() + ": " + std::strerror(error);
}

// Decodes one character per round: the lead byte sets the length and the first bits, and each
// following byte adds six more.
bool isValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 1;
        char32_t minimum = 0;
        char32_t code = lead;
        if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, minimum = 0x10000, code = lead & 0x07;
        } else if (lead >= 0xE0) {
            length = 3, minimum = 0x800, code = lead & 0x0F;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            // Leads C0 and C1 could only begin overlong forms of ASCII, so they fall through to
            // the rejection below.
            length = 2, minimum = 0x80, code = lead & 0x1F;
        } else if (lead >= 0x80) {
            return false;
        }
        // A sequence cut off by the end of the text fails here, before the loop would read past
        // it.
        if (i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        // Rejects overlong forms, surrogates and codes past Unicode's end. E0 80 80 decodes to 0,
        // below the minimum 0x800; ED A0 80 gives 0xD800, a surrogate; F4 90 80 80 gives 0x110000.
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Whether the desktop would start the entry: Hidden=true and a false
// X-GNOME-Autostart-enabled both switch it off.
bool entryIsEnabled(std::istream& entry) {
    bool inMainGroup = false;
    // An entry with neither switch is on. Nothing sets this back to true, so one off switch wins
    // whatever lines follow it.
    bool enabled = true;
    std::string line;
    while (std::getline(entry, line)) {
        const std::string_view text = trimmed(line);
        if (text.empty() || text.front() == '#') continue;
        if (text.front() == '[') {
            // Keys of other groups, such as a desktop action, must not switch the entry off.
            inMainGroup = text == "[Desktop Entry]";
            continue;
        }
        const auto equals = text.find('=');
        if (!inMainGroup || equals == std::string_view::npos) continue;
        const std::string_view key = trimmed(text.substr(0, equals));
        const std::string_view value = trimmed(text.substr(equals + 1));
        if (key == "Hidden" && value == "true") enabled = false;
        if (key == "X-GNOME-Autostart-enabled" && value == "false") enabled = false;
    }
    return enabled;
}

// A desktop entry is a few hundred bytes; anything far larger is not one.
constexpr std::size_t maxEntryBytes = 64 * 1024;

// A reader sees the old entry or the new one, and a failure leaves no partial file.
std::optional<std::string> writeAtomically(const std::filesystem::path& path,
                                           const std::string& text) {
    // With an error code, a failure comes back as text instead of an exception. Folders that
    // already exist are no error.
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) return path.parent_path().string() + ": " + error.message();
    if (const int failure = AtomicFile::replace(path, text, 0644); failure != 0)
        return describe(path, failure);
    return std::nullopt;
}

}  // namespace

XdgAutostartLoginItem::XdgAutostartLoginItem(const Environment& environment,
                                             std::filesystem::path executable)
    : entry_(entryPath(environment)), executable_(std::move(executable)) {}

std::filesystem::path XdgAutostartLoginItem::entryPath(const Environment& environment) {
    // XDG says a relative XDG_CONFIG_HOME is invalid and must be ignored.
    const auto* configHome = nonEmpty(environment, "XDG_CONFIG_HOME");
    // With XDG_CONFIG_HOME=/cfg the entry is /cfg/autostart/tovo.desktop; with the relative value
    // cfg it lies under ~/.config. The null test must come before front().
    const std::filesystem::path base = configHome != nullptr && configHome->front() == '/'
                                           ? std::filesystem::path(*configHome)
                                           : homeFolder(environment) / ".config";
    return base / "autostart" / "tovo.desktop";
}

std::string XdgAutostartLoginItem::execArgument(const std::string& argument) {
    static constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string quoted;
    // An empty argument is quoted too, since without quotes it would vanish from the command line.
    if (argument.find_first_of(reserved) == std::string::npos && !argument.empty()) {
        quoted = argument;
    } else {
        quoted = "\"";
        for (const char c : argument) {
            // Inside double quotes these four characters keep a special meaning unless a backslash
            // precedes them.
            if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
            quoted += c;
        }
        quoted += '"';
    }
    // Field codes come next, then the escapes of every string value, which a reader undoes
    // first: so a backslash inside quotes ends up as four.
    std::string value;
    // For /a b/$c the quoted form is "/a b/\$c", and this pass makes it "/a b/\\$c". A path /a%b
    // needs no quotes and becomes /a%%b, so that %b is not taken for a field code.
    for (const char c : quoted) {
        switch (c) {
        case '%':
            value += "%%";
            break;
        case '\\':
            value += "\\\\";
            break;
        case '\n':
            value += "\\n";
            break;
        case '\t':
            value += "\\t";
            break;
        case '\r':
            value += "\\r";
            break;
        default:
            value += c;
        }
    }
    return value;
}

std::optional<std::string>
XdgAutostartLoginItem::entryText(const std::filesystem::path& executable) {
    // The path is checked before it is escaped, because execArgument() handles single bytes and
    // would pass malformed text on.
    if (!executable.is_absolute() || !isValidUtf8(executable.string())) return std::nullopt;
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Tovo\n"
           "Comment=Keeps the computer awake\n"
           "Exec=" +
           execArgument(executable.string()) +
           "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

LoginItemService::Status XdgAutostartLoginItem::status() {
    // A FIFO or a huge file in the entry's place is no entry the desktop would start.
    const auto read = RegularFileReader(maxEntryBytes).read(entry_);
    // A missing entry and one that cannot be read give the same answer. For an entry that is read,
    // only its switches count, not the path in Exec.
    if (!read.bytes) return Status::notRegistered;
    std::istringstream entry(*read.bytes);
    return entryIsEnabled(entry) ? Status::enabled : Status::notRegistered;
}

std::optional<std::string> XdgAutostartLoginItem::registerItem() {
    // Nothing is written when the path is refused, so an existing entry stays as it was.
    const auto text = entryText(executable_);
    if (!text)
        return executable_.string() + ": not an absolute UTF-8 path, cannot start it at login";
    return writeAtomically(entry_, *text);
}

std::optional<std::string> XdgAutostartLoginItem::unregisterItem() {
    // An entry that is already gone counts as success, so unregistering twice is harmless.
    if (::unlink(entry_.c_str()) != 0 && errno != ENOENT) return describe(entry_, errno);
    return std::nullopt;
}

}  // namespace tovo
