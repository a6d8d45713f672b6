"""The start-up bench's content server, in a process of its own so that serving never competes
with the bench's measuring for Python's interpreter lock.

Run: python3 content_server.py PORT CERTIFICATE KEY FOLDER ANSWER_DELAY LOG
Serves FOLDER's files over HTTPS on 127.0.0.1:PORT (404 for anything else), holds every answer
ANSWER_DELAY seconds, and appends "<monotonic seconds> <path>" to LOG for every request. Prints
"ready" once it listens.
"""
import http.server
import os
import ssl
import sys
import time

TYPES = {".json": "application/json", ".mp4": "video/mp4"}


def main():
    port, certificate, key, folder, delay, log_path = sys.argv[1:7]
    delay = float(delay)
    log = open(log_path, "a", buffering=1)

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            log.write(f"{time.monotonic()} {self.path}\n")
            time.sleep(delay)
            path = os.path.normpath(os.path.join(folder, self.path.lstrip("/")))
            if not path.startswith(folder + os.sep) or not os.path.isfile(path):
                self.send_error(404)
                return
            with open(path, "rb") as f:
                body = f.read()
            self.send_response(200)
            self.send_header("Content-Type", TYPES.get(os.path.splitext(path)[1], "application/octet-stream"))
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", int(port)), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(certificate, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    # A program killed at the end of its start hangs up mid-answer; that is no news.
    server.handle_error = lambda request, address: None
    print("ready", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
