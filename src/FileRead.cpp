#include "FileRead.h"

#include "runtime/Memory.h"
#include "runtime/Value.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace zivorev {

size_t readLimit() {
    const uint64_t memory = memoryBound();
    return memory != 0 && memory < StrRep::maxSize ? size_t(memory) : StrRep::maxSize;
}

void readTooLarge() {
    throw std::bad_alloc();
}

ReadText::ReadText(std::string start) {
    if (start.size() > limit) readTooLarge();
    size_ = start.size();
    blocks.push_back(std::move(start));
}

void ReadText::append(const char* data, size_t n) {
    if (n > limit - size_) readTooLarge();
    while (n > 0) {
        if (blocks.empty() || blocks.back().size() >= blockSize) {
            // The first block grows as a string does, so that a short text takes little room;
            // the others are made whole.
            blocks.emplace_back();
            if (blocks.size() > 1) blocks.back().reserve(blockSize);
        }
        std::string& last = blocks.back();
        const size_t part = std::min(n, blockSize - last.size());
        last.append(data, part);
        size_ += part;
        data += part;
        n -= part;
    }
}

std::string ReadText::take() {
    if (blocks.size() == 1) return std::move(blocks.front());
    std::string text;
    text.reserve(size_);
    for (std::string& block : blocks) {
        text += block;
        std::string().swap(block);
    }
    return text;
}

Value ReadText::takeValue() {
    if (blocks.empty()) return Value(Type::String, std::string_view());
    // A text of one block may read as a number or a truth value, which a value holds as such.
    Value value(Type::String, blocks.front());
    std::string().swap(blocks.front());
    for (size_t i = 1; i < blocks.size(); ++i) {
        value.appendText(blocks[i]);
        std::string().swap(blocks[i]);
    }
    return value;
}

namespace {

// Closes the descriptor on every way out, the out-of-memory error included.
struct OpenFile {
    int fd;
    ~OpenFile() { ::close(fd); }
};

} // namespace

int openToRead(const std::string& path, struct stat& st) {
    if (path.find('\0') != std::string::npos) return -1;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

void readOpenFile(int fd, const struct stat& st, std::string& text) {
    const size_t limit = readLimit();
    text.clear();
    if (S_ISREG(st.st_mode) && st.st_size > 0) {
        if (uint64_t(st.st_size) > limit) readTooLarge();
        // Straight into the text, with no buffer between: a large script's bytes are copied
        // once, and the buffer below stays untouched.
        const size_t size = size_t(st.st_size);
        text.resize(size);
        size_t got = 0;
        while (got < size) {
            const ssize_t n = ::read(fd, text.data() + got, size - got);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += size_t(n);
        }
        text.resize(got);
        if (got < size) return; // it shrank, or the read failed: what there was
    }
    // Devices and pipes have no size to check up front, and files may grow while read.
    ReadText all(std::move(text));
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        all.append(buf, size_t(n));
    }
    text = all.take();
}

bool readWholeFile(const std::string& path, std::string& text) {
    struct stat st;
    const int fd = openToRead(path, st);
    if (fd < 0) return false;
    const OpenFile file{fd};
    readOpenFile(file.fd, st, text);
    return true;
}

size_t readAt(int fd, uint64_t offset, char* out, size_t n) {
    size_t got = 0;
    while (got < n) {
        const ssize_t part = ::pread(fd, out + got, n - got, off_t(offset + got));
        if (part < 0 && errno == EINTR) continue;
        if (part <= 0) break;
        got += size_t(part);
    }
    return got;
}

} // namespace zivorev
