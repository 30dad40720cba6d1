// Regular-file streams for the driver's text files: the open that never
// blocks, the type check on the opened descriptor, and the size bound.
#include "backend_source/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

namespace {

// What a stream reads from: the descriptor and the bytes it may still give.
struct BoundedSource {
    int fd;
    off_t left;
};

ssize_t ReadBounded(void* cookie, char* buffer, size_t size)
{
    auto* source = static_cast<BoundedSource*>(cookie);
    if (static_cast<unsigned long long>(size) > static_cast<unsigned long long>(source->left)) {
        size = static_cast<size_t>(source->left);
    }
    if (size == 0) {
        return 0;
    }
    ssize_t got;
    do {
        got = read(source->fd, buffer, size);
    } while (got < 0 && errno == EINTR);
    if (got > 0) {
        source->left -= got;
    }
    return got;
}

int CloseBounded(void* cookie)
{
    auto* source = static_cast<BoundedSource*>(cookie);
    int result = close(source->fd);
    delete source;
    return result;
}

}  // namespace

FILE* open_regular_file(const char* path)
{
    // O_NONBLOCK: open() of a FIFO without a writer returns at once, so the
    // type check below can refuse it; a regular file reads as ever.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) {
        close(fd);
        return nullptr;
    }
    auto* source = new (std::nothrow) BoundedSource{fd, info.st_size};
    FILE* file = nullptr;
    if (source != nullptr) {
        file = fopencookie(source, "r", cookie_io_functions_t{ReadBounded, nullptr, nullptr, CloseBounded});
    }
    if (file == nullptr) {
        close(fd);
        delete source;
    }
    return file;
}
