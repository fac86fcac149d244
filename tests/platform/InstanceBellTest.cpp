/*
 * Rings the bell of a running instance, a Unix socket in the user's runtime folder, and checks
 * what the socket hears. The call must go through only when the folder and the socket are this
 * user's alone. CBell plays the listening side: a caller is queued by the system, so the test can
 * ring first and listen afterwards in one thread.
 */
#include "platform/InstanceBell.h"

#include "ImageFiles.h"

#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace mirava;
namespace fs = std::filesystem;

namespace {

// A user id with no account.
constexpr uid_t OTHER_USER = 47011;

// A Unix stream socket bound at `path`, listening unless told otherwise, not blocking.
class CBell {
public:
    CBell(const fs::path& path, bool bListen) {
        // Not blocking, so that Heard() returns at once when nobody has called.
        m_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address starts as zeros and its last byte is never written, so the path always ends
        // in a zero. A path too long for the field would be cut short.
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // The umask affects the mode of the file that bind() creates, so the mode is set by hand.
        chmod(path.c_str(), 0600);
        // Without listen() the socket file exists, but a connection to it is refused.
        if (bListen) {
            EXPECT_EQ(listen(m_fd, 4), 0);
        }
    }
    ~CBell() { close(m_fd); }
    // What the first caller waiting said; empty when nobody called.
    std::string Heard() const {
        const int fd = accept(m_fd, nullptr, nullptr);
        if (fd < 0)
            return {};
        char text[16] = {};
        // What the caller sent can still be read after it has closed its end. At most 15 bytes are
        // taken, enough for the five of "show\n".
        const ssize_t nRead = read(fd, text, sizeof text - 1);
        close(fd);
        return nRead > 0 ? std::string(text, nRead) : std::string();
    }

private:
    int m_fd = -1;
};

} // namespace

TEST(InstanceBell, RingsAListeningSocketOfThisUsersAlone) {
    CTempDir runtime;
    CBell bell(runtime.Path() / INSTANCE_BELL_NAME, true);
    EXPECT_TRUE(RingInstanceBell(CPrivateFolder(runtime.Path())));
    EXPECT_EQ(bell.Heard(), "show\n");
}

TEST(InstanceBell, RingsNothingThatIsNotThisUsersOwnBell) {
    enum class EPlace { NONE, PLAIN_FILE, OPEN_SOCKET, OTHERS_SOCKET, DEAF_SOCKET, OPEN_FOLDER };
    struct SCase {
        const char* szWhat;
        EPlace ePlace;
    };
    const SCase cases[] = {
        {"no bell", EPlace::NONE},
        {"a plain file", EPlace::PLAIN_FILE},
        {"a socket others may open", EPlace::OPEN_SOCKET},
        {"another user's socket", EPlace::OTHERS_SOCKET},
        {"a socket nobody listens on", EPlace::DEAF_SOCKET},
        {"a folder others may open", EPlace::OPEN_FOLDER},
    };
    for (const SCase& test : cases) {
        SCOPED_TRACE(test.szWhat);
        if (test.ePlace == EPlace::OTHERS_SOCKET && geteuid() != 0)
            continue; // only root can give a socket away
        CTempDir runtime;
        const fs::path path = runtime.Path() / INSTANCE_BELL_NAME;
        std::unique_ptr<CBell> pBell;
        if (test.ePlace == EPlace::PLAIN_FILE)
            std::ofstream(path) << "show\n";
        else if (test.ePlace != EPlace::NONE)
            pBell = std::make_unique<CBell>(path, test.ePlace != EPlace::DEAF_SOCKET);
        // This has to follow the making of the bell, whose constructor sets the mode to 0600.
        if (test.ePlace == EPlace::OPEN_SOCKET)
            chmod(path.c_str(), 0666);
        if (test.ePlace == EPlace::OTHERS_SOCKET) {
            // Root can connect to any socket, so in this case the refusal must come from looking
            // at the owner.
            ASSERT_EQ(lchown(path.c_str(), OTHER_USER, OTHER_USER), 0);
        }
        if (test.ePlace == EPlace::OPEN_FOLDER)
            chmod(runtime.Path().c_str(), 0755);
        EXPECT_FALSE(RingInstanceBell(CPrivateFolder(runtime.Path())));
        // The return value alone would not show that a refused bell stayed silent. The deaf socket
        // is left out because it can accept no caller anyway.
        if (pBell && test.ePlace != EPlace::DEAF_SOCKET) {
            EXPECT_EQ(pBell->Heard(), "") << "nothing may reach it";
        }
    }
}
