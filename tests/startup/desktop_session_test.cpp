// What start-up decides from the environment: the platform, whether there is
// a display for it, and the session bus address.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "startup/desktop_session.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <set>
#include <string>

namespace {

// One environment with the paths that exist in it, and what both decisions have to give. The first
// string of each row also becomes the test's name.
struct DisplayCase {
    const char* name;
    startup::SessionEnvironment session;
    // Stands in for the file system, so the result does not depend on the machine that runs the
    // test.
    std::set<QString> existingPaths;
    // Empty when neither DISPLAY nor WAYLAND_DISPLAY is set.
    const char* platform;    // defaultPlatform
    const char* messageHas;  // "" when there is a display
};

void PrintTo(const DisplayCase& c, std::ostream* out) { *out << c.name; }

// An unset variable is passed as "". The session bus address is left empty, so a test that needs
// one sets it afterwards.
startup::SessionEnvironment env(const char* platform, const char* display, const char* wayland,
                                const char* runtimeDir) {
    startup::SessionEnvironment session;
    session.platform = QString::fromUtf8(platform);
    session.display = QString::fromUtf8(display);
    session.waylandDisplay = QString::fromUtf8(wayland);
    session.runtimeDir = QString::fromUtf8(runtimeDir);
    return session;
}

class DisplayTest : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(DisplayTest, PlatformAndMissingDisplay) {
    const DisplayCase& c = GetParam();
    // In all the rows the default follows the two display variables and not the user's own
    // platform: xcb when DISPLAY is set, else wayland when WAYLAND_DISPLAY is. "user's wayland, no
    // compositor" has DISPLAY ":0" and so expects xcb here, while its message is about wayland.
    EXPECT_EQ(startup::defaultPlatform(c.session).toStdString(), c.platform);
    const QString message = startup::missingDisplayMessage(
        c.session, [&](const QString& path) { return c.existingPaths.count(path) > 0; });
    if (*c.messageHas == '\0') {
        EXPECT_TRUE(message.isEmpty()) << message.toStdString();
    } else {
        EXPECT_TRUE(message.startsWith(QStringLiteral("sitback: "))) << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.messageHas))) << message.toStdString();
        // The message has to be a single line, without a newline at its end.
        EXPECT_FALSE(message.contains(QLatin1Char('\n')));
    }
}

// The runtime folder and the display name joined. Rows with {} in its place have no compositor.
// "user's wayland, compositor there" leaves WAYLAND_DISPLAY empty and still finds this socket, so
// wayland-0 is the name taken then.
const std::set<QString> kCompositor{QStringLiteral("/run/user/1000/wayland-0")};

INSTANTIATE_TEST_SUITE_P(
    Sessions, DisplayTest,
    ::testing::Values(
        DisplayCase{"x11", env("", ":0", "", "/run/user/1000"), {}, "xcb", ""},
        DisplayCase{"wayland with XWayland uses X11", env("", ":0", "wayland-0", "/run/user/1000"),
                    kCompositor, "xcb", ""},
        DisplayCase{"wayland only", env("", "", "wayland-0", "/run/user/1000"), kCompositor,
                    "wayland", ""},
        DisplayCase{"wayland display gone",
                    env("", "", "wayland-0", "/run/user/1000"),
                    {},
                    "wayland",
                    "no Wayland compositor at /run/user/1000/wayland-0"},
        DisplayCase{"no display at all",
                    env("", "", "", ""),
                    {},
                    "",
                    "neither DISPLAY nor WAYLAND_DISPLAY is set"},
        DisplayCase{"user's wayland, compositor there", env("wayland", "", "", "/run/user/1000"),
                    kCompositor, "", ""},
        DisplayCase{"user's wayland, no compositor",
                    env("wayland", ":0", "", "/run/user/1000"),
                    {},
                    "xcb",
                    "QT_QPA_PLATFORM=wayland: no Wayland compositor"},
        DisplayCase{"user's wayland, no runtime folder", env("wayland", "", "wayland-0", ""),
                    kCompositor, "wayland", "XDG_RUNTIME_DIR is not set"},
        DisplayCase{"user's wayland, absolute socket",
                    env("wayland", "", "/run/user/1000/wayland-0", ""), kCompositor, "wayland", ""},
        DisplayCase{"user's xcb without DISPLAY", env("xcb", "", "wayland-0", "/run/user/1000"),
                    kCompositor, "wayland", "QT_QPA_PLATFORM=xcb: DISPLAY is not set"},
        DisplayCase{"user's list, second one works",
                    env("wayland;xcb:nograb", ":1", "", ""),
                    {},
                    "xcb",
                    ""},
        DisplayCase{"user's list, none works",
                    env("wayland;xcb", "", "", ""),
                    {},
                    "",
                    "XDG_RUNTIME_DIR is not set"},
        DisplayCase{"a platform that needs no display", env("offscreen", "", "", ""), {}, "", ""}),
    [](const ::testing::TestParamInfo<DisplayCase>& info) {
        std::string name = info.param.name;
        for (char& ch : name) {
            // GoogleTest takes only letters, digits and underscores in names: "user's wayland, no
            // compositor" becomes "user_s_wayland__no_compositor". Names must still differ after
            // this. The cast is needed because isalnum is undefined for negative char values.
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        }
        return name;
    });

