// httpGet's process handling, which scripts cannot see: exact bytes, descriptors and children
// left behind, closed standard streams and interrupted system calls. Each test puts a fake curl
// (a small shell script) first on PATH.
#include "functions/Network.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Gives each test a temporary folder of its own and restores PATH afterwards, so that a fake curl
// does not reach the next test.
class HttpGetTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "zivorev-network-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        const char* path = std::getenv("PATH");
        savedPath_ = path ? path : "";
    }

    void TearDown() override {
        setenv("PATH", savedPath_.c_str(), 1);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // Installs a fake curl with the given shell body and puts it first on PATH.
    void fakeCurl(const std::string& body) {
        fs::path bin = dir_ / "bin";
        fs::create_directories(bin);
        // The stream is a temporary, closed at the end of the statement, so the script is complete
        // before it is run.
        std::ofstream(bin / "curl") << "#!/bin/sh\n" << body << '\n';
        fs::permissions(bin / "curl", fs::perms::owner_all);
        // The system folders stay on PATH for head, tr, sleep and readlink, which the bodies use.
        setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);
    }

    fs::path dir_;
    std::string savedPath_;
};

int openDescriptors() {
    int count = 0;
    // The iterator's own descriptor is counted too, so only the difference between two calls means
    // something.
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

bool childrenLeft() {
    int status = 0;
    errno = 0;
    // waitpid gives 0 for a running child and the id of one that ended; only -1 with ECHILD means
    // none is left.
    return waitpid(-1, &status, WNOHANG) != -1 || errno != ECHILD;
}

TEST_F(HttpGetTest, KeepsEveryByteOfTheOutput) {
    fakeCurl("printf 'a\\000b\\r\\n\\n\\000'");
    // The length 7 is needed, since the literal would otherwise end at its first zero byte.
    EXPECT_EQ(zivorev::httpGet("http://example.test/"), std::string("a\0b\r\n\n\0", 7));

    fakeCurl("head -c 1000000 /dev/zero | tr '\\000' 'x'; printf end");
    // A million bytes exceed a pipe's usual capacity, so the child can finish only while the
    // parent reads.
    EXPECT_EQ(zivorev::httpGet("http://example.test/"), std::string(1000000, 'x') + "end");
}

TEST_F(HttpGetTest, MissingCurlYieldsEmptyTextAndStartsNothing) {
    fs::create_directories(dir_ / "empty");
    setenv("PATH", (dir_ / "empty").string().c_str(), 1);
    int before = openDescriptors();
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(zivorev::httpGet("http://example.test/"), "");
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_FALSE(childrenLeft());
}

TEST_F(HttpGetTest, ThousandsOfCallsLeaveNoDescriptorOrChild) {
    fakeCurl("printf ok");
    int before = openDescriptors();
    for (int i = 0; i < 3000; ++i)
        ASSERT_EQ(zivorev::httpGet("http://example.test/"), "ok") << "call " << i;
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_FALSE(childrenLeft());
}

TEST_F(HttpGetTest, ChildHoldsOnlyItsOwnEndOfThePipe) {
    // Counts the child's descriptors that refer to the pipe behind its stdout: any more than
    // one means a pipe end leaked into it.
    fakeCurl("out=$(readlink /proc/$$/fd/1)\n"
             "n=0\n"
             "for f in /proc/$$/fd/*; do\n"
             "  [ \"$(readlink \"$f\")\" = \"$out\" ] && n=$((n + 1))\n"
             "done\n"
             "printf %s \"$n\"");
    EXPECT_EQ(zivorev::httpGet("http://example.test/"), "1");
}

TEST_F(HttpGetTest, ChildThatClosesStdoutEarlyIsStillReaped) {
    // The output ends 0.2 s before the child does, so a wait that does not block would miss it.
    fakeCurl("printf early\nexec >&-\nsleep 0.2");
    EXPECT_EQ(zivorev::httpGet("http://example.test/"), "early");
    EXPECT_FALSE(childrenLeft());
}

TEST_F(HttpGetTest, WorksWithStandardStreamsClosed) {
    fakeCurl("printf ok");
    int savedIn = dup(STDIN_FILENO);
    int savedOut = dup(STDOUT_FILENO);
    ASSERT_GE(savedIn, 0);
    ASSERT_GE(savedOut, 0);
    // With 0 and 1 free, the next descriptors opened get these numbers, the very ones a child's
    // streams use.
    close(STDIN_FILENO);
    close(STDOUT_FILENO);
    std::string result = zivorev::httpGet("http://example.test/");
    dup2(savedIn, STDIN_FILENO);
    dup2(savedOut, STDOUT_FILENO);
    close(savedIn);
    close(savedOut);
    EXPECT_EQ(result, "ok");
    EXPECT_FALSE(childrenLeft());
}

void ignoreAlarm(int) {}

TEST_F(HttpGetTest, InterruptedReadsAndWaitsCarryOn) {
    // The first sleep holds up the read and the second, after stdout is closed, the wait; the 10
    // ms timer interrupts both.
    fakeCurl("printf first\nsleep 0.3\nprintf ' second'\nexec >&-\nsleep 0.2");
    struct sigaction action = {};
    action.sa_handler = ignoreAlarm; // no SA_RESTART: blocked calls fail with EINTR
    struct sigaction previous = {};
    ASSERT_EQ(sigaction(SIGALRM, &action, &previous), 0);
    itimerval every10ms = {{0, 10000}, {0, 10000}};
    setitimer(ITIMER_REAL, &every10ms, nullptr);

    std::string result = zivorev::httpGet("http://example.test/");

    // Stopped before the old handler returns, since a SIGALRM with the default action would end
    // the process.
    itimerval off = {};
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &previous, nullptr);
    EXPECT_EQ(result, "first second");
    EXPECT_FALSE(childrenLeft());
}

