#!/usr/bin/env python3
"""The cloud service's release endpoints for an update check: HTTPS on port 443.

Serves SITE/latest.json for releases/latest, SITE/notes.json for releases/notes and
SITE/files/<name> for downloads; SITE/<endpoint>.status, when present, holds another status to
answer with. Every request is appended to SITE/requests.log with its install-count headers."""
import http.server, os, ssl, sys, urllib.parse

site, cert, key = sys.argv[1], sys.argv[2], sys.argv[3]

class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        routes = {"/api/v1/releases/latest": "latest.json", "/api/v1/releases/notes": "notes.json"}
        name = routes.get(url.path)
        if name is None and url.path.startswith("/files/"):
            name = os.path.join("files", os.path.basename(url.path))
        with open(os.path.join(site, "requests.log"), "a") as log:
            headers = " ".join(f"{h}={self.headers[h]}" for h in ("X-Vesk-Install", "X-Vesk-Version", "X-Vesk-Build") if self.headers[h])
            log.write(f"GET {self.path} {headers}\n")
        path = os.path.join(site, name) if name else None
        status = 200
        if path and os.path.exists(path + ".status"):
            status = int(open(path + ".status").read())
        if not path or not os.path.isfile(path):
            status, body = 404, b"{}"
        else:
            body = open(path, "rb").read() if status == 200 else b""
        self.send_response(status)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Content-Type", "application/json" if name and name.endswith(".json") else "application/octet-stream")
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass

server = http.server.ThreadingHTTPServer(("127.0.0.1", 443), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
server.serve_forever()
