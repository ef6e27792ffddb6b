// Whether the compositor offers the layer shell, against fake compositors
// on sockets of their own: one with it, one without, one that never
// answers, none at all, and a connection handed over.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <wayland-server-core.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "startup/desktop_session.h"
#include "windows/warning_layer_shell.h"

using namespace std::chrono_literals;

namespace {

// A listening socket at `path`; -1 on failure.
int listeningSocket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // At most size minus one bytes are copied into the zeroed struct, so the path stays
    // null-terminated; a longer one is cut.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    // The checks stop at the first failure. After listen() the kernel completes up to a few
    // connects by itself, before anything accepts them.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 4) != 0) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    return fd;
}

// A compositor that offers the globals named, on its own thread.
class FakeCompositor {
public:
    FakeCompositor(const std::string& path, std::initializer_list<const char*> globals)
        : display(wl_display_create()) {
        for (const char* name : globals) {
            interfaces.push_back(wl_interface{name, 1, 0, nullptr, 0, nullptr});
        }
        // A second loop, because each global keeps a pointer to its interface: another push_back
        // could reallocate the vector and leave earlier pointers dangling.
        for (const wl_interface& each : interfaces) {
            // The bind handler creates no object: the globals exist to be listed, not used.
            wl_global_create(display, &each, 1, nullptr,
                             [](wl_client* client, void*, uint32_t version, uint32_t id) {
                                 (void)client;
                                 (void)version;
                                 (void)id;
                             });
        }
        // On success the display owns the socket and closes it when destroyed. A failed
        // listeningSocket() passes -1, which leaves `listening` false for the tests to assert on.
        listening = wl_display_add_socket_fd(display, listeningSocket(path)) == 0;
        // Started last, since from here the display belongs to this thread. Dispatch waits at most
        // 20 ms, so a set `stop` is soon noticed.
        loop = std::thread([this] {
            while (!stop) {
                wl_event_loop_dispatch(wl_display_get_event_loop(display), 20);
                wl_display_flush_clients(display);
            }
        });
    }
    ~FakeCompositor() {
        // The thread must be joined before the display it uses is destroyed; `interfaces` outlives
        // both, as members go after this body.
        stop = true;
        loop.join();
        wl_display_destroy(display);
    }
    bool listening = false;

private:
    wl_display* display;
    std::vector<wl_interface> interfaces;
    std::atomic<bool> stop{false};
    std::thread loop;
};

startup::SessionEnvironment at(const QString& path) {
    startup::SessionEnvironment session;
    session.waylandDisplay = path;
    return session;
}

class LayerShellProbe : public ::testing::Test {
protected:
    // Each test gets a new fixture and so an empty folder, removed after the test's own compositor
    // is gone.
    QTemporaryDir folder;
    std::string path(const char* name) const { return folder.filePath(name).toStdString(); }
};

TEST_F(LayerShellProbe, SaysYesWhereTheCompositorOffersIt) {
    const FakeCompositor compositor(path("wlroots"), {"wl_compositor", "zwlr_layer_shell_v1"});
    ASSERT_TRUE(compositor.listening);
    EXPECT_TRUE(compositorOffersLayerShell(at(folder.filePath("wlroots")), 5s));
}

TEST_F(LayerShellProbe, SaysNoWhereItDoesNot) {
    // GNOME's mutter offers no layer shell.
    const FakeCompositor compositor(path("gnome"), {"wl_compositor", "xdg_wm_base"});
    // A missing socket would also give a no, so the compositor must be known to listen first.
    ASSERT_TRUE(compositor.listening);
    EXPECT_FALSE(compositorOffersLayerShell(at(folder.filePath("gnome")), 5s));
}

TEST_F(LayerShellProbe, GivesUpOnACompositorThatNeverAnswers) {
    // Connections are taken into the backlog, and nothing is ever said.
    const int silent = listeningSocket(path("silent"));
    ASSERT_GE(silent, 0);
    // The full timeout is expected to pass here, hence 200 ms and not 5 s.
    EXPECT_FALSE(compositorOffersLayerShell(at(folder.filePath("silent")), 200ms));
    ::close(silent);
}

TEST_F(LayerShellProbe, SaysNoWithoutACompositor) {
    EXPECT_FALSE(compositorOffersLayerShell(at(folder.filePath("none")), 5s));
    // No display is named at all here, unlike the path without a socket above.
    EXPECT_FALSE(compositorOffersLayerShell(startup::SessionEnvironment{}, 5s));
}

TEST_F(LayerShellProbe, LeavesAConnectionHandedOverToQt) {
    const FakeCompositor compositor(path("handed"), {"zwlr_layer_shell_v1"});
    startup::SessionEnvironment session = at(folder.filePath("handed"));
    // The compositor does offer the layer shell; the no is expected because waylandSocket is set.
    // Such an inherited descriptor serves one connection only, so a probe using it would leave
    // none for Qt.
    session.waylandSocket = QStringLiteral("3");
    EXPECT_FALSE(compositorOffersLayerShell(session, 5s));
}

}  // namespace
