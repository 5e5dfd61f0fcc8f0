// The editor as a module of its own (Linux): a host that never opens the editor maps no drawing
// or windowing library, the first editor loads them and opens as before, and a module that
// cannot be loaded leaves a plug-in that plays but has no editor. Each case runs the built
// plug-in in a host process of its own (tests/probe/lazy_editor_host.cpp), since this test
// program links the drawing libraries itself.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "hosts/gui_test_fixture.hpp"
#include "hosts/outcome_deadline.hpp"
#include "quorle_test_paths.hpp"

extern char** environ;

namespace quorle::test {
namespace {

// The lazy editor host, running: its standard output and error in one pipe, its standard input
// held open until close_input().
class HostProcess {
public:
    HostProcess(const std::vector<std::string>& args, const std::vector<std::string>& extra_env) {
        int in[2];
        int out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, out[1], 2);
        std::vector<std::string> env_strings(extra_env);
        for (char** e = environ; *e; ++e) env_strings.emplace_back(*e);
        std::vector<char*> env;
        for (auto& e : env_strings) env.push_back(e.data());
        env.push_back(nullptr);
        std::vector<std::string> arg_strings(args);
        std::vector<char*> argv;
        for (auto& a : arg_strings) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), env.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        input_ = in[1];
        output_ = out[0];
    }
    ~HostProcess() {
        close_input();
        if (output_ >= 0) close(output_);
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool started() const { return pid_ > 0; }
    const std::string& output() const { return text_; }

    // Reads what the host printed until `line_start` begins a line or the deadline passes.
    bool read_until_line(const std::string& line_start, int ms = kOutcomeDeadlineMs) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!has_line(line_start)) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !read_some(static_cast<int>(left.count()))) return false;
        }
        return true;
    }
    // The rest of the line that begins with `line_start`, or "?" when there is none.
    std::string line(const std::string& line_start) const {
        const std::size_t at = find_line(line_start);
        if (at == std::string::npos) return "?";
        const std::size_t from = at + line_start.size();
        return text_.substr(from, text_.find('\n', from) - from);
    }
    void close_input() {
        if (input_ >= 0) close(input_);
        input_ = -1;
    }
    // The exit status once the host has ended (reading all it prints), or -1 at the deadline.
    int wait_exit(int ms = kOutcomeDeadlineMs) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!output_ended_) {
            if (std::chrono::steady_clock::now() > deadline) return -1;
            (void)read_some(10);
        }
        for (;;) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (std::chrono::steady_clock::now() > deadline) return -1;
            poll(nullptr, 0, 5);
        }
    }

private:
    std::size_t find_line(const std::string& line_start) const {
        if (text_.rfind(line_start, 0) == 0) return 0;
        const std::size_t at = text_.find("\n" + line_start);
        return at == std::string::npos ? at : at + 1;
    }
    bool has_line(const std::string& line_start) const {
        const std::size_t at = find_line(line_start);
        return at != std::string::npos && text_.find('\n', at) != std::string::npos;
    }
    // False at the end of the output, or when nothing came within `ms`.
    bool read_some(int ms) {
        if (output_ended_) return false;
        pollfd p{output_, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return false;
        char buffer[4096];
        const ssize_t n = read(output_, buffer, sizeof buffer);
        if (n <= 0) {
            output_ended_ = true;
            return false;
        }
        text_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    bool exited_ = false;
    bool output_ended_ = false;
    int input_ = -1;
    int output_ = -1;
    std::string text_;
};

class EditorModuleTest : public XvfbTest {
protected:
    std::vector<std::string> host_args() const {
        return {QUORLE_LAZY_EDITOR_HOST_PATH, QUORLE_CLAP_PATH,
                std::to_string(const_cast<EditorModuleTest*>(this)->parent().id())};
    }
};

TEST_F(EditorModuleTest, DrawingLibrariesAreMappedOnlyOnceTheEditorOpens) {
    HostProcess host(host_args(), {"QUORLE_LOG=stderr"});
    ASSERT_TRUE(host.started());
    ASSERT_TRUE(host.read_until_line("idle:")) << host.output();
    EXPECT_EQ(host.line("offers editor:"), " yes");
    EXPECT_EQ(host.line("idle:"), "") << "mapped by a plug-in whose editor never opened";

    ASSERT_TRUE(host.read_until_line("open:")) << host.output();
    EXPECT_EQ(host.line("editor:"), " open");
    EXPECT_NE(host.line("open:").find("libcairo"), std::string::npos) << host.output();
    EXPECT_TRUE(pump_until([] {}, [&] { return editor_painted(parent()); }, kOutcomeDeadlineMs))
        << "the editor paints in the parent window";

    host.close_input();
    EXPECT_EQ(host.wait_exit(), 0) << host.output();
    EXPECT_NE(host.output().find("audio: ok"), std::string::npos) << host.output();
    EXPECT_EQ(host.output().find("ERROR"), std::string::npos) << host.output();
}

TEST_F(EditorModuleTest, AModuleThatCannotLoadLeavesAPluginWithoutEditor) {
    HostProcess host(host_args(), {"QUORLE_LOG=stderr", "QUORLE_TEST_BREAK_EDITOR_MODULE=1"});
    ASSERT_TRUE(host.started());
    ASSERT_TRUE(host.read_until_line("editor:")) << host.output();
    EXPECT_EQ(host.line("editor:").rfind(" none", 0), 0u) << host.output();
    EXPECT_NE(host.output().find("ERROR quorle::editor_module: cannot load the editor module"), std::string::npos)
        << host.output();
    EXPECT_EQ(host.wait_exit(), 0) << host.output();
    EXPECT_NE(host.output().find("audio: ok"), std::string::npos) << "the plug-in still plays\n" << host.output();
    EXPECT_TRUE(parent().children().empty());
}

}  // namespace
}  // namespace quorle::test
