/*
 * Builds a scratch directory holding a regular file, a symlink to it, a FIFO, a bound Unix socket
 * and a subdirectory. It checks that sys::NotARegularFile returns an empty string for the file and
 * the link, and a description or strerror text for every other path, including a missing path and
 * /dev/null.
 */
#include "source_file.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// What is no file is told at once, before anything opens it (a FIFO's open
// would wait for a writer); a regular file, also through a link, passes.
TEST(NotARegularFile, NamesWhatAPathIsInsteadOfAFile) {
    const fs::path dir = fs::temp_directory_path() / ("source-file-" + std::to_string(getpid()));
    // Clears anything left under the same pid-based name before the paths are built.
    fs::remove_all(dir);
    fs::create_directories(dir / "folder");
    std::ofstream(dir / "mail.pst") << "x";
    fs::create_symlink(dir / "mail.pst", dir / "link.pst");
    ASSERT_EQ(mkfifo((dir / "fifo.pst").c_str(), 0600), 0);
    const int unixSocket = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, (dir / "socket.pst").c_str(), sizeof address.sun_path - 1);
    // Binding to a filesystem path is what makes the socket file exist on disk for the check
    // below.
    ASSERT_EQ(bind(unixSocket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const struct {
        fs::path path;
        std::string why;
    } cases[] = {
        {dir / "mail.pst", ""},
        {dir / "link.pst", ""},
        {dir / "missing.pst", std::strerror(ENOENT)},
        {dir / "folder", "a directory, not a file"},
        {dir / "fifo.pst", "a FIFO, not a file"},
        {dir / "socket.pst", "a socket, not a file"},
        {"/dev/null", "a device, not a file"},
    };
    for (const auto& c : cases) EXPECT_EQ(sys::NotARegularFile(c.path.string()), c.why) << c.path;
    close(unixSocket);
    fs::remove_all(dir);
}

}  // namespace
