// file_cost_bench DIR: what the machine at hand charges for the system calls
// the codec is made of, printed as JSON. The codec spends most of its time in
// the kernel, so its ratios against a peer that spends its time in its own
// code move with these costs from one machine to another:
//   syscall_ns      one trivial system call (getppid)
//   file_cycle_us   create a file in DIR, write 2 KB, close, remove it
//   replace_us      write a second file and rename it over the first
//   swap_us         the same, swapping the two names and removing the old file
// The last two differ on ext4, where a rename onto an existing file makes the
// kernel write the renamed file's data out before the rename completes.
#include "program_usage.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int kRounds = 2000;

double Microseconds(std::chrono::steady_clock::duration Span) {
    return std::chrono::duration<double, std::micro>(Span).count();
}

bool WriteFile(const std::string& Path) {
    static const std::string bytes(2048, 'x');
    const int fd = open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool written = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    return close(fd) == 0 && written;
}

// Microseconds a round of Step, or -1 when a round failed.
template <typename Step>
double PerRound(Step step) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kRounds; ++i)
        if (!step()) return -1;
    return Microseconds(std::chrono::steady_clock::now() - start) / kRounds;
}

}  // namespace

const char* const kUsage = "usage: file_cost_bench DIR\n";

int main(int argc, char** argv) {
    if (AnswerHelp(argc, argv, kUsage)) return 0;
    if (argc != 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string part = std::string(argv[1]) + "/cost-part";
    const std::string temp = std::string(argv[1]) + "/cost-temp";
    const double syscallUs = PerRound([] { return getppid() > 0; });
    const double cycleUs = PerRound([&] { return WriteFile(part) && unlink(part.c_str()) == 0; });
    const double replaceUs = PerRound([&] {
        return WriteFile(part) && WriteFile(temp) && rename(temp.c_str(), part.c_str()) == 0 &&
               unlink(part.c_str()) == 0;
    });
    const double swapUs = PerRound([&] {
        return WriteFile(part) && WriteFile(temp) &&
               renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, part.c_str(), RENAME_EXCHANGE) == 0 &&
               unlink(temp.c_str()) == 0 && unlink(part.c_str()) == 0;
    });
    unlink(part.c_str());
    unlink(temp.c_str());
    if (cycleUs < 0 || replaceUs < 0 || swapUs < 0) {
        std::perror("file_cost_bench");
        return 1;
    }
    std::printf("{\"syscall_ns\":%.0f,\"file_cycle_us\":%.1f,\"replace_us\":%.1f,\"swap_us\":%.1f}\n",
                syscallUs * 1000, cycleUs, replaceUs, swapUs);
    return 0;
}
