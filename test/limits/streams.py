#!/usr/bin/env python3
"""Standard streams that fail or are non-blocking.

  streams.py <zivorev>

A write that fails for any reason but a reader that went away (a full device, a limit on the
size of files) is reported, with status 1. A non-blocking standard output whose reader is slow
loses no line, and a non-blocking standard input that has no data yet is waited for instead of
being taken for its end. A script read from a FIFO is read once: an error in it is reported
without reading it again.
"""

import fcntl
import os
import resource
import subprocess
import sys
import tempfile
import time
import unittest

ZIVOREV = None
TIMEOUT = 60
F_SETPIPE_SZ = 1031  # from linux/fcntl.h; Python has fcntl.F_SETPIPE_SZ only from 3.10 on


def script(directory, text):
    path = os.path.join(directory, "case.vok")
    with open(path, "w") as f:
        f.write(text)
    return path


def set_nonblocking(fd):
    fcntl.fcntl(fd, fcntl.F_SETFL, fcntl.fcntl(fd, fcntl.F_GETFL) | os.O_NONBLOCK)


def all_threads_asleep(pid):
    """True when every thread of `pid` is blocked in the kernel (state S)."""
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/stat") as f:
                state = f.read().rsplit(")", 1)[1].split()[0]
            if state != "S":
                return False
        return True
    except FileNotFoundError:
        return False


class Streams(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)

    def test_full_device_is_reported(self):
        path = script(self.dir.name, 'print("one");\nprint("two");\n')
        with open("/dev/full", "w") as full:
            result = subprocess.run([ZIVOREV, path], stdout=full, stderr=subprocess.PIPE,
                                    timeout=TIMEOUT)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, b"Error: cannot write output: No space left on device\n")

    def test_file_size_limit_is_reported(self):
        # Under ulimit -f the write that reaches the limit is cut short and the next one fails.
        path = script(self.dir.name,
                      "int i = 0;\nwhile (i < 100000) {\n    print(i);\n    i++;\n}\n")
        limit = 4096
        out_path = os.path.join(self.dir.name, "out.txt")
        with open(out_path, "wb") as out:
            result = subprocess.run(
                [ZIVOREV, path], stdout=out, stderr=subprocess.PIPE, timeout=TIMEOUT,
                preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit)))
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, b"Error: cannot write output: File too large\n")
        with open(out_path, "rb") as f:
            written = f.read()
        self.assertEqual(len(written), limit)
        expected = "".join(f"{i}\n" for i in range(2000)).encode()
        self.assertEqual(written, expected[:limit])

    def test_slow_reader_of_nonblocking_output_gets_every_line(self):
        path = script(self.dir.name,
                      "int i = 0;\nwhile (i < 100000) {\n    print(i);\n    i++;\n}\n")
        read_end, write_end = os.pipe()
        fcntl.fcntl(write_end, F_SETPIPE_SZ, 4096)
        set_nonblocking(write_end)
        child = subprocess.Popen([ZIVOREV, path], stdout=write_end, stderr=subprocess.PIPE)
        os.close(write_end)
        # Read nothing until the interpreter has filled the pipe and is made to wait.
        while child.poll() is None and not all_threads_asleep(child.pid):
            time.sleep(0.01)
        with os.fdopen(read_end, "rb") as reader:
            out = reader.read()
        errors = child.stderr.read()
        child.stderr.close()
        self.assertEqual(child.wait(timeout=TIMEOUT), 0, errors)
        self.assertEqual(errors, b"")
        lines = out.decode().splitlines()
        self.assertEqual(len(lines), 100000)
        self.assertEqual(lines, [str(i) for i in range(100000)])

    def test_nonblocking_input_waits_for_data(self):
        path = script(self.dir.name,
                      'print("ready");\nprint("[" + input() + "]");\nprint("[" + input() + "]");\n')
        read_end, write_end = os.pipe()
        set_nonblocking(read_end)
        child = subprocess.Popen([ZIVOREV, path], stdin=read_end, stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE)
        os.close(read_end)
        self.assertEqual(child.stdout.readline(), b"ready\n")
        # The first input() has found no data; write only once the interpreter waits for it.
        while child.poll() is None and not all_threads_asleep(child.pid):
            time.sleep(0.01)
        os.write(write_end, b"first line\nsec")
        while child.poll() is None and not all_threads_asleep(child.pid):
            time.sleep(0.01)
        os.write(write_end, b"ond line\n")
        os.close(write_end)
        out, errors = child.communicate(timeout=TIMEOUT)
        self.assertEqual(errors, b"")
        self.assertEqual(out, b"[first line]\n[second line]\n")
        self.assertEqual(child.returncode, 0)

    def test_error_in_a_script_read_from_a_fifo_ends_the_run(self):
        # The error report shows the failing line from the file, which a FIFO cannot give twice:
        # opening it again would wait for a writer that never comes.
        main = os.path.join(self.dir.name, "main.fifo")
        lib = os.path.join(self.dir.name, "lib.fifo")
        cases = [
            (main, main, b"print(1);\nx = ;\n", b"1\n"),
            (lib, script(self.dir.name, 'print("main");\ninclude("lib.fifo");\n'),
             b"int f( {\n", b"main\n"),
        ]
        for fifo, run, text, expected in cases:
            with self.subTest(fifo=os.path.basename(fifo)):
                os.mkfifo(fifo)
                child = subprocess.Popen([ZIVOREV, run], cwd=self.dir.name,
                                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                try:
                    with open(fifo, "wb") as f:
                        f.write(text)
                    out, errors = child.communicate(timeout=TIMEOUT)
                finally:
                    if child.poll() is None:
                        child.kill()
                        child.communicate()
                self.assertEqual(child.returncode, 1)
                self.assertEqual(out, expected)
                self.assertRegex(errors, rb"^(Parser|Syntax) Error: ")


def main():
    global ZIVOREV
    ZIVOREV = os.path.abspath(sys.argv[1])
    suite = unittest.TestLoader().loadTestsFromTestCase(Streams)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
