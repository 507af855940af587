#!/usr/bin/python3
"""A small hostile Subsonic server for the tests: a well-behaved one and every way to go wrong.

    tunla-hostile-server.py LOG [--song FILE] [--cover FILE] [--tls CERT KEY]

Listens on a free port of 127.0.0.1 and prints it as the first line of its standard output. The
first part of a request's path chooses how it behaves ("http://127.0.0.1:PORT/MODE/rest/..."):

  ok            a library of one artist, one album of two songs, token or API-key sign-in
                (user "tester", password "pa ss+w&rd", key "the-key"); the cover answers 304
                to its ETag; the songs stream FILE
  cut           as ok, but a song's stream stops after its first third
  wrongjson     answers that are not JSON
  html          a web page, as a server that is no Subsonic server answers
  errorN        every call answers a Subsonic error of code N
  big           answers of 200 MB
  endless       an answer that never ends (a byte every 50 ms)
  silent        never answers at all
  elsewhere     redirects to another host
  circle        redirects to itself for ever
  moved         redirects once to the same path under ok

Every request's path and query go to LOG, one a line, as they came.
"""
import hashlib
import http.server
import json
import os
import ssl
import sys
import threading
import time
import urllib.parse

USER, PASSWORD, KEY = "tester", "pa ss+w&rd", "the-key"
ETAG = '"cover-1"'
LIBRARY = {
    # getIndexes: one artist; the top level also holds a loose song
    "artists": [{"id": "ar-1", "name": "Alpha"}],
    "directories": {
        "ar-1": [{"id": "al-1", "isDir": True, "title": "First Album", "coverArt": "cv-1"}],
        # Song ids are numbers here, as some servers give them; one hides its path.
        "al-1": [
            {"id": 101, "isDir": False, "title": "tagged title", "path": "Alpha/First Album/01 One.mp3", "suffix": "mp3"},
            {"id": 102, "isDir": False, "title": "Two / Three", "suffix": "mp3"},
        ],
    },
}


def answer(body):
    return {"subsonic-response": dict({"status": "ok", "version": "1.16.1"}, **body)}


def error(code, message):
    return {"subsonic-response": {"status": "failed", "version": "1.16.1",
                                  "error": {"code": code, "message": message}}}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send(self, status, body, content_type="application/json", length=True, headers=()):
        if isinstance(body, (dict, list)):
            body = json.dumps(body).encode()
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        for name, value in headers:
            self.send_header(name, value)
        if length:
            self.send_header("Content-Length", str(len(body)))
        else:
            self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        if not length:
            self.close_connection = True

    def signed_in(self, query):
        if query.get("apiKey"):
            return query["apiKey"] == KEY
        if query.get("u") != USER:
            return False
        if "t" in query:
            return query["t"] == hashlib.md5((PASSWORD + query.get("s", "")).encode()).hexdigest()
        return query.get("p") == "enc:" + PASSWORD.encode().hex()

    def do_GET(self):
        with LOCK:
            LOG.write(self.path + "\n")
            LOG.flush()
        url = urllib.parse.urlsplit(self.path)
        parts = url.path.strip("/").split("/")
        mode, method = parts[0], parts[-1].removesuffix(".view")
        query = dict(urllib.parse.parse_qsl(url.query))
        if mode == "wrongjson":
            return self.send(200, b'{"subsonic-response": {"status": "ok", "indexes": [1, 2,')
        if mode == "html":
            return self.send(200, b"<html><body>It works!</body></html>", "text/html")
        if mode.startswith("error"):
            return self.send(200, error(int(mode[5:]), "Trouble at " + method + " " + query.get("p", "")))
        if mode == "big":
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Connection", "close")
            self.end_headers()
            block = b" " * (1 << 20)
            try:
                for _ in range(200):
                    self.wfile.write(block)
            except OSError:
                pass
            self.close_connection = True
            return
        if mode == "endless":
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Connection", "close")
            self.end_headers()
            try:
                while True:
                    self.wfile.write(b" ")
                    self.wfile.flush()
                    time.sleep(0.05)
            except OSError:
                return
        if mode == "silent":
            time.sleep(3600)
            return
        if mode == "elsewhere":
            host = "127.0.0.2" if self.server.server_address[0] == "127.0.0.1" else "127.0.0.1"
            port = self.server.server_address[1]
            return self.send(302, b"", headers=[("Location", f"http://{host}:{port}/ok/rest/{method}?{url.query}")])
        if mode == "circle":
            return self.send(302, b"", headers=[("Location", self.path)])
        if mode == "moved":
            return self.send(301, b"", headers=[("Location", "/ok/" + "/".join(parts[1:]) + "?" + url.query)])
        if mode not in ("ok", "cut"):
            return self.send(404, b"not here", "text/plain")
        if not self.signed_in(query):
            return self.send(200, error(40, "Wrong username or password"))
        if method == "ping" or method == "scrobble":
            return self.send(200, answer({}))
        if method == "getIndexes":
            since = int(query.get("ifModifiedSince", "0"))
            body = {"lastModified": MODIFIED}
            if since <= MODIFIED:
                body["index"] = [{"name": "A", "artist": LIBRARY["artists"]}]
                body["child"] = [{"id": "loose-1", "isDir": False, "title": "Loose", "path": "Loose.mp3", "suffix": "mp3"}]
            return self.send(200, answer({"indexes": body}))
        if method == "getMusicDirectory":
            children = LIBRARY["directories"].get(query.get("id"))
            if children is None:
                return self.send(200, error(70, "Directory not found"))
            return self.send(200, answer({"directory": {"id": query["id"], "child": children}}))
        if method == "getCoverArt":
            if not COVER:
                return self.send(200, error(70, "Cover art not found"))
            if self.headers.get("If-None-Match") == ETAG:
                self.send_response(304)
                self.send_header("ETag", ETAG)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            with open(COVER, "rb") as picture:
                return self.send(200, picture.read(), "image/jpeg", headers=[("ETag", ETAG)])
        if method == "stream":
            with open(SONG, "rb") as song:
                data = song.read()
            if mode == "cut":
                self.send_response(200)
                self.send_header("Content-Type", "audio/mpeg")
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data[: len(data) // 3])
                self.wfile.flush()
                self.close_connection = True
                return
            return self.send(200, data, "audio/mpeg")
        return self.send(200, error(0, "Unknown method"))


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True


if __name__ == "__main__":
    LOG = open(sys.argv[1], "a")
    LOCK = threading.Lock()
    args = sys.argv[2:]
    SONG = COVER = None
    tls = None
    while args:
        if args[0] == "--song":
            SONG, args = args[1], args[2:]
        elif args[0] == "--cover":
            COVER, args = args[1], args[2:]
        elif args[0] == "--tls":
            tls, args = (args[1], args[2]), args[3:]
        else:
            sys.exit("unknown argument " + args[0])
    MODIFIED = 1700000000000
    server = Server(("127.0.0.1", 0), Handler)
    if tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(*tls)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()
