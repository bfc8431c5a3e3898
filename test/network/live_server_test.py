#!/usr/bin/env python3
"""Runs zivorev against real HTTP servers on 127.0.0.1, fetched through the real curl.

  live_server_test.py --zivorev BIN --examples DIR [fetch | echo_bot]

fetch:    http_get against a server started here on a free port (exact bytes, large bodies,
          error replies, cut-off transfers, the URL as sent, a closed port, a .curlrc that
          must not change any of it, signals that end zivorev during a fetch, a server that
          stalls, and an https fetch under a TLS key log).
echo_bot: examples/echo_bot.vok end to end against examples/fake_feed.py, checking the replies
          the feed received.
"""

import argparse
import http.server
import os
import platform
import resource
import select
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import unittest

ZIVOREV = None
EXAMPLES = None
RUN_TIMEOUT = 60
# A self-signed certificate for 127.0.0.1 and its key, made for these tests only.
LOOPBACK_TLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "loopback-tls.pem")

# Signals whose default action ends a process, as another process sends them. Left out: the
# faults, which a sanitizer takes over; SIGPIPE, which zivorev ignores; SIGXFSZ, which stands for
# a failed write that zivorev may report itself.
ENDING_SIGNALS = [signal.Signals(s) for s in (
    [signal.SIGHUP, signal.SIGINT, signal.SIGQUIT, signal.SIGABRT, signal.SIGUSR1,
     signal.SIGUSR2, signal.SIGALRM, signal.SIGTERM, signal.SIGXCPU, signal.SIGVTALRM,
     signal.SIGPROF, signal.SIGIO, signal.SIGSYS, signal.SIGRTMIN, signal.SIGRTMAX] +
    [getattr(signal, name) for name in ("SIGSTKFLT", "SIGPWR") if hasattr(signal, name)])]


