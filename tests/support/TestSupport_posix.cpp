// Temporary folders and child processes on Linux.
#include "TestSupport.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <grp.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace znx::test {

bool UnderWine() { return false; }

TempDir::TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "znxtest.XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

namespace {
std::string Drain(int fd) {
    std::string s;
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<size_t>(n));
    return s;
}

// Everything a child needs, made before the fork: after it, other threads
// (FaultTest runs four runners at once) may hold the allocator's or the
// environment's locks, so the child only calls async-signal-safe functions.
struct ChildPlan {
    std::vector<std::string> envText;
    std::vector<char*> args, envp;
    std::string workDir;

    ChildPlan(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
              const std::string& dir)
        : workDir(dir) {
        if (argv.empty()) throw std::runtime_error("no program to run");
        // This process's environment with the extra variables over it (an
        // empty value removes one).
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const auto eq = entry.find('=');
            if (eq == std::string::npos || !env.count(entry.substr(0, eq))) envText.push_back(entry);
        }
        for (const auto& [k, v] : env)
            if (!v.empty()) envText.push_back(k + "=" + v);
        for (std::string& e : envText) envp.push_back(e.data());
        envp.push_back(nullptr);
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
    }

    // In the child: standard input from /dev/null, output and error to the
    // descriptors given (-1: this process's), the folder, the program.
    [[noreturn]] void Exec(int out, int err) const {
        const int devnull = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (devnull >= 0) dup2(devnull, 0);
        if (out >= 0) dup2(out, 1);
        if (err >= 0) dup2(err, 2);
        if (!workDir.empty() && chdir(workDir.c_str()) != 0) _exit(126);
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
};

struct Pipe {
    int fd[2] = {-1, -1};
    Pipe() {
        if (pipe2(fd, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    }
    ~Pipe() { CloseBoth(); }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    void Close(int end) {
        if (fd[end] >= 0) ::close(fd[end]);
        fd[end] = -1;
    }
    void CloseBoth() {
        Close(0);
        Close(1);
    }
};
} // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                         const std::string& workDir) {
    const ChildPlan plan(argv, env, workDir);
    // Close-on-exec: a child that another thread starts meanwhile does not
    // keep these pipes open (the reads below would wait for it to end).
    Pipe out, err;
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) plan.Exec(out.fd[1], err.fd[1]); // dup2 clears close-on-exec on 1 and 2
    out.Close(1);
    err.Close(1);
    ProcessResult r;
    std::thread errReader([&] { r.err = Drain(err.fd[0]); });
    r.out = Drain(out.fd[0]);
    errReader.join();
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

int StartProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                 const std::string& workDir) {
    const ChildPlan plan(argv, env, workDir);
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) plan.Exec(-1, -1);
    return pid;
}

int BindUnixSocket(const std::string& path) {
    struct sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return -1;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0) return -1;
    if (::bind(sock, reinterpret_cast<struct sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(sock);
        return -1;
    }
    return sock;
}

int RunAsNobody(const std::function<int()>& body, const std::vector<unsigned>& groups) {
    pid_t pid = fork();
    if (pid == 0) {
        const std::vector<gid_t> ids(groups.begin(), groups.end());
        if (geteuid() == 0 && (setgroups(ids.size(), ids.data()) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            _exit(100);
        int rc = 101;
        try {
            rc = body();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            rc = 102;
        } catch (...) {
            rc = 102;
        }
        _exit(rc);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
}

} // namespace znx::test
