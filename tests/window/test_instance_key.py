"""A key typed into the built launcher's page themes it, and so does a key saved before the start:
the loopback program in a real X display against a real HTTPS content server on 127.0.0.1, with a
CA made for this run.

Run: python3 test_instance_key.py <path to quorvel-launcher-loopback> <its CA folder>
The program trusts <CA folder>/ca.pem and asks localhost:47813, both fixed when it was built.
"""
import http.server
import json
import os
import ssl
import subprocess
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from launcher_window import (Display, Failure, Home, Launcher, close_to,  # noqa: E402
                             wait_until)

PROGRAM = None
CA_FOLDER = None
PORT = 47813
CONTENT_HOST = f"localhost:{PORT}"

KEY = "clave7Roja"
ACCENT = "#ff0000"
ACCENT_RGB = (255, 0, 0)
WHITE = (255, 255, 255)
PROFILE = {
    "launcher": {"color": ACCENT, "instance": "Prueba Roja", "presence": "Prueba en rojo",
                 "background": f"https://{CONTENT_HOST}/backgrounds/roja.mp4"},
    "modpack": {"version": "2.0.1", "web": f"https://{CONTENT_HOST}/modpacks/roja/",
                "large_image": "roja_grande", "small_image": "roja_chica"},
    "button": {"mode": True, "text": "Pronto"},
}

# Page coordinates, from the page's layout in a 1280 × 720 window. The key box sits at the bottom
# right (top 85%, right 15px): the field, then "+", then the trash button.
TITLE_BAR = (200, 10)
TITLE_BAR_COLOR = (26, 26, 26)
KEY_FIELD = (1120, 634)
ADD = (1211, 633)
CLOSE = (1267, 14)
# The play button is centred in the bottom bar; this column crosses its straight top and bottom
# edges whatever its text.
PLAY_COLUMN = 640
PAGE_BOTTOM = 719
ELSEWHERE = (640, 300)


def make_certificates(folder):
    """A CA (ca.pem) and a server certificate for localhost and 127.0.0.1 signed by it, fresh
    for this run."""
    os.makedirs(folder, exist_ok=True)

    def path(name):
        return os.path.join(folder, name)

    def openssl(*args):
        done = subprocess.run(["openssl", *args], capture_output=True, text=True)
        if done.returncode != 0:
            raise Failure(f"openssl {args[0]} failed: {done.stderr.strip()}")

    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    openssl("req", "-x509", *ec, "-keyout", path("ca.key"), "-out", path("ca.pem"), "-days", "2",
            "-subj", "/CN=Quorvel loopback test CA",
            "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    openssl("req", *ec, "-keyout", path("server.key"), "-out", path("server.csr"),
            "-subj", "/CN=localhost")
    with open(path("server.ext"), "w") as f:
        f.write("subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
                "extendedKeyUsage=serverAuth\n")
    openssl("x509", "-req", "-in", path("server.csr"), "-CA", path("ca.pem"),
            "-CAkey", path("ca.key"), "-CAcreateserial", "-days", "2",
            "-extfile", path("server.ext"), "-out", path("server.pem"))
    return path("server.pem"), path("server.key")


