/*
 * Builds battery descriptions from a folder with one subfolder per supply and one small text file
 * per attribute; a file that cannot be read counts as an absent value. Subscribers hear of changes
 * only while setInterested(true) holds, when a timer rereads the folder and compares the result
 * with lastRead_. A call to sources() reads afresh and leaves that baseline alone.
 */
#include "platform/linux/SysfsPowerSources.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <optional>
#include <string>
#include <utility>

namespace tovo {
namespace {

std::optional<std::string> readLine(const std::filesystem::path& file) {
    std::ifstream stream(file);
    std::string line;
    if (!stream || !std::getline(stream, line)) return std::nullopt;
    return line;
}

// Takes the leading integer and ignores what follows, so "87 x" gives 87. Text that does not start
// with a number, or one too large for long long, gives nothing.
std::optional<double> readNumber(const std::filesystem::path& file) {
    const auto line = readLine(file);
    if (!line) return std::nullopt;
    long long value = 0;
    const char* end = line->data() + line->size();
    const auto [stop, error] = std::from_chars(line->data(), end, value);
    if (error != std::errc{} || stop == line->data()) return std::nullopt;
    return static_cast<double>(value);
}

// A percentage where the kernel gives one; else the energy, else the charge, as now of full.
std::pair<std::optional<double>, std::optional<double>>
capacity(const std::filesystem::path& supply) {
    if (const auto percent = readNumber(supply / "capacity")) return {percent, 100.0};
    // Both values come from one unit, so they can be compared. One readable file settles the
    // choice: with energy_now alone, full stays empty and charge is not tried.
    for (const char* unit : {"energy", "charge"}) {
        const auto now = readNumber(supply / (std::string(unit) + "_now"));
        const auto full = readNumber(supply / (std::string(unit) + "_full"));
        if (now || full) return {now, full};
    }
    return {};
}

bool isMainsOnline(const std::filesystem::path& supply) {
    return readLine(supply / "type") == "Mains" && readLine(supply / "online") == "1";
}

// Batteries of peripherals (a mouse, a headset) say scope Device; they do not power the
// machine.
bool isSystemBattery(const std::filesystem::path& supply) {
    // A missing scope file reads as nullopt, which differs from "Device", so such a battery
    // counts.
    return readLine(supply / "type") == "Battery" && readLine(supply / "scope") != "Device";
}

}  // namespace

SysfsPowerSources::SysfsPowerSources(MainLoop& loop, std::filesystem::path root)
    : loop_(loop), root_(std::move(root)) {}

std::vector<PowerSourceDescription> SysfsPowerSources::read(const std::filesystem::path& root) {
    std::vector<std::filesystem::path> supplies;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(root, error)) {
        supplies.push_back(entry.path());
    }
    // Directory order is unspecified; without the sort, poll() could take a mere reordering for a
    // change.
    std::sort(supplies.begin(), supplies.end());

    const bool externalPower = std::any_of(supplies.begin(), supplies.end(), isMainsOnline);
    std::vector<PowerSourceDescription> batteries;
    for (const auto& supply : supplies) {
        if (!isSystemBattery(supply)) continue;
        PowerSourceDescription battery;
        std::tie(battery.currentCapacity, battery.maxCapacity) = capacity(supply);
        const bool discharging = readLine(supply / "status") == "Discharging";
        // An online mains supply outweighs a "Discharging" status, and a missing status also gives
        // "AC Power".
        battery.powerSourceState = discharging && !externalPower ? "Battery Power" : "AC Power";
        batteries.push_back(std::move(battery));
    }
    return batteries;
}

std::vector<PowerSourceDescription> SysfsPowerSources::sources() {
    return read(root_);
}

Registration SysfsPowerSources::subscribe(std::function<void()> changed) {
    return changed_.add(std::move(changed));
}

void SysfsPowerSources::setInterested(bool interested) {
    if (interested == static_cast<bool>(poller_)) return;
    if (!interested) {
        poller_.reset();
        return;
    }
    // The baseline is read before the timer starts, so the first poll reports only what changed
    // since.
    lastRead_ = read(root_);
    poller_ = loop_.repeating(pollInterval, pollTolerance, [this] { poll(); });
}

void SysfsPowerSources::poll() {
    auto now = read(root_);
    if (now == lastRead_) return;
    lastRead_ = std::move(now);
    changed_.forEach([](auto& changed) { changed(); });
}

}  // namespace tovo