TEST_F(HttpGetTest, StalledFetchEndsWithWhatHadArrived) {
    // A curl that sends part of a reply, or none, or all of it and then does not end: after the
    // stall bound (here shortened) it is killed and reaped, and what had arrived is the result.
    EXPECT_EQ(zivorev::fetchStallTimeout, std::chrono::seconds(300));
    const struct {
        const char* curl;
        std::string result;
    } cases[] = {
        {"printf partial\nexec sleep 300", "partial"},
        {"exec sleep 300", ""},
        {"printf whole\nexec >&-\nexec sleep 300", "whole"},
    };
    for (const auto& c : cases) {
        fakeCurl(c.curl);
        EXPECT_EQ(zivorev::httpGet("http://example.test/", std::chrono::milliseconds(200)),
                  c.result)
            << c.curl;
        EXPECT_FALSE(childrenLeft()) << c.curl;
    }
}

TEST_F(HttpGetTest, EachByteStartsTheStallBoundAgain) {
    // Six bytes a quarter of a second apart take longer than the bound, and none is lost.
    fakeCurl("for c in a b c d e f; do printf $c; sleep 0.25; done");
    EXPECT_EQ(zivorev::httpGet("http://example.test/", std::chrono::seconds(1)), "abcdef");
    EXPECT_FALSE(childrenLeft());
}

TEST_F(HttpGetTest, CurlGetsTheEnvironmentButWhatWouldWriteFiles) {
    // Kept from curl: the variables that name a file for it or its TLS library to write. Passed
    // unchanged: all others, proxies and certificate authorities included, and names that only
    // resemble a withheld one.
    const std::map<std::string, std::string> passed = {
        {"http_proxy", "http://proxy.test:3128"},
        {"ALL_PROXY", "socks5h://proxy.test"},
        {"CURL_CA_BUNDLE", "/etc/ca.pem"},
        {"SSLKEYLOGFILE_X", "kept"},
        {"XQLOGDIR", "kept"},
        {"ZIVOREV_TEST_EMPTY", ""},
    };
    const char* withheld[] = {"SSLKEYLOGFILE", "GNUTLS_KEYLOGFILE", "QLOGDIR"};
    for (const auto& [name, value] : passed)
        setenv(name.c_str(), value.c_str(), 1);
    for (const char* name : withheld)
        setenv(name, (dir_ / "written").c_str(), 1);
    fakeCurl("env");
    const std::string printed = zivorev::httpGet("http://example.test/");
    for (const auto& [name, value] : passed)
        unsetenv(name.c_str());
    for (const char* name : withheld)
        unsetenv(name);

    std::map<std::string, std::string> seen;
    std::istringstream lines(printed);
    for (std::string line; std::getline(lines, line);)
        seen[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
    for (const auto& [name, value] : passed) {
        ASSERT_EQ(seen.count(name), 1u) << name;
        EXPECT_EQ(seen[name], value) << name;
    }
    for (const char* name : withheld)
        EXPECT_EQ(seen.count(name), 0u) << name;
    EXPECT_EQ(seen["PATH"], std::getenv("PATH"));
}

TEST_F(HttpGetTest, CurlStartsWithNoSignalHeldAndIgnoredOnesIgnored) {
    // The fetch holds every signal while curl starts, and has a handler of its own for the ending
    // ones: curl holds none, and a signal the interpreter was started to ignore stays ignored.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction previous = {};
    ASSERT_EQ(sigaction(SIGHUP, &ignore, &previous), 0);
    // Shell builtins only: a forking shell holds every signal for a moment, in itself.
    fakeCurl("while read -r name mask rest; do\n"
             "  case $name in SigBlk:|SigIgn:) printf '%s %s\\n' \"${name%:}\" \"$mask\";; esac\n"
             "done < /proc/$$/status");
    const std::string status = zivorev::httpGet("http://example.test/");
    sigaction(SIGHUP, &previous, nullptr);

    std::istringstream lines(status);
    std::map<std::string, unsigned long long> masks;
    for (std::string name, mask; lines >> name >> mask;)
        masks[name] = std::stoull(mask, nullptr, 16);
    ASSERT_EQ(masks.size(), 2u) << status;
    EXPECT_EQ(masks["SigBlk"], 0u);
    EXPECT_NE(masks["SigIgn"] & (1ull << (SIGHUP - 1)), 0u);
    EXPECT_EQ(masks["SigIgn"] & (1ull << (SIGPIPE - 1)), 0u);
}

TEST_F(HttpGetTest, UrlWithZeroByteStartsNoChild) {
    fakeCurl("printf started");
    // The URL is 20 bytes, a zero and 8 more, 29 in all; as a program argument it would end at the
    // zero.
    EXPECT_EQ(zivorev::httpGet(std::string("http://example.test/\0-o/tmp/x", 29)), "");
    // Shows that the fake curl could be started, so the empty text above came from the URL.
    EXPECT_EQ(zivorev::httpGet("http://example.test/"), "started");
}

} // namespace