def vok_literal(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def run_script(source, cwd, env=None):
    path = os.path.join(cwd, "case.vok")
    with open(path, "w", encoding="utf-8") as f:
        f.write(source)
    return subprocess.run([ZIVOREV, path], cwd=cwd, env=env, capture_output=True,
                          timeout=RUN_TIMEOUT)


def closed_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def children_of(pid):
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == pid:
            found.append(int(entry))
    return found


def alive(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


def gone_within(pid, seconds):
    deadline = time.monotonic() + seconds
    while alive(pid):
        if time.monotonic() > deadline:
            return False
        time.sleep(0.01)
    return True


def closed_within(stream, seconds):
    """True when the pipe reaches its end within the time: no process holds its other end."""
    deadline = time.monotonic() + seconds
    while True:
        left = deadline - time.monotonic()
        if left <= 0:
            return False
        ready, _, _ = select.select([stream], [], [], left)
        if ready and not os.read(stream.fileno(), 65536):
            return True


def blocked_syscalls(pid):
    """The system call each thread of the process is blocked in: (number, arguments)."""
    calls = []
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/syscall") as f:
                fields = f.read().split()
        except OSError:
            continue
        if len(fields) >= 7 and fields[0] not in ("running", "-1"):
            calls.append((int(fields[0]), [int(a, 16) for a in fields[1:7]]))
    return calls


def no_core_dumps():
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


BODY = b"line one\r\nline two\n\x00after a zero byte\n\n\xc3\xa9 no newline at the end"
BIG = bytes(range(33, 127)) * 4000


class Handler(http.server.BaseHTTPRequestHandler):
    def record(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        self.server.requests.append((self.command, self.path, dict(self.headers), body))

    def send(self, status, body, headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        self.record()
        self.send(200, b"posted")

    do_PUT = do_POST

    def do_GET(self):
        self.record()
        if self.path == "/body":
            self.send(200, BODY)
        elif self.path == "/big":
            self.send(200, BIG)
        elif self.path == "/broken":
            self.send(500, b"server broke")
        elif self.path == "/redirect":
            self.send(302, b"moved", [("Location", "file:///etc/passwd")])
        elif self.path == "/hang":
            # Headers, then nothing until the test is over: curl stays connected and waiting.
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.flush()
            self.server.hanging.wait(RUN_TIMEOUT)
        elif self.path == "/cut":
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b"partial")
            self.wfile.flush()
            self.close_connection = True
        else:
            self.send(200, self.path.encode("latin-1"))

    def log_message(self, format, *args):
        pass


class Fetch(unittest.TestCase):
    def setUp(self):
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        self.server.requests = []
        self.server.hanging = threading.Event()
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()
        self.base = f"http://127.0.0.1:{self.server.server_address[1]}"
        self.dir = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.server.hanging.set()
        self.server.shutdown()
        self.server.server_close()
        self.thread.join()
        self.dir.cleanup()

    def fetch_all(self, urls):
        source = "".join(f'print("[" + http_get({vok_literal(u)}) + "]");\n' for u in urls)
        result = run_script(source, self.dir.name)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, b"")
        return result.stdout

    def test_body_arrives_byte_for_byte(self):
        out = self.fetch_all([self.base + "/body", self.base + "/big"])
        self.assertEqual(out, b"[" + BODY + b"]\n[" + BIG + b"]\n")

    def test_failed_fetches_yield_what_curl_wrote(self):
        # An error status and a transfer cut short make curl fail or report an error, yet the
        # bytes it wrote are the result; a redirect to a local file is not followed.
        out = self.fetch_all([self.base + "/broken", self.base + "/cut", self.base + "/redirect"])
        self.assertEqual(out, b"[server broke]\n[partial]\n[moved]\n")

    def test_url_reaches_the_server_unchanged(self):
        path = "/echo/a;b?x=1&y=$HOME&z='q'\"r\"&w=`id`&v=caf\u00e9"
        out = self.fetch_all([self.base + path])
        self.assertEqual(out, b"[" + path.encode("utf-8") + b"]\n")

    def test_closed_port_yields_empty_text(self):
        out = self.fetch_all([f"http://127.0.0.1:{closed_port()}/", self.base + "/body"])
        self.assertEqual(out, b"[]\n[" + BODY + b"]\n")

    def start_hanging_fetch(self):
        """Starts zivorev on a fetch from a server that then sends nothing; returns zivorev,
        with its standard output and error as pipes, and its curl's process id."""
        path = os.path.join(self.dir.name, "case.vok")
        with open(path, "w") as f:
            f.write(f'print("fetching");\nprint(http_get({vok_literal(self.base + "/hang")}));\n')

        def prepare():
            for sig in ENDING_SIGNALS:
                signal.signal(sig, signal.SIG_DFL)
            no_core_dumps()

        self.server.requests.clear()
        child = subprocess.Popen([ZIVOREV, path], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                 preexec_fn=prepare)
        try:
            self.assertEqual(child.stdout.readline(), b"fetching\n")
            deadline = time.monotonic() + RUN_TIMEOUT
            while not self.server.requests and time.monotonic() < deadline:
                time.sleep(0.01)
            self.assertTrue(self.server.requests, "curl never reached the server")
            curl = children_of(child.pid)
            self.assertEqual(len(curl), 1)
        except BaseException:
            self.stop(child, [])
            raise
        return child, curl[0]

    def stop(self, child, curl):
        if child.poll() is None:
            child.kill()
            child.wait()
        child.stdout.close()
        child.stderr.close()
        for pid in curl:
            if alive(pid):
                os.kill(pid, signal.SIGKILL)

    def test_signal_during_fetch_ends_curl_first(self):
        # Any signal that ends zivorev by default, sent while curl waits for a reply: zivorev
        # ends by that signal, and its curl is gone by then instead of living on, still
        # connected, under init, and holding zivorev's standard error open for whoever waits
        # for it to close.
        for sig in ENDING_SIGNALS:
            with self.subTest(signal=sig.name):
                child, curl = self.start_hanging_fetch()
                try:
                    child.send_signal(sig)
                    self.assertEqual(child.wait(timeout=RUN_TIMEOUT), -sig)
                    self.assertFalse(alive(curl), "curl outlived zivorev")
                    self.assertTrue(closed_within(child.stderr, 10), "standard error held open")
                finally:
                    self.stop(child, [curl])

    def test_sigkill_during_fetch_takes_curl_along(self):
        # SIGKILL gives zivorev no chance to act: curl must die with it all the same.
        child, curl = self.start_hanging_fetch()
        try:
            child.kill()
            self.assertEqual(child.wait(timeout=RUN_TIMEOUT), -signal.SIGKILL)
            self.assertTrue(gone_within(curl, 10), "curl outlived zivorev")
            self.assertTrue(closed_within(child.stderr, 10), "standard error held open")
        finally:
            self.stop(child, [curl])

    def test_stalled_fetch_waits_on_a_deadline(self):
        # A server that sends nothing more: the fetch must not wait for it in a read without an
        # end, but in poll, with a timeout no longer than the stall bound of 300 seconds.
        if platform.machine() != "x86_64":
            self.skipTest("reads system call numbers of x86_64")
        poll = 7
        child, curl = self.start_hanging_fetch()
        try:
            try:
                open(f"/proc/{child.pid}/syscall").close()
            except OSError as e:
                self.skipTest(f"cannot see the system calls of a child: {e}")
            deadline = time.monotonic() + 10
            while True:
                calls = blocked_syscalls(child.pid)
                waits = [args[2] for number, args in calls if number == poll]
                if waits or time.monotonic() > deadline:
                    break
                time.sleep(0.05)
            self.assertTrue(waits, f"the fetch waits with no deadline, in {calls}")
            self.assertTrue(240_000 < waits[0] <= 300_000, f"poll timeout of {waits[0]} ms")
        finally:
            self.stop(child, [curl])

    def test_signal_after_curl_closed_its_output_ends_it_too(self):
        # A curl that has written its reply and closed its output but not ended yet: the fetch
        # waits for its end, and a signal meanwhile still ends both.
        bin_dir = os.path.join(self.dir.name, "bin")
        os.mkdir(bin_dir)
        with open(os.path.join(bin_dir, "curl"), "w") as f:
            f.write("#!/bin/sh\nprintf reply\nexec >&-\necho closed >&2\nexec sleep 300\n")
        os.chmod(os.path.join(bin_dir, "curl"), 0o755)
        path = os.path.join(self.dir.name, "case.vok")
        with open(path, "w") as f:
            f.write('print(http_get("http://example.test/"));\n')
        env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ["PATH"])
        child = subprocess.Popen([ZIVOREV, path], env=env, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.PIPE,
                                 preexec_fn=lambda: signal.signal(signal.SIGTERM, signal.SIG_DFL))
        curl = []
        try:
            self.assertEqual(child.stderr.readline(), b"closed\n")
            curl = children_of(child.pid)
            self.assertEqual(len(curl), 1)
            child.send_signal(signal.SIGTERM)
            self.assertEqual(child.wait(timeout=RUN_TIMEOUT), -signal.SIGTERM)
            self.assertFalse(alive(curl[0]), "curl outlived zivorev")
        finally:
            if child.poll() is None:
                child.kill()
                child.wait()
            child.stderr.close()
            for pid in curl:
                if alive(pid):
                    os.kill(pid, signal.SIGKILL)

    def test_user_curl_configuration_is_ignored(self):
        # Each line, put in the .curlrc of whoever runs the script, would turn the fetch into
        # something else: a read of a local file, a write to one, an upload, headers in the
        # result, a request header. The real curl is first shown to honour the line, so the
        # fetch through zivorev is known to face it.
        home = self.dir.name
        secret = os.path.join(home, "secret.txt")
        with open(secret, "w") as f:
            f.write("local secret")
        stolen = os.path.join(home, "stolen.out")
        env = dict(os.environ, HOME=home, CURL_HOME=home, XDG_CONFIG_HOME=home)
        lines = [
            # "next" starts a transfer of its own, which the command line's --proto misses.
            f'url = "file://{secret}"\nnext',
            f'output = "{stolen}"',
            f'data-binary = "@{secret}"',
            "include",
            'header = "X-From-Curlrc: yes"',
        ]
        url = self.base + "/body"
        for line in lines:
            with self.subTest(line=line):
                with open(os.path.join(home, ".curlrc"), "w") as f:
                    f.write(line + "\n")
                self.server.requests.clear()
                plain = subprocess.run(["curl", "-s", "-g", "--proto", "=http,https", "--", url],
                                       env=env, capture_output=True, timeout=RUN_TIMEOUT)
                honoured = (plain.stdout != BODY or os.path.exists(stolen) or
                            any(r[0] != "GET" or "X-From-Curlrc" in r[2]
                                for r in self.server.requests))
                self.assertTrue(honoured, "curl ignores this line even without -q")
                if os.path.exists(stolen):
                    os.remove(stolen)
                self.server.requests.clear()

                result = run_script(f'print("[" + http_get({vok_literal(url)}) + "]");\n',
                                    home, env)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout, b"[" + BODY + b"]\n")
                self.assertFalse(os.path.exists(stolen))
                self.assertEqual([(r[0], r[1], r[3]) for r in self.server.requests],
                                 [("GET", "/body", b"")])
                self.assertNotIn("X-From-Curlrc", self.server.requests[0][2])

    def test_tls_secrets_are_never_logged(self):
        # SSLKEYLOGFILE makes curl write the secrets of each TLS connection to that file; the
        # real curl is first shown to do so. CURL_CA_BUNDLE, which the user may set, is what
        # makes curl trust the test server at all.
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        server.daemon_threads = True
        server.requests = []
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(LOOPBACK_TLS)
        server.socket = context.wrap_socket(server.socket, server_side=True)
        thread = threading.Thread(target=server.serve_forever, daemon=True)
        thread.start()
        try:
            url = f"https://127.0.0.1:{server.server_address[1]}/body"
            log = os.path.join(self.dir.name, "tls-secrets.log")
            env = dict(os.environ, CURL_CA_BUNDLE=LOOPBACK_TLS, SSLKEYLOGFILE=log)
            plain = subprocess.run(["curl", "-q", "-s", "--", url], env=env, capture_output=True,
                                   timeout=RUN_TIMEOUT)
            self.assertEqual(plain.stdout, BODY)
            self.assertTrue(os.path.exists(log), "this curl keeps no TLS key log")
            os.remove(log)

            result = run_script(f'print("[" + http_get({vok_literal(url)}) + "]");\n',
                                self.dir.name, env)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(result.stdout, b"[" + BODY + b"]\n")
            self.assertFalse(os.path.exists(log), "the fetch wrote its TLS secrets")
        finally:
            server.shutdown()
            server.server_close()
            thread.join()


