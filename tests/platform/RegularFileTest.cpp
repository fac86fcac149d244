// Files the user names are read whole, and what is no regular file is refused at once: a FIFO
// without a writer never makes the reader wait.

#include "platform/RegularFile.h"

#include "Bounded.h"
#include "ImageFiles.h"

#include <fcntl.h>
#include <fstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace mirava;
using namespace std::chrono_literals;

namespace {

// Reads `path` within a bound: a hang stops the program.
bool Read(const std::filesystem::path& path, std::size_t nMaxBytes,
          std::vector<std::uint8_t>& contents, std::string& problem) {
    // The lambda writes this local and the caller's objects by reference. That holds because
    // FinishWithin either joins the thread before returning or aborts the program.
    bool bRead = false;
    FinishWithin(10s, "reading a file the user named",
                 [&] { bRead = ReadRegularFile(path.string(), nMaxBytes, contents, problem); });
    return bRead;
}

} // namespace

TEST(RegularFile, ReadsRegularFilesWholeAndRefusesEverythingElseAtOnce) {
    CTempDir dir;
    std::ofstream(dir.Path() / "text") << "twelve bytes";
    // Constructing the stream already creates the file; nothing is written, so it stays at zero
    // bytes.
    std::ofstream(dir.Path() / "empty").flush();
    std::filesystem::create_symlink(dir.Path() / "text", dir.Path() / "link");
    ASSERT_EQ(mkfifo((dir.Path() / "pipe").c_str(), 0600), 0);
    std::filesystem::create_symlink(dir.Path() / "pipe", dir.Path() / "link-to-pipe");
    const int nSocket = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (dir.Path() / "socket").string();
    // The copy adds no terminator. Leaving out the last byte of the zeroed array keeps the path
    // terminated even if it had to be cut.
    socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
    // Binding is what creates the socket's entry in the folder, so it must come before the table
    // is tried.
    ASSERT_EQ(bind(nSocket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    const struct {
        std::filesystem::path path;
        // An empty string is different from null here: the empty file must be read successfully
        // and give no bytes.
        const char* szContents; // null: refused
        const char* szProblem;
    } cases[] = {
        {dir.Path() / "text", "twelve bytes", ""},
        {dir.Path() / "empty", "", ""},
        {dir.Path() / "link", "twelve bytes", ""},
        {dir.Path() / "absent", nullptr, "no such file"},
        {dir.Path() / "text" / "under-a-file", nullptr, "no such file"},
        {dir.Path(), nullptr, "a folder, not a file"},
        {dir.Path() / "pipe", nullptr, "a named pipe, not a file"},
        {dir.Path() / "link-to-pipe", nullptr, "a named pipe, not a file"},
        {"/dev/null", nullptr, "a device, not a file"},
        {socketPath, nullptr, "a socket, not a file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // The vector starts with old bytes, so a read that appended to them would fail. The empty
        // file must leave it with no bytes at all.
        std::vector<std::uint8_t> contents{1, 2, 3};
        std::string problem;
        EXPECT_EQ(Read(c.path, 100, contents, problem), c.szContents != nullptr);
        EXPECT_EQ(problem, c.szProblem);
        // After a refusal only the result and the problem text are checked here, and there is no
        // expected text to compare.
        if (c.szContents) {
            EXPECT_EQ(std::string(contents.begin(), contents.end()), c.szContents);
        }
    }
    close(nSocket);

    // The descriptor is not handed to programs started later.
    std::string problem;
    const int fd = OpenRegularFile((dir.Path() / "text").string(), problem);
    ASSERT_GE(fd, 0) << problem;
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    close(fd);
    EXPECT_EQ(OpenRegularFile((dir.Path() / "pipe").string(), problem), -1);
}

TEST(RegularFile, AFileOverTheLimitIsRefusedNamingIt) {
    CTempDir dir;
    std::ofstream(dir.Path() / "ten") << "0123456789";
    std::vector<std::uint8_t> contents;
    std::string problem;
    // The limit is inclusive: ten bytes pass with a limit of 10 and are refused with a limit of 9.
    EXPECT_TRUE(Read(dir.Path() / "ten", 10, contents, problem));
    EXPECT_EQ(contents.size(), 10u);
    EXPECT_FALSE(Read(dir.Path() / "ten", 9, contents, problem));
    EXPECT_EQ(problem, "larger than 9 bytes");
    // The vector still held the ten bytes of the successful read above, so the refusal must have
    // cleared it.
    EXPECT_TRUE(contents.empty());

    // The file grows to 3145729 bytes, one more than 3 MB counted as 3 x 1048576. Only its length
    // matters, so no data has to be written. The message now gives the limit in MB, where the
    // limit of 9 was given in bytes.
    std::filesystem::resize_file(dir.Path() / "ten", (std::size_t{3} << 20) + 1);
    EXPECT_FALSE(Read(dir.Path() / "ten", std::size_t{3} << 20, contents, problem));
    EXPECT_EQ(problem, "larger than 3 MB");
}
