"""A small Language Server Protocol client over a server's standard streams, for the tests and the
benchmark: frames messages, reads replies with a time limit, and keeps the notifications that
arrive in between."""
import json
import os
import select
import subprocess
import time


class ServerGone(Exception):
    pass


class Client:
    def __init__(self, server, cwd=None, timeout=60):
        self.proc = subprocess.Popen([server], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, cwd=cwd)
        self.timeout = timeout
        self.buffer = b""
        self.notifications = []
        self.next_id = 1

    def send_raw(self, data):
        self.proc.stdin.write(data)
        self.proc.stdin.flush()

    def send(self, message):
        body = json.dumps(message).encode()
        self.send_raw(b"Content-Length: %d\r\n\r\n" % len(body) + body)

    def notify(self, method, params=None):
        message = {"jsonrpc": "2.0", "method": method}
        if params is not None:
            message["params"] = params
        self.send(message)

    def _fill(self, deadline):
        left = deadline - time.monotonic()
        if left <= 0:
            raise TimeoutError("no answer from the server in %d s" % self.timeout)
        ready, _, _ = select.select([self.proc.stdout], [], [], left)
        if not ready:
            raise TimeoutError("no answer from the server in %d s" % self.timeout)
        chunk = os.read(self.proc.stdout.fileno(), 1 << 20)
        if not chunk:
            raise ServerGone("the server closed its output")
        self.buffer += chunk

    def read(self):
        """The next message the server sends."""
        deadline = time.monotonic() + self.timeout
        while b"\r\n\r\n" not in self.buffer:
            self._fill(deadline)
        header, _, rest = self.buffer.partition(b"\r\n\r\n")
        fields = dict(line.split(b": ", 1) for line in header.split(b"\r\n"))
        length = int(fields[b"Content-Length"])
        self.buffer = rest
        while len(self.buffer) < length:
            self._fill(deadline)
        body, self.buffer = self.buffer[:length], self.buffer[length:]
        return json.loads(body)

    def reply_to(self, id_):
        """The reply with `id_`, keeping the notifications that come first."""
        while True:
            message = self.read()
            if "method" in message and "id" not in message:
                self.notifications.append(message)
            elif message.get("id") == id_:
                return message
            else:
                raise AssertionError("unexpected message %r" % message)

    def next_reply(self):
        """The next message that is not a notification."""
        while True:
            message = self.read()
            if "method" in message and "id" not in message:
                self.notifications.append(message)
            else:
                return message

    def call(self, method, params=None):
        """Sends a request; returns its whole reply (with "result" or "error")."""
        id_ = self.next_id
        self.next_id += 1
        message = {"jsonrpc": "2.0", "id": id_, "method": method}
        if params is not None:
            message["params"] = params
        self.send(message)
        return self.reply_to(id_)

    def diagnostics(self, uri):
        """The findings published for `uri` most recently, waiting for one if none is kept."""
        while True:
            for message in reversed(self.notifications):
                if (message["method"] == "textDocument/publishDiagnostics"
                        and message["params"]["uri"] == uri):
                    return message["params"]["diagnostics"]
            message = self.read()
            if "id" in message:
                raise AssertionError("unexpected reply %r" % message)
            self.notifications.append(message)

    def close(self):
        try:
            self.proc.stdin.close()
        except BrokenPipeError:
            pass
        try:
            return self.proc.wait(timeout=self.timeout)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            raise TimeoutError("the server did not end")
