#pragma once

// A full disk, for tests: files this process writes may not grow past a size.

#include <sys/resource.h>
#include <csignal>

namespace qm::test {

// Files written by this process may not grow beyond aBytes while the scope
// lasts: a write past it fails (EFBIG) instead of raising SIGXFSZ.
class TScopedFileSizeLimit {
public:
    explicit TScopedFileSizeLimit(rlim_t aBytes) {
        fOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &fOld);
        rlimit limit = fOld;
        limit.rlim_cur = aBytes;
        fOk = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~TScopedFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &fOld);
        std::signal(SIGXFSZ, fOldHandler);
    }
    TScopedFileSizeLimit(const TScopedFileSizeLimit&) = delete;
    TScopedFileSizeLimit& operator=(const TScopedFileSizeLimit&) = delete;
    bool Ok() const { return fOk; }

private:
    rlimit fOld{};
    void (*fOldHandler)(int) = nullptr;
    bool fOk = false;
};

}  // namespace qm::test