class EchoBot(unittest.TestCase):
    MESSAGES = [
        "42:hello",
        "42:how are you?",
        "7:",
        "7:caf\u00e9",
        "-100200300:a&b",
        "42:[1-3]",
        "7:say\"hi\"",
        "7:bye",
    ]
    SORRY = "Sorry, I can echo only single plain words."
    EXPECTED_REPLIES = [
        "reply to chat 42: hello",
        f"reply to chat 42: {SORRY}",
        "reply to chat 7: I only echo text messages.",
        "reply to chat 7: caf\u00e9",
        f"reply to chat -100200300: {SORRY}",
        f"reply to chat 42: {SORRY}",
        f"reply to chat 7: {SORRY}",
        "reply to chat 7: bye",
    ]

    def test_bot_answers_each_message_once(self):
        with tempfile.TemporaryDirectory() as work:
            conf = os.path.join(work, "echo_bot.conf")
            command = [sys.executable, os.path.join(EXAMPLES, "fake_feed.py"), "--port", "0",
                       "--conf", conf, "--max-wait", "0", "--idle-exit", "3"]
            command += [f"--message={m}" for m in self.MESSAGES]
            feed = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            try:
                ready, _, _ = select.select([feed.stdout], [], [], 30)
                first = feed.stdout.readline().decode() if ready else ""
                if not first.startswith("fake feed at http://127.0.0.1:"):
                    feed.kill()
                    self.fail("the fake feed did not start: " + feed.communicate()[1].decode())

                bot = subprocess.run([ZIVOREV, os.path.join(EXAMPLES, "echo_bot.vok")], cwd=work,
                                     capture_output=True, timeout=RUN_TIMEOUT)
            finally:
                try:  # the feed ends by itself once the bot has gone
                    rest, errors = feed.communicate(timeout=30)
                except subprocess.TimeoutExpired:
                    feed.kill()
                    rest, errors = feed.communicate()
            self.assertEqual(errors, b"")
            self.assertEqual(feed.returncode, 0)
            self.assertEqual(bot.returncode, 0, bot.stderr)
            self.assertEqual(bot.stderr, b"")
            stopped = "no more calls from the bot; the fake feed stops"
            self.assertEqual(rest.decode("utf-8").splitlines(), self.EXPECTED_REPLIES + [stopped])
            lines = bot.stdout.decode("utf-8").splitlines()
            self.assertTrue(lines[0].startswith("polling http://127.0.0.1:"), lines[0])
            self.assertEqual(lines[1], "chat 42 said [hello]; answered")
            quiet = [f"poll {9 + i}: no new messages ({1 + i} of 3 quiet polls)" for i in range(3)]
            self.assertEqual(lines[-4:], quiet + ["stopped after 11 polls with 8 answers sent"])
            self.assertEqual(len(lines), 1 + len(self.MESSAGES) + 4)

    def test_bot_without_address_does_nothing(self):
        with tempfile.TemporaryDirectory() as work:
            bot = subprocess.run([ZIVOREV, os.path.join(EXAMPLES, "echo_bot.vok")], cwd=work,
                                 capture_output=True, timeout=RUN_TIMEOUT)
            self.assertEqual(bot.returncode, 0, bot.stderr)
            self.assertEqual(bot.stdout.decode().splitlines(),
                             ["echo_bot.conf names no feed address; nothing to do",
                              "stopped after 0 polls with 0 answers sent"])


def main():
    global ZIVOREV, EXAMPLES
    parser = argparse.ArgumentParser()
    parser.add_argument("--zivorev", required=True)
    parser.add_argument("--examples", required=True)
    parser.add_argument("group", nargs="?", choices=["fetch", "echo_bot"])
    args = parser.parse_args()
    ZIVOREV = os.path.abspath(args.zivorev)
    EXAMPLES = os.path.abspath(args.examples)

    loader = unittest.TestLoader()
    groups = {"fetch": Fetch, "echo_bot": EchoBot}
    chosen = [groups[args.group]] if args.group else groups.values()
    suite = unittest.TestSuite(loader.loadTestsFromTestCase(c) for c in chosen)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
