#include "src/editor_module_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace quorle {

namespace {

constexpr char kFolderName[] = "quorle";
constexpr mode_t kFolderMode = 0700;
// Readable and loadable by the user alone, and not writable: a copy is never changed in place.
constexpr mode_t kCopyMode = 0500;
constexpr mode_t kWritingMode = 0700;
constexpr std::size_t kCompareChunkBytes = 64 * 1024;
constexpr int kTemporaryNameAttempts = 64;

class OwnedFd {
public:
    explicit OwnedFd(int fd = -1) : fd_(fd) {}
    OwnedFd(OwnedFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    OwnedFd& operator=(OwnedFd&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~OwnedFd() {
        if (fd_ >= 0) close(fd_);
    }
    int get() const { return fd_; }
    bool ok() const { return fd_ >= 0; }
    // Closes now, reporting whether the last writes reached the file.
    bool close_checked() { return close(std::exchange(fd_, -1)) == 0; }

private:
    int fd_;
};

std::string failure(const std::string& what) { return what + ": " + std::strerror(errno); }

std::string parent_of(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// `folder`, created when missing, opened as a folder that is not a symbolic link and belongs to
// this user; access for others is taken away. Invalid (with the reason) otherwise.
OwnedFd open_private_folder(const std::string& folder, std::string* why) {
    (void)mkdir(parent_of(folder).c_str(), kFolderMode);
    if (mkdir(folder.c_str(), kFolderMode) != 0 && errno != EEXIST) {
        *why = failure("cannot create " + folder);
        return OwnedFd{};
    }
    OwnedFd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir.ok()) {
        *why = (errno == ELOOP || errno == ENOTDIR) ? folder + " is a symbolic link or not a folder"
                                                    : failure("cannot open " + folder);
        return OwnedFd{};
    }
    struct stat st {};
    if (fstat(dir.get(), &st) != 0) {
        *why = failure("cannot read " + folder);
        return OwnedFd{};
    }
    if (st.st_uid != geteuid()) {
        *why = folder + " belongs to another user";
        return OwnedFd{};
    }
    if ((st.st_mode & 077) != 0 && fchmod(dir.get(), kFolderMode) != 0) {
        *why = failure("cannot make " + folder + " private");
        return OwnedFd{};
    }
    return dir;
}

bool read_exactly(int fd, unsigned char* into, std::size_t size, off_t at) {
    while (size > 0) {
        const ssize_t n = pread(fd, into, size, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        into += n;
        size -= static_cast<std::size_t>(n);
        at += n;
    }
    return true;
}

// Whether `name` in `dir` is a regular file of this user's that nobody else may change, holding
// exactly `module`'s bytes.
bool holds_module(int dir, const std::string& name, std::span<const unsigned char> module) {
    const OwnedFd file(openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file.ok()) return false;
    struct stat st {};
    if (fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 022) != 0 ||
        static_cast<std::size_t>(st.st_size) != module.size())
        return false;
    std::string chunk(kCompareChunkBytes, '\0');
    auto* buffer = reinterpret_cast<unsigned char*>(chunk.data());
    for (std::size_t at = 0; at < module.size(); at += kCompareChunkBytes) {
        const std::size_t n = std::min(kCompareChunkBytes, module.size() - at);
        if (!read_exactly(file.get(), buffer, n, static_cast<off_t>(at)) ||
            std::memcmp(buffer, module.data() + at, n) != 0)
            return false;
    }
    return true;
}

// Writes `module` to a new temporary file in `dir` and renames it to `name`, replacing whatever
// had that name (a link is replaced, never followed).
bool write_copy(int dir, const std::string& name, std::span<const unsigned char> module, std::string* why) {
    static std::atomic<unsigned> serial{0};
    std::string temporary;
    OwnedFd file;
    for (int attempt = 0; attempt < kTemporaryNameAttempts && !file.ok(); ++attempt) {
        temporary = "." + name + "." + std::to_string(getpid()) + "." + std::to_string(serial++) + ".tmp";
        file =
            OwnedFd(openat(dir, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kWritingMode));
        if (!file.ok() && errno != EEXIST) break;
    }
    if (!file.ok()) {
        *why = failure("cannot create a file for the copy");
        return false;
    }
    const bool written = write_module_bytes(file.get(), module) && fchmod(file.get(), kCopyMode) == 0 &&
                         fsync(file.get()) == 0 && file.close_checked();
    if (!written || renameat(dir, temporary.c_str(), dir, name.c_str()) != 0) {
        *why = failure(written ? "cannot rename the copy into place" : "cannot write the copy");
        (void)unlinkat(dir, temporary.c_str(), 0);
        return false;
    }
    (void)fsync(dir);  // the rename itself, before anything loads the file by its name
    return true;
}

}  // namespace

bool write_module_bytes(int fd, std::span<const unsigned char> bytes) noexcept {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return true;
}

std::vector<std::string> editor_module_folders() {
    std::vector<std::string> folders;
    const auto absolute = [](const char* path) { return path && path[0] == '/'; };
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (absolute(runtime)) folders.push_back(std::string(runtime) + "/" + kFolderName);
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    if (absolute(cache))
        folders.push_back(std::string(cache) + "/" + kFolderName);
    else if (absolute(home))
        folders.push_back(std::string(home) + "/.cache/" + kFolderName);
    return folders;
}

std::string place_editor_module_file(const std::string& folder, std::span<const unsigned char> module,
                                     std::string_view build_id, std::string* why, bool* replaced) {
    *replaced = false;
    const OwnedFd dir = open_private_folder(folder, why);
    if (!dir.ok()) return {};
    const std::string name = "editor-" + std::string(build_id) + ".so";
    if (!holds_module(dir.get(), name, module)) {
        struct stat st {};
        *replaced = fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        if (!write_copy(dir.get(), name, module, why)) return {};
        // Checked again as it is now: another process may have put its own copy in place meanwhile.
        if (!holds_module(dir.get(), name, module)) {
            *why = folder + "/" + name + " changed while it was written";
            return {};
        }
    }
    return folder + "/" + name;
}

}  // namespace quorle
