#pragma once
// Reading input whose size the script does not control: one bound for every reader.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct stat;

namespace zivorev {

class Value;

// The most bytes one read may gather (a script, an included file, a console or file line, a
// fetched reply): the longest text a value can hold, or half the machine's physical memory,
// whichever is smaller. Reading on past it would only exhaust the machine.
size_t readLimit();

// Ends a read that reached readLimit() with the out-of-memory error.
[[noreturn]] void readTooLarge();

// A text read from input whose size the script does not control, gathered in blocks of 1 MiB
// up to readLimit(). Grown in one piece, a text would be copied at every doubling, and near the
// bound the old and the new copy together would take up to twice the bound.
class ReadText {
public:
    ReadText() = default;
    // Goes on after `start`.
    explicit ReadText(std::string start);

    // Ends the read with readTooLarge() when the text would outgrow readLimit().
    void append(const char* data, size_t n);
    void push_back(char c) {
        if (!blocks.empty() && blocks.back().size() < blockSize && size_ < limit) {
            blocks.back().push_back(c);
            ++size_;
        } else {
            append(&c, 1);
        }
    }
    size_t size() const { return size_; }
    // The first byte; only when size() is not 0.
    char front() const { return blocks.front().front(); }

    // The whole text, in one string; each block is let go once it is copied.
    std::string take();
    // The whole text as a string value, which grows block by block as each block is let go, so
    // that the text and the value are never both held whole.
    Value takeValue();

private:
    static constexpr size_t blockSize = size_t(1) << 20;

    size_t limit = readLimit();
    size_t size_ = 0;
    std::vector<std::string> blocks;
};

// Reads the whole file; false when it cannot be opened (a directory counts as unopenable).
// Throws std::bad_alloc when the file holds more than readLimit() bytes.
bool readWholeFile(const std::string& path, std::string& text);

// Opens `path` for reading as readWholeFile does and describes it in `st`; -1 when it cannot be
// opened. The caller closes the descriptor.
int openToRead(const std::string& path, struct stat& st);
// Reads the rest of the file open as `fd`, described by `st`, as readWholeFile does.
void readOpenFile(int fd, const struct stat& st, std::string& text);
// Up to `n` bytes at `offset` of the file open as `fd`: fewer only at its end or where it
// cannot be read.
size_t readAt(int fd, uint64_t offset, char* out, size_t n);

} // namespace zivorev
