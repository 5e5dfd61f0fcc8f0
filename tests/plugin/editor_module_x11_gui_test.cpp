// The editor as a module of its own (Linux): a host that never opens the editor maps no drawing
// or windowing library, the first editor loads them and opens as before; where a memory file
// cannot be made or loaded the module is loaded from a checked copy in a folder of the user's
// own; a module that cannot be loaded at all leaves a plug-in that plays but has no editor. Each
// case runs the built plug-in in a host process of its own (tests/probe/lazy_editor_host.cpp),
// since this test program links the drawing libraries itself; that host makes the memory file
// fail through seccomp or the dynamic loader.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "hosts/gui_test_fixture.hpp"
#include "hosts/outcome_deadline.hpp"
#include "quorle_test_paths.hpp"
#include "src/elf_build_id.hpp"

// Runs the plug-in in a child process and judges it from outside, by the labelled lines it prints,
// the pixels and child windows of the X parent window this process owns, and the files under a
// temporary root. EditorModuleTest builds the child's arguments and environment from that window's
// id and that root, and HostProcess starts the child, gathers its text and reaps it. Where an
// editor opens, the order is fixed: wait for the "module:" line, see the editor painted, close the
// child's input, wait for the exit, and then search the whole log. Closing the input earlier could
// end the host before its pixels are looked at.
extern char** environ;

namespace quorle::test {
namespace {

// The lazy editor host, running: its standard output and error in one pipe, its standard input
// held open until close_input().
class HostProcess {
public:
    // Leaves pid_ at -1 when a pipe or the spawn fails, so started() has to be asserted before
    // anything is read. args[0] must be a path to the program, as posix_spawn does not search
    // PATH.
    HostProcess(const std::vector<std::string>& args, const std::vector<std::string>& extra_env) {
        int in[2];
        int out[2];
        // Close-on-exec keeps this process's pipe ends out of the child; the descriptors
        // duplicated onto 0, 1 and 2 do not inherit the flag. If the child held a copy of in[1],
        // close_input() would never give it an end of input.
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, out[1], 2);
        // The extra entries go before the inherited ones: HOME, for one, then appears twice, and
        // glibc's getenv returns the first match.
        std::vector<std::string> env_strings(extra_env);
        for (char** e = environ; *e; ++e) env_strings.emplace_back(*e);
        std::vector<char*> env;
        // The pointers are taken only once env_strings is complete, since a growing vector moves
        // its strings and would leave earlier pointers dangling. The same holds for argv below.
        for (auto& e : env_strings) env.push_back(e.data());
        env.push_back(nullptr);
        std::vector<std::string> arg_strings(args);
        std::vector<char*> argv;
        for (auto& a : arg_strings) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), env.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        // This process must give up its own write end, or read() would not report the end of the
        // output after the child has gone and wait_exit() would run to its deadline.
        close(out[1]);
        input_ = in[1];
        output_ = out[0];
    }
    ~HostProcess() {
        close_input();
        if (output_ >= 0) close(output_);
        // A child that wait_exit() has reaped must not be signalled, because its process id may
        // already belong to another process. One still running, as after a failed assertion, is
        // killed and reaped here.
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
        // The text already gathered is searched first, so a line that came in with an earlier read
        // is found without waiting. False means the deadline passed or the output ended without
        // the line.
        while (!has_line(line_start)) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !read_some(static_cast<int>(left.count()))) return false;
        }
        return true;
    }
    // The rest of the line that begins with `line_start`, or "?" when there is none.
    std::string line(const std::string& line_start) const {
        // The text after the label is kept exactly: "editor: open" gives " open" for "editor:",
        // with its space, and a bare "idle:" gives an empty string. That differs from "?", so a
        // missing line cannot pass for an empty one.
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
        // The pipe is drained before the child is reaped, as a child blocked on a full pipe could
        // not exit. read_some() returns false for a mere timeout too, so the loop goes by
        // output_ended_. Both loops share one deadline.
        while (!output_ended_) {
            if (std::chrono::steady_clock::now() > deadline) return -1;
            (void)read_some(10);
        }
        for (;;) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                // A death by signal is reported the way shells do it: SIGKILL, number 9, gives
                // 137, so a crash cannot look like an exit status of 0.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (std::chrono::steady_clock::now() > deadline) return -1;
            poll(nullptr, 0, 5);
        }
    }

