/*
 * Checks how the socket path is worked out from an environment map: a TOVO_CONTROL_SOCKET that is
 * not empty is taken whole, and otherwise Tovo/control.sock goes under XDG_DATA_HOME or, without
 * that, under .local/share in HOME.
 */
#include "core/control/ControlSocket.h"

#include <gtest/gtest.h>

namespace tovo {
namespace {

TEST(ControlSocket, OverrideWinsOnlyWhenSetAndNotEmpty) {
    struct Case {
        Environment environment;
        std::string path;
    };
    const std::vector<Case> cases = {
        {{{"HOME", "/home/ada"}}, "/home/ada/.local/share/Tovo/control.sock"},
        {{{"HOME", "/home/ada"}, {"XDG_DATA_HOME", "/data"}}, "/data/Tovo/control.sock"},
        {{{"HOME", "/home/ada"}, {"TOVO_CONTROL_SOCKET", ""}},
         "/home/ada/.local/share/Tovo/control.sock"},
        {{{"HOME", "/home/ada"}, {"TOVO_CONTROL_SOCKET", "/run/t.sock"}}, "/run/t.sock"},
    };
    for (const auto& [environment, path] : cases) {
        EXPECT_EQ(ControlSocket::path(environment), path);
    }
}

TEST(ControlSocket, DefaultPathIgnoresTheOverride) {
    // The override is set and not empty, so path would return it here.
    const Environment environment = {{"HOME", "/home/ada"}, {"TOVO_CONTROL_SOCKET", "/x.sock"}};
    EXPECT_EQ(ControlSocket::defaultPath(environment), "/home/ada/.local/share/Tovo/control.sock");
}

}  // namespace
}  // namespace tovo