// The per-user socket, as the file system would have it.
bool isUsersSocket(const QByteArray&) { return true; }

TEST(SessionBusAddress, RuntimeFolderBus) {
    EXPECT_EQ(startup::sessionBusAddress(env("", "", "", "/run/user/1000"), 1000, isUsersSocket),
              QByteArray("unix:path=/run/user/1000/bus"));
}

TEST(SessionBusAddress, WithoutRuntimeFolderTheStandardOne) {
    // Without a runtime folder the path is built from the user id, here 0.
    EXPECT_EQ(startup::sessionBusAddress(env("", "", "", ""), 0, isUsersSocket),
              QByteArray("unix:path=/run/user/0/bus"));
}

TEST(SessionBusAddress, OddCharactersEscaped) {
    // Comma, equals sign and semicolon separate the parts of a D-Bus address, so they must be
    // escaped within a path. The é is two bytes in UTF-8 and becomes %c3%a9; the slashes stay. The
    // user id 0 plays no part, as the runtime folder is set.
    EXPECT_EQ(startup::sessionBusAddress(env("", "", "", "/tmp/a b,c=d;é"), 0, isUsersSocket),
              QByteArray("unix:path=/tmp/a%20b%2cc%3dd%3b%c3%a9/bus"));
}

// The socket is asked about by its path; one that is missing, not a socket
// or another user's gives no session bus.
TEST(SessionBusAddress, NoneWithoutTheUsersSocket) {
    QByteArray asked;
    EXPECT_EQ(startup::sessionBusAddress(env("", "", "", "/run/user/1000"), 1000,
                                         [&asked](const QByteArray& path) {
                                             asked = path;
                                             return false;
                                         }),
              QByteArray());
    // The check gets the plain file path, without "unix:path=" and before any escaping.
    EXPECT_EQ(asked, QByteArray("/run/user/1000/bus"));
}

TEST(SessionBusAddress, TheEnvironmentsAddressAsItIs) {
    startup::SessionEnvironment session = env("", "", "", "/run/user/1000");
    session.sessionBus = QStringLiteral("unix:abstract=/tmp/dbus-x,guid=1");
    // The check answers false and the address is returned all the same, so an address from the
    // environment is not tested against the file system, nor are its commas and equals signs
    // escaped.
    EXPECT_EQ(startup::sessionBusAddress(session, 1000, [](const QByteArray&) { return false; }),
              QByteArray("unix:abstract=/tmp/dbus-x,guid=1"));
    // The address start-up sets when there is none counts as none.
    session.sessionBus = QString::fromLatin1(startup::kNoBusAddress);
    // The result stays empty although the check would accept the socket in the runtime folder:
    // this address does not lead back to the usual one.
    EXPECT_EQ(startup::sessionBusAddress(session, 1000, isUsersSocket), QByteArray());
}

}  // namespace
