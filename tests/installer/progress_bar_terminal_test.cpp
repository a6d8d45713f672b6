#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "installer/progress_bar.hpp"
#include "runtime/console.hpp"

namespace quorvel::test {
namespace {

/// Standard output and error on one pseudo-terminal, as when a user runs the launcher from a
/// shell; text() gives back the streams and returns everything written meanwhile.
class SharedTerminal {
public:
    SharedTerminal() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(master_, 0);
        EXPECT_EQ(::grantpt(master_), 0);
        EXPECT_EQ(::unlockpt(master_), 0);
        slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
        EXPECT_GE(slave_, 0);
        termios raw{};
        ::tcgetattr(slave_, &raw);
        ::cfmakeraw(&raw);  // bytes as written: no "\n" turned into "\r\n"
        ::tcsetattr(slave_, TCSANOW, &raw);
        winsize size{.ws_row = 24, .ws_col = 80, .ws_xpixel = 0, .ws_ypixel = 0};
        ::ioctl(slave_, TIOCSWINSZ, &size);
        reader_ = std::thread([this] {
            char buffer[4096];
            for (ssize_t n; (n = ::read(master_, buffer, sizeof buffer)) > 0;)
                written_.append(buffer, static_cast<std::size_t>(n));
        });
        std::fflush(stdout);
        std::fflush(stderr);
        saved_out_ = ::dup(1);
        saved_err_ = ::dup(2);
        ::dup2(slave_, 1);
        ::dup2(slave_, 2);
    }

    std::string text() {
        std::fflush(stdout);
        std::fflush(stderr);
        ::dup2(saved_out_, 1);
        ::dup2(saved_err_, 2);
        ::close(saved_out_);
        ::close(saved_err_);
        ::close(slave_);  // the last end of the terminal: the reader sees its end
        reader_.join();
        ::close(master_);
        return written_;
    }

private:
    int master_ = -1, slave_ = -1, saved_out_ = -1, saved_err_ = -1;
    std::thread reader_;
    std::string written_;
};

TEST(ProgressBarOnATerminal, LinesFromAnotherThreadNeverLandInsideABarRow) {
    constexpr int count = 300;
    SharedTerminal terminal;
    std::thread lines([] {
        for (int i = 0; i < count; ++i) (i % 2 ? console::err : console::out)("line " + std::to_string(i));
    });
    for (int i = 0; i < count; ++i) {
        installer::ProgressBar bar(100);
        bar.set_position(50);     // the first redraw of a bar is never held back
        if (i % 2) bar.finish();  // else the bar ends unfinished, as a broken download's does
    }
    lines.join();
    const std::string text = terminal.text();

    // Every row is either one console line, whole, or a bar's redraws ("\r" and the bar's row).
    const std::regex console_line("line ([0-9]+)");
    std::vector<int> seen;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string row = text.substr(start, end - start);
        SCOPED_TRACE(row);
        std::smatch number;
        if (std::regex_match(row, number, console_line)) {
            seen.push_back(std::stoi(number[1]));
        } else {
            EXPECT_TRUE(row.starts_with('\r')) << "neither a line nor a bar row";
            EXPECT_EQ(row.find("line "), std::string::npos) << "a line inside a bar row";
        }
    }
    EXPECT_EQ(start, text.size()) << "the last row is left open";
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) EXPECT_EQ(seen[static_cast<std::size_t>(i)], i);
}

}  // namespace
}  // namespace quorvel::test
