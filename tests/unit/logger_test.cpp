// The logger's destination comes from QUORLE_LOG; each case runs in a child process because
// the destination is chosen once per process (fork: those cases are left out on Windows).
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "bridge/core/logger.hpp"

using namespace bridge::core;

#if !defined(_WIN32)
namespace {

// Runs `body` in a child with QUORLE_LOG set; returns the child's exit status.
template <typename F>
int in_child(const char* destination, F body) {
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("QUORLE_LOG", destination, 1);
        setenv("QUORLE_LOG_LEVEL", "trace", 1);
        init_logging();
        body();
        std::_Exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

std::string read_all(const std::string& path) {
    std::ifstream f(path);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(Logger, FileDestinationAppendsEveryLineInOrder) {
    // One file per run: parallel test runs share the temporary directory.
    const std::string path = ::testing::TempDir() + "quorle_log_test_" + std::to_string(getpid()) + ".txt";
    std::remove(path.c_str());
    std::ofstream(path) << "earlier\n";
    const int status = in_child(path.c_str(), [] {
        for (int i = 0; i < 1000; ++i) log(LogLevel::Trace, "quorle::test", "line " + std::to_string(i));
        // Leaving through exit() would run the writer's shutdown; _Exit would lose lines, so
        // shut down the way a host unloading the library does.
        std::exit(0);
    });
    ASSERT_TRUE(WIFEXITED(status));
    const std::string text = read_all(path);
    EXPECT_EQ(text.rfind("earlier\n", 0), 0u);
    EXPECT_NE(text.find("TRACE quorle::test: line 0\n"), std::string::npos);
    EXPECT_NE(text.find("TRACE quorle::test: line 999\n"), std::string::npos);
    EXPECT_LT(text.find("line 10\n"), text.find("line 11\n"));
    std::remove(path.c_str());
}

TEST(Logger, UnwritableFileFallsBackWithoutFailing) {
    const int status =
        in_child("/nonexistent-dir/quorle.log", [] { log(LogLevel::Error, "quorle::test", "still fine"); });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif

TEST(Logger, LevelFilterAndCapture) {
    std::vector<std::string> seen;
    set_log_capture([&](LogLevel, std::string_view target, std::string_view message) {
        seen.push_back(std::string(target) + "|" + std::string(message));
    });
    set_log_level(LogLevel::Warn);
    log(LogLevel::Info, "t", "hidden");
    log(LogLevel::Error, "t", "shown");
    set_log_capture(nullptr);
    set_log_level(LogLevel::Info);
    EXPECT_EQ(seen, (std::vector<std::string>{"t|shown"}));
}
