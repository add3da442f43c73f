#!/usr/bin/env python3
"""A loopback tile server for the map tests.

Answers every GET of a .png path with the one tile picture it was given,
anything else with 404, and writes one line per request to a log: the
path, the User-Agent and the Referer, tab-separated. The port it listens
on goes into PORT_FILE once it listens.

    tile_server.py TILE.png LOG PORT_FILE
"""
import http.server
import os
import sys

tile_path, log_path, port_path = sys.argv[1:4]
with open(tile_path, "rb") as f:
    TILE = f.read()


class TileHandler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        with open(log_path, "a", encoding="utf-8") as log:
            log.write("%s\t%s\t%s\n" % (self.path, self.headers.get("User-Agent", ""),
                                        self.headers.get("Referer", "")))
        if not self.path.split("?")[0].endswith(".png"):
            self.send_error(404)
            return
        self.send_response(200)
        self.send_header("Content-Type", "image/png")
        self.send_header("Content-Length", str(len(TILE)))
        self.end_headers()
        self.wfile.write(TILE)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), TileHandler)
with open(port_path + ".part", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(port_path + ".part", port_path)
server.serve_forever()
