#!/usr/bin/env python3
"""A small stand-in for a chat bot service, so that echo_bot.vok can run on loopback.

It answers the two calls the bot makes, under /bot<token>/:

  getUpdates?offset=N&limit=L&timeout=S   pending messages with update_id >= N, at most L,
                                          waiting up to S seconds (capped by --max-wait) for one
  sendMessage?chat_id=C&text=T            records the reply and prints "reply to chat C: T"

Replies are compact JSON (no spaces), in the shape a real service sends. Messages to hand out
come from --message options (or a small demo set), and more can be added while it runs:

  curl 'http://127.0.0.1:8080/inject?chat_id=42&text=hello'

It ends by itself once the bot has gone: when no call has come for --idle-exit seconds (a
minute before the first call), or at once on Ctrl+C or kill.

Usage: python3 fake_feed.py [--port 8080] [--conf echo_bot.conf] [--max-wait 2]
                            [--idle-exit 10] [--message CHAT:TEXT]... [--message CHAT:]
                            (CHAT: with no text is a sticker)
"""

import argparse
import http.server
import json
import sys
import threading
import time
import urllib.parse

TOKEN = "123456:TEST"
DEMO_MESSAGES = [(42, "hello"), (42, "how are you?"), (7, None), (7, "bye")]
FIRST_CALL_WAIT = 60.0


def compact(value):
    return json.dumps(value, separators=(",", ":"), ensure_ascii=False).encode("utf-8")


def form_decode(raw):
    return urllib.parse.unquote_to_bytes(raw.replace(b"+", b" ")).decode("utf-8", "replace")


def query_of(raw_path):
    """Decodes the query of a request path byte-exactly: raw UTF-8 and %XX escapes alike."""
    # http.server hands the request line over decoded as Latin-1, which restores the bytes.
    query = raw_path.encode("latin-1").partition(b"?")[2]
    params = {}
    for pair in query.split(b"&"):
        if pair:
            name, _, value = pair.partition(b"=")
            params.setdefault(form_decode(name), form_decode(value))
    return params


class Feed:
    def __init__(self, messages, max_wait):
        self.max_wait = max_wait
        self.updates = []
        self.next_update_id = 1001
        self.next_message_id = 1
        self.changed = threading.Condition()
        # Calls in progress and when the last one ended, for stopping once the bot has gone.
        self.calls = threading.Lock()
        self.active = 0
        self.last_call = None
        self.started = time.monotonic()
        for chat, text in messages:
            self.add(chat, text)

    def add(self, chat, text):
        with self.changed:
            user = {"id": chat, "is_bot": False, "first_name": "Tester"}
            message = {"message_id": self.next_message_id, "from": user,
                       "chat": {"id": chat, "first_name": "Tester", "type": "private"},
                       "date": int(time.time())}
            if text is None:
                message["sticker"] = {"emoji": "\U0001F44B", "file_id": "sticker-1"}
            else:
                message["text"] = text
            self.updates.append({"update_id": self.next_update_id, "message": message})
            self.next_update_id += 1
            self.next_message_id += 1
            self.changed.notify_all()

    def pending(self, offset, limit, timeout):
        deadline = time.monotonic() + min(timeout, self.max_wait)
        with self.changed:
            while True:
                found = [u for u in self.updates if u["update_id"] >= offset]
                left = deadline - time.monotonic()
                if found or left <= 0:
                    return found[:limit]
                self.changed.wait(left)

    def call_started(self):
        with self.calls:
            self.active += 1

    def call_ended(self):
        with self.calls:
            self.active -= 1
            self.last_call = time.monotonic()

    def idle_for(self, idle_exit):
        """True when no call is running and none came for idle_exit seconds."""
        with self.calls:
            if self.active:
                return False
            if self.last_call is None:
                return time.monotonic() - self.started > max(idle_exit, FIRST_CALL_WAIT)
            return time.monotonic() - self.last_call > idle_exit

    def send(self, chat, text):
        with self.changed:
            message_id = self.next_message_id
            self.next_message_id += 1
        print(f"reply to chat {chat}: {text}", flush=True)
        return {"message_id": message_id, "chat": {"id": chat, "type": "private"}, "text": text}


def number(params, name, default):
    try:
        return int(params.get(name, default))
    except ValueError:
        return default


class Handler(http.server.BaseHTTPRequestHandler):
    feed = None

    def reply(self, status, body):
        data = compact(body)
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def fail(self, status, description):
        self.reply(status, {"ok": False, "error_code": status, "description": description})

    def do_GET(self):
        self.feed.call_started()
        try:
            self.answer()
        finally:
            self.feed.call_ended()

    def answer(self):
        path = self.path.partition("?")[0]
        params = query_of(self.path)
        if path == "/inject":
            chat = number(params, "chat_id", 0)
            self.feed.add(chat, params.get("text"))
            return self.reply(200, {"ok": True})
        prefix = f"/bot{TOKEN}/"
        if not path.startswith(prefix):
            return self.fail(401, "Unauthorized")
        method = path[len(prefix):]
        if method == "getUpdates":
            updates = self.feed.pending(number(params, "offset", 0), number(params, "limit", 100),
                                        number(params, "timeout", 0))
            return self.reply(200, {"ok": True, "result": updates})
        if method == "sendMessage":
            if not params.get("chat_id"):
                return self.fail(400, "Bad Request: chat_id is empty")
            if not params.get("text"):
                return self.fail(400, "Bad Request: message text is empty")
            sent = self.feed.send(number(params, "chat_id", 0), params["text"])
            return self.reply(200, {"ok": True, "result": sent})
        self.fail(404, "Not Found")

    def log_message(self, format, *args):
        pass


def parse_message(text):
    chat, sep, body = text.partition(":")
    if not sep:
        raise argparse.ArgumentTypeError("a message is CHAT:TEXT")
    try:
        return int(chat), (body if body else None)
    except ValueError:
        raise argparse.ArgumentTypeError("CHAT must be a number") from None


def stop_when_idle(server, feed, idle_exit):
    while not feed.idle_for(idle_exit):
        time.sleep(0.2)
    print("no more calls from the bot; the fake feed stops", flush=True)
    server.shutdown()


def main():
    parser = argparse.ArgumentParser(description="Local fake chat bot feed for echo_bot.vok.")
    parser.add_argument("--port", type=int, default=8080, help="0 picks a free port")
    parser.add_argument("--conf", help="write the feed's base address into this file")
    parser.add_argument("--max-wait", type=float, default=2.0,
                        help="longest wait in seconds of a getUpdates call without news")
    parser.add_argument("--idle-exit", type=float, default=10.0,
                        help="end after this many seconds without a call; 0 runs until killed")
    parser.add_argument("--message", type=parse_message, action="append",
                        help="a message to hand out, CHAT:TEXT; CHAT: alone is a sticker")
    args = parser.parse_args()

    Handler.feed = Feed(args.message if args.message else DEMO_MESSAGES, args.max_wait)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    base = f"http://127.0.0.1:{server.server_address[1]}/bot{TOKEN}"
    if args.conf:
        with open(args.conf, "w", encoding="utf-8") as conf:
            conf.write(f"# Base address of the fake feed, written by fake_feed.py\n{base}\n")
    print(f"fake feed at {base}", flush=True)
    if args.idle_exit > 0:
        threading.Thread(target=stop_when_idle, args=(server, Handler.feed, args.idle_exit),
                         daemon=True).start()
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
