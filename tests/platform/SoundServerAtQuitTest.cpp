// Once the program quits, nothing connects to the sound server any more: a
// recording's sound device, a movie's sound output and the microphone's
// permission check asked for then give up before they connect. The stop is for good: the case quits
// in a child process of its own.

#include "platform/AudioSource.h"
#include "platform/PermissionProbe.h"
#include "platform/SoundOutput.h"
#include "platform/WorkerPools.h"
#include "support/QuittingChild.h"
#include "support/TempDir.h"

#include <QFile>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <variant>

namespace {

// A sound server that only listens: whoever connects waits in its queue,
// unanswered, until it is counted.
class ListeningServer {
public:
    explicit ListeningServer(const QString& path) {
        const QByteArray name = QFile::encodeName(path);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (std::size_t(name.size()) >= sizeof address.sun_path) {
            return;
        }
        std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd_ >= 0 &&
            (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
             ::listen(fd_, 16) != 0)) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~ListeningServer() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    ListeningServer(const ListeningServer&) = delete;
    ListeningServer& operator=(const ListeningServer&) = delete;

    bool listens() const { return fd_ >= 0; }

    // How many connected since the last count.
    int connections() {
        int count = 0;
        for (int client; (client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
            ::close(client);
            ++count;
        }
        return count;
    }

private:
    int fd_ = -1;
};

void checkMicrophone() {
    EXPECT_FALSE(
        platform::PermissionProbe::system().status(platform::Permission::microphone).granted);
}

TEST(SoundServerAtQuit, NothingConnectsOnceTheQuitBegan) {
    testsupport::expectInQuittingChild([] {
        testsupport::TempDir folder;
        const QString socket = folder.file(QStringLiteral("native"));
        ListeningServer server(socket);
        ASSERT_TRUE(server.listens());
        qputenv("PULSE_SERVER", QFile::encodeName(QStringLiteral("unix:") + socket));
        // The sound library makes a cookie as it connects: here, not in the
        // configuration folder.
        qputenv("PULSE_COOKIE", QFile::encodeName(folder.file(QStringLiteral("cookie"))));
        // The server is the one asked (it never answers: the check gives up
        // after its half second).
        checkMicrophone();
        ASSERT_EQ(server.connections(), 1) << "the permission check did not ask this server";

        platform::WorkerPools::beginStopping();
        const struct {
            const char* what;
            std::function<void()> begin;
        } cases[] = {
            {"a recording's sound device",
             [] {
                 auto opened = platform::AudioSource::open(
                     platform::AudioSource::Device::systemOutput, [](platform::AudioChunk) {},
                     [](const QString&) {});
                 EXPECT_TRUE(std::holds_alternative<QString>(opened));
             }},
            {"a movie's sound output",
             [] {
                 EXPECT_TRUE(std::holds_alternative<QString>(
                     platform::SoundOutput::open(QStringLiteral("Test"))));
             }},
            {"the microphone's permission", checkMicrophone},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            c.begin();
            EXPECT_EQ(server.connections(), 0) << "it connected to the sound server after the quit";
        }
    });
}

} // namespace