def serve_https(handler, certificate, key):
    """Serves `handler` over HTTPS on the program's fixed port in a thread of its own; gives the
    server and the thread."""
    try:
        server = http.server.ThreadingHTTPServer(("127.0.0.1", PORT), handler)
    except OSError as e:
        raise Failure(f"port {PORT} on 127.0.0.1 is busy ({e}); the loopback program only "
                      f"asks {CONTENT_HOST}, so free it and run again") from None
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(certificate, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    return server, thread


class ContentServer:
    """HTTPS on 127.0.0.1:47813: the profile of each key in `profiles` under /launchs/, 404 for
    everything else. Records the paths it was asked for."""

    def __init__(self, certificate, key, profiles):
        requested = self.requested = []

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                requested.append(self.path)
                body = profiles.get(self.path)
                if body is None:
                    self.send_error(404)
                    return
                self.send_response(200)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server, self.thread = serve_https(Handler, certificate, key)

    def close(self):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join()


def in_order(lines, expected):
    """True when `expected` occurs in `lines` in this order (other lines may come between)."""
    rest = iter(lines)
    return all(any(line == wanted for line in rest) for wanted in expected)


class InstanceKey(unittest.TestCase):
    def setUp(self):
        certificate, key = make_certificates(CA_FOLDER)
        document = json.dumps(PROFILE, indent=2).encode()
        self.server = ContentServer(certificate, key, {f"/launchs/{KEY}.json": document})
        self.addCleanup(self.server.close)
        self.display = Display()
        self.addCleanup(self.display.close)
        self.home = Home()
        self.addCleanup(self.home.remove)

    def play_button_bottom_edge(self, launcher):
        """The pixels of the play button's bottom border: scanning up the page's centre column from
        the bottom bar, the first three rows that differ from the bar (the 2px border may straddle
        three rows)."""
        shot = self.display.screenshot()
        bar = launcher.page_pixel(PLAY_COLUMN, PAGE_BOTTOM, shot)
        for y in range(PAGE_BOTTOM, PAGE_BOTTOM - 60, -1):
            if not close_to(launcher.page_pixel(PLAY_COLUMN, y, shot), bar):
                return [launcher.page_pixel(PLAY_COLUMN, y - i, shot) for i in range(3)], y
        self.fail("no play button above the bottom bar's padding")

    def wait_for_play_border(self, launcher, color, what):
        def shows():
            launcher._fail_if_ended()
            edge, _ = self.play_button_bottom_edge(launcher)
            return any(close_to(pixel, color, tolerance=12) for pixel in edge)
        try:
            wait_until(shows, what, deadline_seconds=30, pause=0.3)
        except Failure:
            edge, _ = self.play_button_bottom_edge(launcher)
            saved = os.path.join(tempfile.gettempdir(), "quorvel-instance-key-failure.png")
            self.display.screenshot().save(saved)
            self.fail(f"{what}: the play button's border shows {edge}, not {color} (screen in "
                      f"{saved})")

    def test_a_typed_key_themes_the_page_and_is_saved(self):
        launcher = Launcher(PROGRAM, self.display, self.home)
        self.addCleanup(launcher.stop)
        launcher.wait_for_window()
        launcher.wait_for_page(*TITLE_BAR, TITLE_BAR_COLOR)

        # The first getpass finds no saved key and the server no profile for it: no-instance state.
        wait_until(lambda: in_order(launcher.stdout_lines(),
                                    ["-----> Aqui incia reading.", "-----> Aqui incia nope."]),
                   "the page's getpass call to end in the no-instance state")
        self.wait_for_play_border(launcher, WHITE, "the no-instance page is white")

        launcher.click(*KEY_FIELD)
        launcher.type_text(KEY)
        launcher.click(*ADD)
        launcher.move_to(*ELSEWHERE)

        expected = [
            "-----> Aquí inicia status.",
            f"El valor de gamekey es: {KEY}",
            "-----> Aqui incia JSON.",
            f"https://{CONTENT_HOST}/launchs/{KEY}.json",
            f"Launcher Color: {ACCENT}",
            "Launcher Instance: Prueba Roja",
            "Launcher Presence: Prueba en rojo",
            f"Launcher Background: https://{CONTENT_HOST}/backgrounds/roja.mp4",
            "Modpack Version: 2.0.1",
            f"Modpack Web: https://{CONTENT_HOST}/modpacks/roja/",
            "Modpack Large Image: roja_grande",
            "Modpack Small Image: roja_chica",
            "Button Mode: true",
            "Button Text: Pronto",
            "-----> Aqui incia yep.",
        ]
        try:
            wait_until(lambda: in_order(launcher.stdout_lines(), expected),
                       "the status call to load the key's profile", deadline_seconds=30)
        except Failure:
            self.fail("standard output lacks the status lines in order:\n"
                      + "\n".join(launcher.stdout_lines()))
        self.assertIn(f"/launchs/{KEY}.json", self.server.requested)

        # The page took the profile's accent colour.
        self.wait_for_play_border(launcher, ACCENT_RGB, "the page takes the profile's colour")

        # The play button is enabled again: hovering it fills it with the accent colour.
        _, bottom_edge = self.play_button_bottom_edge(launcher)
        inside = (PLAY_COLUMN, bottom_edge - 6)
        launcher.move_to(*inside)
        wait_until(lambda: close_to(launcher.page_pixel(*inside), ACCENT_RGB, tolerance=12),
                   "the enabled play button to light up under the pointer", deadline_seconds=30)
        launcher.move_to(*ELSEWHERE)

        config = self.home.path("Documents", "QuorvelLauncher", "config.json")
        with open(config, "rb") as f:
            self.assertEqual(f.read(),
                             b'{\n  "gamekeys": [\n    "' + KEY.encode() + b'"\n  ],\n  "value": 0\n}')

        launcher.click(*CLOSE)
        self.assertEqual(launcher.wait_exit(), 0, launcher.stderr_text())

    def test_a_saved_key_themes_the_page_at_start_from_one_fetch(self):
        # Start-up fetches the saved key's profile before the page asks for it; the page's getpass
        # takes that answer rather than asking the server again.
        folder = self.home.path("Documents", "QuorvelLauncher")
        os.makedirs(folder)
        with open(os.path.join(folder, "config.json"), "w") as f:
            json.dump({"gamekeys": [KEY], "value": 0}, f)
        launcher = Launcher(PROGRAM, self.display, self.home)
        self.addCleanup(launcher.stop)
        launcher.wait_for_window()
        launcher.wait_for_page(*TITLE_BAR, TITLE_BAR_COLOR)

        expected = [
            "-----> Aqui incia reading.",
            f"El valor de gamekey es: {KEY}",
            "El valor de 'value' en el JSON es: 0",
            "-----> Aqui incia JSON.",
            f"https://{CONTENT_HOST}/launchs/{KEY}.json",
            f"Launcher Color: {ACCENT}",
            "-----> Aqui incia yep.",
        ]
        try:
            wait_until(lambda: in_order(launcher.stdout_lines(), expected),
                       "the page's getpass to load the saved key's profile", deadline_seconds=30)
        except Failure:
            self.fail("standard output lacks the getpass lines in order:\n"
                      + "\n".join(launcher.stdout_lines()))
        self.wait_for_play_border(launcher, ACCENT_RGB, "the page takes the saved key's colour")
        # One fetch, of the saved key: a prefetch the page's load did not take, or one of another
        # key, would show as a second profile request.
        profiles = [path for path in self.server.requested if path.startswith("/launchs/")]
        self.assertEqual(profiles, [f"/launchs/{KEY}.json"])

        launcher.click(*CLOSE)
        self.assertEqual(launcher.wait_exit(), 0, launcher.stderr_text())


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    CA_FOLDER = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
