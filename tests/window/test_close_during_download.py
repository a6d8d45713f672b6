"""Closing the window while "Jugar" downloads an archive ends the launcher at once with status 0,
and the next start is clean: the loopback program in a real X display against a content server on
127.0.0.1 whose archive never finishes.

Run: python3 test_close_during_download.py <quorvel-launcher-loopback> <its CA folder>
"""
import http.server
import json
import os
import sys
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from launcher_window import Display, Home, Launcher, close_to, wait_until  # noqa: E402
from test_instance_key import (CLOSE, CONTENT_HOST, PROFILE, TITLE_BAR,  # noqa: E402
                               TITLE_BAR_COLOR, make_certificates, serve_https)

PROGRAM = None
CA_FOLDER = None

KEY = "descarga"
ACCENT_RGB = (255, 0, 0)
PLAY = (640, 686)
PLAY_INSIDE = (575, 698)  # inside the play button, clear of its text
WEB = f"https://{CONTENT_HOST}/modpacks/lenta/"
DOCUMENT = json.dumps(dict(PROFILE, modpack=dict(PROFILE["modpack"], web=WEB),
                           button={"mode": True, "text": ""})).encode()


class StallingServer:
    """The key's profile, and a first-install archive that announces a megabyte, sends a few
    kilobytes and then nothing until the server stops."""

    def __init__(self, certificate, key):
        self.archive_requested = threading.Event()
        self.stop = threading.Event()
        owner = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                if self.path == f"/launchs/{KEY}.json":
                    self.send_response(200)
                    self.send_header("Content-Type", "application/json")
                    self.send_header("Content-Length", str(len(DOCUMENT)))
                    self.end_headers()
                    self.wfile.write(DOCUMENT)
                elif self.path == "/modpacks/lenta/primermod.zip":
                    self.send_response(200)
                    self.send_header("Content-Type", "application/zip")
                    self.send_header("Content-Length", str(1 << 20))
                    self.end_headers()
                    self.wfile.write(b"PK\x03\x04" + bytes(4096))
                    self.wfile.flush()
                    owner.archive_requested.set()
                    owner.stop.wait(120)
                else:
                    self.send_error(404)

            def log_message(self, *args):
                pass

        self.server, self.thread = serve_https(Handler, certificate, key)

    def close(self):
        self.stop.set()
        self.server.shutdown()
        self.server.server_close()


class CloseDuringDownload(unittest.TestCase):
    def setUp(self):
        certificate, key = make_certificates(CA_FOLDER)
        self.server = StallingServer(certificate, key)
        self.addCleanup(self.server.close)
        self.display = Display()
        self.addCleanup(self.display.close)
        self.home = Home()
        self.addCleanup(self.home.remove)
        folder = self.home.path("Documents", "QuorvelLauncher")
        os.makedirs(folder)
        with open(os.path.join(folder, "config.json"), "w") as f:
            json.dump({"gamekeys": [KEY], "value": 0}, f)

    def start(self):
        launcher = Launcher(PROGRAM, self.display, self.home)
        self.addCleanup(launcher.stop)
        launcher.wait_for_window()
        launcher.wait_for_page(*TITLE_BAR, TITLE_BAR_COLOR)
        return launcher

    def test_closing_the_window_mid_download_ends_at_once_with_status_0(self):
        launcher = self.start()
        # "Jugar" is enabled once the profile has themed the page: it fills with the accent colour.
        launcher.move_to(*PLAY_INSIDE)
        wait_until(lambda: close_to(launcher.page_pixel(*PLAY_INSIDE), ACCENT_RGB, tolerance=16),
                   "the play button to be enabled", deadline_seconds=60)
        launcher.click(*PLAY)
        if not self.server.archive_requested.wait(60):
            self.fail("the archive was never asked for:\n" + "\n".join(launcher.stdout_lines()))

        launcher.click(*CLOSE)
        self.assertEqual(launcher.wait_exit(deadline_seconds=20), 0, launcher.stderr_text())
        # Nothing more is printed for the abandoned download.
        self.assertFalse(any(line.startswith("Archivo descargado como") for line in launcher.stdout_lines()))

        # The next start is clean: the page loads the saved key's profile again.
        again = self.start()
        wait_until(lambda: "-----> Aqui incia yep." in again.stdout_lines(),
                   "the next start to theme the page", deadline_seconds=60)
        again.click(*CLOSE)
        self.assertEqual(again.wait_exit(), 0, again.stderr_text())


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    CA_FOLDER = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
