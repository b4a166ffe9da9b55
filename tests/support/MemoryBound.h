#pragma once

// Runs a piece of work in a child process whose address space may grow by a fixed amount
// only: work that needs memory out of proportion to its input fails there instead of taking
// the machine's memory. Not a timing: the bound is a count of bytes.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

inline long addressSpaceBytes() {
    long pages = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(f);
    }
    return pages * sysconf(_SC_PAGESIZE);
}

// True when `work` returned true within `megabytes` more address space than the test had.
inline bool RunsWithinMemory(long megabytes, const std::function<bool()>& work) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const rlim_t bound = rlim_t(addressSpaceBytes() + megabytes * 1024 * 1024);
        const rlimit limit{bound, bound};
        setrlimit(RLIMIT_AS, &limit);
        bool ok = false;
        try {
            ok = work();
        } catch (...) {
            // Raising counts as failing: ok stays false.
        }
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
