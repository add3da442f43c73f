"""Serves a folder over HTTP, or HTTPS with the given certificate, on a free
loopback port for the updater tests.

Usage: loopback_server.py FOLDER [CERTIFICATE KEY]
Prints the port on the first line of standard output once it accepts
connections, then serves until it is killed.

A file can be made to misbehave by a marker file beside it:
  NAME.stall    the headers and the first half of NAME, then nothing more
                (the connection is held open until the client leaves)
  NAME.endless  NAME's bytes and then zeros without end, with no length
                announced
Each request for a file is noted in FOLDER/requests.log.
"""
import functools
import http.server
import os
import ssl
import sys
import threading
import time


class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, format, *args):
        pass

    def do_GET(self):
        path = self.translate_path(self.path)
        with open(os.path.join(self.directory, "requests.log"), "a") as log:
            log.write(self.path + "\n")
        if os.path.exists(path + ".stall"):
            return self.stall(path)
        if os.path.exists(path + ".endless"):
            return self.endless(path)
        return super().do_GET()

    def stall(self, path):
        with open(path, "rb") as f:
            body = f.read()
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body[: len(body) // 2])
        self.wfile.flush()
        self.hold()

    def endless(self, path):
        with open(path, "rb") as f:
            body = f.read()
        self.send_response(200)
        self.end_headers()
        try:
            self.wfile.write(body)
            chunk = bytes(65536)
            for _ in range(16384):  # 1 GiB at most
                self.wfile.write(chunk)
        except OSError:
            pass

    def hold(self):
        try:
            while self.connection.recv(1):
                pass
        except OSError:
            pass
        time.sleep(0.1)


def end_with_parent():
    """A test that dies must not leave its server behind: the server would
    hold the test runner's output open, and the runner would wait for it."""
    parent = os.getppid()
    while os.getppid() == parent:
        time.sleep(0.5)
    os._exit(0)


def main():
    threading.Thread(target=end_with_parent, daemon=True).start()
    handler = functools.partial(Handler, directory=sys.argv[1])
    with http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler) as server:
        server.daemon_threads = True
        if len(sys.argv) == 4:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(sys.argv[2], sys.argv[3])
            server.socket = context.wrap_socket(server.socket, server_side=True)
        print(server.server_address[1], flush=True)
        server.serve_forever()


if __name__ == "__main__":
    main()
