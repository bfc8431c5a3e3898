#include "Text.h"

#include <algorithm>

namespace zivorev::lsp {

namespace {

// How many bytes the UTF-8 sequence at `at` spans, 1 for a byte that starts no valid one.
size_t sequenceLength(std::string_view text, size_t at) {
    const unsigned char first = static_cast<unsigned char>(text[at]);
    size_t length;
    if (first < 0x80) return 1;
    if (first >= 0xC2 && first <= 0xDF)
        length = 2;
    else if (first >= 0xE0 && first <= 0xEF)
        length = 3;
    else if (first >= 0xF0 && first <= 0xF4)
        length = 4;
    else
        return 1;
    if (at + length > text.size()) return 1;
    for (size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 1;
    return length;
}

uint32_t units(size_t length, Encoding encoding) {
    if (encoding == Encoding::Utf8) return uint32_t(length);
    return length == 4 ? 2 : 1;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

Lines::Lines(std::string_view text) : text(text) {
    starts.push_back(0);
    ascii.push_back(true);
    for (size_t i = 0; i < text.size(); ++i) {
        if (static_cast<unsigned char>(text[i]) >= 0x80) ascii.back() = false;
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        if (text[i] == '\n' || text[i] == '\r') {
            starts.push_back(i + 1);
            ascii.push_back(true);
        }
    }
}

uint64_t Lines::lineEnd(size_t line) const {
    uint64_t end = line + 1 < starts.size() ? starts[line + 1] : text.size();
    if (end > starts[line] && text[end - 1] == '\n') --end;
    if (end > starts[line] && text[end - 1] == '\r') --end;
    return end;
}

size_t Lines::lineAt(uint64_t offset) const {
    return size_t(std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin()) - 1;
}

Position Lines::position(uint64_t offset, Encoding encoding) const {
    offset = std::min<uint64_t>(offset, text.size());
    const size_t line = lineAt(offset);
    const uint64_t end = std::min(offset, lineEnd(line));
    if (ascii[line]) return {uint32_t(line), uint32_t(end - starts[line])};
    uint32_t character = 0;
    for (uint64_t at = starts[line]; at < end;) {
        const size_t length = sequenceLength(text, at);
        character += units(length, encoding);
        at += length;
    }
    return {uint32_t(line), character};
}

uint64_t Lines::offset(Position p, Encoding encoding) const {
    if (p.line >= starts.size()) return text.size();
    const uint64_t end = lineEnd(p.line);
    if (ascii[p.line]) return std::min<uint64_t>(starts[p.line] + p.character, end);
    uint64_t at = starts[p.line];
    for (uint32_t character = 0; at < end && character < p.character;) {
        const size_t length = sequenceLength(text, at);
        character += units(length, encoding);
        at += length;
    }
    return at;
}

std::string uriToPath(std::string_view uri) {
    constexpr std::string_view scheme = "file://";
    if (uri.substr(0, scheme.size()) != scheme) return {};
    uri.remove_prefix(scheme.size());
    // file://host/path: only the local host has paths here.
    const size_t slash = uri.find('/');
    if (slash == std::string_view::npos) return {};
    const std::string_view host = uri.substr(0, slash);
    if (!host.empty() && host != "localhost") return {};
    uri.remove_prefix(slash);
    std::string path;
    for (size_t i = 0; i < uri.size(); ++i) {
        if (uri[i] == '%' && i + 2 < uri.size() && hexValue(uri[i + 1]) >= 0 &&
            hexValue(uri[i + 2]) >= 0) {
            path += char(hexValue(uri[i + 1]) * 16 + hexValue(uri[i + 2]));
            i += 2;
        } else if (uri[i] == '?' || uri[i] == '#') {
            break;
        } else {
            path += uri[i];
        }
    }
    // A zero byte would cut the path short in every system call.
    if (path.find('\0') != std::string::npos) return {};
    return path;
}

std::string pathToUri(std::string_view path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const char c : path) {
        const unsigned char b = static_cast<unsigned char>(c);
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
            c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            uri += c;
        } else {
            uri += '%';
            uri += hex[b >> 4];
            uri += hex[b & 15];
        }
    }
    return uri;
}

} // namespace zivorev::lsp