private:
    std::size_t find_line(const std::string& line_start) const {
        // A label counts only at the start of the text or just after a newline, so the same words
        // inside a log message do not match. The first such line wins, and the added 1 steps over
        // the newline.
        if (text_.rfind(line_start, 0) == 0) return 0;
        const std::size_t at = text_.find("\n" + line_start);
        return at == std::string::npos ? at : at + 1;
    }
    bool has_line(const std::string& line_start) const {
        const std::size_t at = find_line(line_start);
        // The closing newline is required because a read can stop in the middle of a line: with
        // only "editor: op" received, line() would return a cut value.
        return at != std::string::npos && text_.find('\n', at) != std::string::npos;
    }
    // False at the end of the output, or when nothing came within `ms`.
    bool read_some(int ms) {
        if (output_ended_) return false;
        pollfd p{output_, POLLIN, 0};
        // A timeout leaves output_ended_ unset, so the caller may try again. When the child closes
        // its end, poll() wakes as well and the read below returns 0, which marks the end for
        // good.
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

// A file that cannot be opened reads as an empty string, with no error of its own.
std::string editor_module_read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The module as the plug-in embeds it.
const std::string& editor_module_bytes() {
    // Read once and shared: the tests compare copies with these bytes, spoil them to make bad
    // copies and take the build id from them.
    static const std::string bytes = editor_module_read_file(QUORLE_EDITOR_MODULE_FILE_PATH);
    return bytes;
}

// This id is part of both the memory file's name and the copy's file name, so the tests can
// predict the exact path the host reports.
std::string editor_module_build_id() {
    const auto& bytes = editor_module_bytes();
    return quorle::elf_build_id({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()});
}

// The folders the plug-in's environment names are made fresh for each test under a temporary
// folder: runtime (XDG_RUNTIME_DIR), cache (XDG_CACHE_HOME) and home (HOME).
class EditorModuleTest : public XvfbTest {
protected:
    void SetUp() override {
        XvfbTest::SetUp();
        // root_ stays empty when the test is skipped or mkdtemp fails, and TearDown relies on that
        // to know there is nothing to delete.
        if (IsSkipped()) return;
        std::string pattern = (std::filesystem::temp_directory_path() / "quorle-editor-module-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        for (const char* name : {"runtime", "cache", "home"}) std::filesystem::create_directory(root_ / name);
        // create_directory leaves the mode to the umask; this sets 0700, the mode the XDG
        // specification asks of a runtime directory.
        std::filesystem::permissions(root_ / "runtime", std::filesystem::perms::owner_all);
    }
    void TearDown() override {
        if (!root_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(root_, ignored);
        }
        XvfbTest::TearDown();
    }

    // SetUp makes only the parent of this folder and of cache_folder(). If either exists after a
    // run, the plug-in or the test's own preparation made it.
    std::filesystem::path runtime_folder() const { return root_ / "runtime" / "quorle"; }
    std::filesystem::path cache_folder() const { return root_ / "cache" / "quorle"; }
    std::filesystem::path copy_in(const std::filesystem::path& folder) const {
        return folder / ("editor-" + editor_module_build_id() + ".so");
    }

    std::vector<std::string> host_args(const std::vector<std::string>& options = {}) {
        std::vector<std::string> args{QUORLE_LAZY_EDITOR_HOST_PATH};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(QUORLE_CLAP_PATH);
        args.push_back(std::to_string(parent().id()));
        return args;
    }
    std::vector<std::string> host_env() const {
        // Logging to stderr puts the plug-in's messages into the pipe HostProcess reads, which is
        // what lets the tests search output() for WARN and ERROR.
        return {"QUORLE_LOG=stderr", "XDG_RUNTIME_DIR=" + (root_ / "runtime").string(),
                "XDG_CACHE_HOME=" + (root_ / "cache").string(), "HOME=" + (root_ / "home").string()};
    }

    // Runs the host with `options` until its editor is open and painted; `module` is the file the
    // module was mapped from.
    void expect_editor_opens(const std::vector<std::string>& options, std::string* module) {
        // Cases share one parent window. A window left by the previous host could satisfy the
        // paint check below before the new editor has drawn anything.
        ASSERT_TRUE(pump_until([] {}, [&] { return parent().children().empty(); }, kOutcomeDeadlineMs))
            << "the editor of the case before is gone";
        HostProcess host(host_args(options), host_env());
        ASSERT_TRUE(host.started());
        ASSERT_TRUE(host.read_until_line("module:")) << host.output();
        EXPECT_EQ(host.line("editor:"), " open") << host.output();
        EXPECT_TRUE(pump_until([] {}, [&] { return editor_painted(parent()); }, kOutcomeDeadlineMs))
            << "the editor paints in the parent window\n"
            << host.output();
        host.close_input();
        EXPECT_EQ(host.wait_exit(), 0) << host.output();
        EXPECT_NE(host.output().find("audio: ok"), std::string::npos) << host.output();
        EXPECT_EQ(host.output().find("ERROR"), std::string::npos) << host.output();
        *module = host.line("module: ");
        // Kept in the fixture because the host object ends with this function, while callers still
        // look for case-specific warnings.
        output_ = host.output();
    }

    // The copy at `path` is the module, a file of the user's alone that nobody may change, in a
    // folder of the user's alone.
    static void expect_checked_copy(const std::filesystem::path& path) {
        // lstat reports a symbolic link as a link, so a link to a perfect file still fails the
        // regular-file check.
        struct stat st {};
        ASSERT_EQ(lstat(path.c_str(), &st), 0) << path;
        EXPECT_TRUE(S_ISREG(st.st_mode));
        // 0500 is read and execute for the owner alone. The mask 07777 also takes in the set-id
        // and sticky bits, so none of those may be set either.
        EXPECT_EQ(st.st_mode & 07777, 0500u);
        EXPECT_EQ(st.st_uid, geteuid());
        // Compared inside EXPECT_TRUE so that a mismatch prints the path and not two whole
        // binaries.
        EXPECT_TRUE(editor_module_read_file(path) == editor_module_bytes()) << path << " holds other bytes";
        ASSERT_EQ(lstat(path.parent_path().c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        std::size_t files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(path.parent_path())) {
            (void)entry;
            ++files;
        }
        EXPECT_EQ(files, 1u) << "the temporary file is gone";
    }

    std::filesystem::path root_;
    std::string output_;
};

TEST_F(EditorModuleTest, DrawingLibrariesAreMappedOnlyOnceTheEditorOpens) {
    HostProcess host(host_args(), host_env());
    ASSERT_TRUE(host.started());
    ASSERT_TRUE(host.read_until_line("idle:")) << host.output();
    EXPECT_EQ(host.line("offers editor:"), " yes");
    // An empty rest means that no library was listed. The libcairo check after the editor opens
    // shows that the same kind of listing does name libraries once they are mapped.
    EXPECT_EQ(host.line("idle:"), "") << "mapped by a plug-in whose editor never opened";

    ASSERT_TRUE(host.read_until_line("module:")) << host.output();
    EXPECT_EQ(host.line("editor:"), " open");
    EXPECT_NE(host.line("open:").find("libcairo"), std::string::npos) << host.output();
    // Linux lists a mapped memfd under "/memfd:", its name and " (deleted)", so this text proves
    // that the module came from memory and not from a file on disk.
    EXPECT_EQ(host.line("module: "), "/memfd:quorle-editor-" + editor_module_build_id() + " (deleted)")
        << host.output();
    EXPECT_TRUE(pump_until([] {}, [&] { return editor_painted(parent()); }, kOutcomeDeadlineMs))
        << "the editor paints in the parent window";

    host.close_input();
    EXPECT_EQ(host.wait_exit(), 0) << host.output();
    EXPECT_NE(host.output().find("audio: ok"), std::string::npos) << host.output();
    EXPECT_EQ(host.output().find("ERROR"), std::string::npos) << host.output();
    EXPECT_FALSE(std::filesystem::exists(runtime_folder())) << "a memory file needs no copy on disk";
    EXPECT_FALSE(std::filesystem::exists(cache_folder()));
}

TEST_F(EditorModuleTest, WhereTheMemoryFileFailsTheEditorOpensFromACheckedCopy) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        // Whether this case must end with the module loaded from disk. If false, it must still
        // come from a memory file and leave no runtime folder.
        bool from_copy;
    };
    const Case cases[] = {
        {"memory files refused (vm.memfd_noexec=2)", {"--memfd=refuse"}, true},
        {"the memory file does not load", {"--break=memory-file"}, true},
        {"a kernel without MFD_EXEC: the memory file is made without it", {"--memfd=old-kernel"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy left by the case before would otherwise be there to load, and this case would not
        // show that one gets written.
        std::filesystem::remove_all(runtime_folder());
        std::string module;
        expect_editor_opens(c.options, &module);
        if (!c.from_copy) {
            EXPECT_EQ(module.rfind("/memfd:quorle-editor", 0), 0u) << output_;
            EXPECT_FALSE(std::filesystem::exists(runtime_folder()));
            continue;
        }
        EXPECT_EQ(module, copy_in(runtime_folder()).string()) << output_;
        expect_checked_copy(copy_in(runtime_folder()));
        EXPECT_NE(output_.find("WARN quorle::editor_module: the editor module does not load from a memory file"),
                  std::string::npos)
            << output_;
        EXPECT_FALSE(std::filesystem::exists(cache_folder())) << "the runtime folder comes first";
    }
    // The copy is named by the build id that also names the module's debug file.
    const std::string id = editor_module_build_id();
    // 40 hex digits are a 20-byte id. Debuggers look up debug files by splitting it after two
    // digits: an id starting "abcdef" lies at .build-id/ab/cdef and so on, ending in ".debug".
    ASSERT_EQ(id.size(), 40u);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(QUORLE_DEBUG_ROOT_PATH) / ".build-id" / id.substr(0, 2) /
                                        (id.substr(2) + ".debug")));
}

TEST_F(EditorModuleTest, ACopyThatIsNotTheModuleIsReplacedNotLoaded) {
    const auto& module = editor_module_bytes();
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path& copy)> spoil;
    };
    const Case cases[] = {
        {"one byte changed in its code",
         [&](const std::filesystem::path& copy) {
             std::string bytes = module;
             // XOR with a nonzero value is sure to change the byte, and the length stays the same,
             // so a comparison of sizes could not tell this file from the module.
             bytes[bytes.size() / 2] ^= 0x5a;
             std::ofstream(copy, std::ios::binary) << bytes;
         }},
        {"cut short",
         [&](const std::filesystem::path& copy) { std::ofstream(copy, std::ios::binary) << module.substr(0, 4096); }},
        {"the right bytes, writable by others",
         [&](const std::filesystem::path& copy) {
             std::ofstream(copy, std::ios::binary) << module;
             std::filesystem::permissions(copy, std::filesystem::perms::all);
         }},
        {"a symbolic link to the right bytes",
         [&](const std::filesystem::path& copy) {
             const auto elsewhere = root_ / "elsewhere.so";
             std::ofstream(elsewhere, std::ios::binary) << module;
             // The target gets mode 0500, just what a good copy has, so what sets this case apart
             // is the link itself.
             std::filesystem::permissions(elsewhere,
                                          std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
             std::filesystem::create_symlink(elsewhere, copy);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(runtime_folder());
        std::filesystem::create_directory(runtime_folder());
        // The folder is given the mode expect_checked_copy() asks for, so that the fault lies in
        // the copy and not in the folder around it.
        std::filesystem::permissions(runtime_folder(), std::filesystem::perms::owner_all);
        const auto copy = copy_in(runtime_folder());
        c.spoil(copy);
        std::string loaded;
        expect_editor_opens({"--memfd=refuse"}, &loaded);
        EXPECT_EQ(loaded, copy.string()) << output_;
        expect_checked_copy(copy);
        // The path is the same before and after, so this message, with the byte and mode checks
        // above, tells a replacement from a load of the spoiled file.
        EXPECT_NE(output_.find("WARN quorle::editor_module: replaced " + copy.string()), std::string::npos) << output_;
    }
}

TEST_F(EditorModuleTest, AFolderThatIsNotTheUsersOwnIsNotUsed) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path& folder)> spoil;
    };
    const auto elsewhere = root_ / "elsewhere";
    const Case cases[] = {
        {"a symbolic link to another folder",
         [&](const std::filesystem::path& folder) {
             std::filesystem::create_directory(elsewhere);
             std::filesystem::create_symlink(elsewhere, folder);
         }},
        {"a folder of another user",
         [&](const std::filesystem::path& folder) {
             std::filesystem::create_directory(folder);
             // Only the superuser can give a folder away; CI runs as root.
             if (chown(folder.c_str(), 4242, 4242) != 0) std::filesystem::remove(folder);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // remove_all deletes a symbolic link without following it, so the link's target has to be
        // listed separately.
        for (const auto& folder : {runtime_folder(), cache_folder(), elsewhere}) std::filesystem::remove_all(folder);
        c.spoil(runtime_folder());
        // A refused chown removed the folder again, and its absence here marks the case as one
        // this user cannot set up. In the link case exists() follows the link to a real folder and
        // gives true.
        if (!std::filesystem::exists(runtime_folder())) {
            std::printf("[  NOTE    ] %s: not tried (needs the superuser)\n", c.name);
            continue;
        }
        std::string loaded;
        expect_editor_opens({"--memfd=refuse"}, &loaded);
        EXPECT_EQ(loaded, copy_in(cache_folder()).string()) << "the cache folder is used instead\n" << output_;
        expect_checked_copy(copy_in(cache_folder()));
        EXPECT_NE(
            output_.find("WARN quorle::editor_module: no copy of the editor module in " + runtime_folder().string()),
            std::string::npos)
            << output_;
        // Only the link case makes this folder. Anything in it would have been written through the
        // link.
        if (std::filesystem::exists(elsewhere)) {
            EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
        }
        // The link is left out because is_empty would follow it to the folder just checked.
        // Another user's folder must have stayed empty too.
        if (!std::filesystem::is_symlink(runtime_folder())) {
            EXPECT_TRUE(std::filesystem::is_empty(runtime_folder()));
        }
    }
}

TEST_F(EditorModuleTest, AModuleThatCannotLoadLeavesAPluginWithoutEditor) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::function<void()> prepare;
    };
    const Case cases[] = {
        {"neither the memory file nor the copy loads", {"--break=all"}, [] {}},
        {"memory files refused and no folder of the user's",
         {"--memfd=refuse"},
         [&] {
             std::filesystem::create_directory(root_ / "elsewhere");
             std::filesystem::create_symlink(root_ / "elsewhere", runtime_folder());
             std::filesystem::create_symlink(root_ / "elsewhere", cache_folder());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // create_symlink throws when its path already exists, so both places are cleared before a
        // case prepares them.
        for (const auto& folder : {runtime_folder(), cache_folder()}) std::filesystem::remove_all(folder);
        c.prepare();
        HostProcess host(host_args(c.options), host_env());
        ASSERT_TRUE(host.started());
        ASSERT_TRUE(host.read_until_line("editor:")) << host.output();
        // Only the start is compared, so the host may add more after " none".
        EXPECT_EQ(host.line("editor:").rfind(" none", 0), 0u) << host.output();
        // Checked before the exit, so the error has to be in the pipe by the time the "editor:"
        // line is complete.
        EXPECT_NE(host.output().find("ERROR quorle::editor_module: cannot load the editor module"), std::string::npos)
            << host.output();
        // The input is still open here: without an editor the host is expected to end by itself,
        // not to wait for close_input().
        EXPECT_EQ(host.wait_exit(), 0) << host.output();
        EXPECT_NE(host.output().find("audio: ok"), std::string::npos) << "the plug-in still plays\n" << host.output();
        EXPECT_TRUE(parent().children().empty());
    }
}

}  // namespace
}  // namespace quorle::test
