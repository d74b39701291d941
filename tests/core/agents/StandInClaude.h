#pragma once

#include <string>
#include <vector>

#include "TemporaryHome.h"

namespace tovo::testing {

// A `claude` program on the search path that records each run's arguments (one line per run,
// arguments joined by "|", then its CLAUDE_CONFIG_DIR and PATH) and fails a verb named in the
// file "fail-<verb>" beside it with that file's text on its error output, and never ends a verb
// named in "hang-<verb>".
class StandInClaude {
public:
    explicit StandInClaude(const TemporaryHome& home)
        : folder_(home.path() / "bin"), runs_(home.path() / "claude-runs") {
        home.write("bin/claude",
                   R"(#!/bin/sh
here=$(dirname "$0")
line=""
for argument in "$@"; do line="$line$argument|"; done
printf '%s config=%s path=%s\n' "$line" "$CLAUDE_CONFIG_DIR" "$PATH" >> ")" +
                       runs_.string() + R"("
if [ -f "$here/fail-$2" ]; then cat "$here/fail-$2" >&2; exit 3; fi
if [ -f "$here/hang-$2" ]; then exec sleep 300; fi
exit 0
)",
                   0755);
    }

    void failVerb(const std::string& verb, const std::string& message) const {
        std::ofstream(folder_ / ("fail-" + verb), std::ios::binary) << message;
    }

    void hangVerb(const std::string& verb) const {
        std::ofstream(folder_ / ("hang-" + verb), std::ios::binary) << "";
    }

    // The recorded runs: each one's arguments joined by "|" and ending with "|".
    std::vector<std::string> runs() const {
        std::vector<std::string> runs;
        std::ifstream stream(runs_);
        for (std::string line; std::getline(stream, line);) {
            runs.push_back(line.substr(0, line.find(" config=")));
        }
        return runs;
    }

    // The whole recorded lines, with the environment.
    std::vector<std::string> lines() const {
        std::vector<std::string> lines;
        std::ifstream stream(runs_);
        for (std::string line; std::getline(stream, line);)
            lines.push_back(line);
        return lines;
    }

    std::filesystem::path program() const { return folder_ / "claude"; }

private:
    std::filesystem::path folder_;
    std::filesystem::path runs_;
};

}  // namespace tovo::testing
