"""The first run: the demo as scripts/run starts it (quorvel-site serving the demo site on
loopback, the launcher built for it, the demo keys saved), driven in a real X display.

Run: python3 test_demo.py <path to the build's quorvel-demo script>
"""
import os
import socket
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from launcher_window import Display, Failure, Home, Launcher, close_to, wait_until  # noqa: E402

DEMO = None
PORT = 47814
ACCENT_RGB = (0x1f, 0xb9, 0x78)
WHITE = (255, 255, 255)
PLAY = (640, 686)
PLAY_INSIDE = (575, 698)  # inside the play button, clear of its text
NEXT = (1236, 359)
CLOSE = (1267, 14)
ELSEWHERE = (640, 300)
PLAY_COLUMN = 640
PAGE_BOTTOM = 719
GAME_WINDOW = "xmessage"  # the demo game's window


class Output:
    """Standard output read forward: each wait looks only after what earlier waits found."""

    def __init__(self, launcher):
        self.launcher, self.position = launcher, 0

    def wait_for(self, expected, what, deadline_seconds=90):
        def found():
            lines = self.launcher.stdout_lines()[self.position:]
            index, wanted = 0, list(expected)
            for i, line in enumerate(lines):
                if wanted and line == wanted[0]:
                    wanted.pop(0)
                    index = i
                if not wanted:
                    return index + 1
            self.launcher._fail_if_ended()
            return None
        try:
            self.position += wait_until(found, what, deadline_seconds=deadline_seconds)
        except Failure:
            raise Failure(f"{what}: standard output lacks, in order, {expected}:\n"
                          + "\n".join(self.launcher.stdout_lines()))


def port_open():
    with socket.socket() as s:
        return s.connect_ex(("127.0.0.1", PORT)) == 0


class Demo(unittest.TestCase):
    def setUp(self):
        self.display = Display()
        self.addCleanup(self.display.close)
        self.home = Home()
        self.addCleanup(self.home.remove)
        self.state = os.path.join(self.home.root, "demo-state")

    def play_border(self, launcher):
        """The play button's bottom border pixels, scanning up the centre column from the bar."""
        shot = self.display.screenshot()
        bar = launcher.page_pixel(PLAY_COLUMN, PAGE_BOTTOM, shot)
        for y in range(PAGE_BOTTOM, PAGE_BOTTOM - 60, -1):
            if not close_to(launcher.page_pixel(PLAY_COLUMN, y, shot), bar):
                return [launcher.page_pixel(PLAY_COLUMN, y - i, shot) for i in range(3)]
        return []

    def wait_for_border(self, launcher, color, what):
        wait_until(lambda: any(close_to(p, color, tolerance=12) for p in self.play_border(launcher)),
                   what, deadline_seconds=60, pause=0.3)

    def play_when_enabled(self, launcher):
        """Clicks "Jugar" once the page has enabled it: an enabled button fills with the accent
        colour under the pointer (a profile's line is printed before its events reach the page)."""
        launcher.move_to(*PLAY_INSIDE)
        wait_until(lambda: close_to(launcher.page_pixel(*PLAY_INSIDE), ACCENT_RGB, tolerance=16),
                   "the play button to be enabled", deadline_seconds=60, pause=0.3)
        launcher.click(*PLAY)
        launcher.move_to(*ELSEWHERE)

    def instance_file(self, *parts):
        return os.path.join(self.state, "appdata", ".ProyectByQuorvelLauncher", "Quorvel Demo", *parts)

    def read(self, *parts):
        with open(self.instance_file(*parts)) as f:
            return f.read()

    def test_the_demo_shows_install_update_and_every_page_state(self):
        self.assertFalse(port_open(), f"port {PORT} is busy; the demo serves there")
        launcher = Launcher(DEMO, self.display, self.home, {"QUORVEL_DEMO_STATE": self.state})
        self.addCleanup(launcher.stop)
        out = Output(launcher)
        launcher.wait_for_window()

        # `demo` first: version 1.0, themed in the demo's colour, with its video.
        out.wait_for(["El valor de gamekey es: demo", "Launcher Color: #1fb978", "Modpack Version: 1.0",
                      "Button Mode: true", "-----> Aqui incia yep."], "the demo key's profile")
        self.wait_for_border(launcher, ACCENT_RGB, "the page to take the demo's colour")

        # Jugar: first install with progress, the game's window, and back.
        self.play_when_enabled(launcher)
        folder = self.instance_file()
        out.wait_for(["Play", "Instalando Primer Modpack", f"Instalando en: {folder}",
                      f"Archivo descargado como: {folder}/act.zip", "La aplicación se ha iniciado."],
                     "the first install")
        wait_until(lambda: self.display.run("xdotool", "search", "--onlyvisible", "--name", GAME_WINDOW,
                                            check=False).split(),
                   "the demo game's window", deadline_seconds=60)
        out.wait_for(["La aplicación se ha cerrado con el código de salida: ExitStatus(ExitStatus(0))", "Sip"],
                     "the game to end and play to succeed")
        self.assertEqual(self.read("minecraft", "versioncl.txt"), "1.0")
        self.assertTrue(os.path.exists(self.instance_file("minecraft", "config", "legacy.cfg")))

        # `demo-next` is version 1.1 of the same instance: the update path with its clean-up list.
        launcher.click(*NEXT)
        launcher.move_to(*ELSEWHERE)
        out.wait_for(["-----> Aqui incia next.", "Modpack Version: 1.1", "-----> Aqui incia yep."],
                     "the demo-next profile")
        self.play_when_enabled(launcher)
        out.wait_for(["Play", "Modpack Server: 1.1", "Modpack Client: 1.0", "Updating...",
                      f"file01: {folder}/minecraft/config/legacy.cfg",
                      f"file02: {folder}/minecraft/mods/old-helper.jar",
                      f"Archivo {folder}/minecraft/config/legacy.cfg eliminado con éxito.",
                      f"Archivo {folder}/minecraft/mods/old-helper.jar eliminado con éxito.",
                      "La aplicación se ha iniciado.",
                      "La aplicación se ha cerrado con el código de salida: ExitStatus(ExitStatus(0))", "Sip"],
                     "the update to 1.1")
        self.assertEqual(self.read("minecraft", "versioncl.txt"), "1.1")
        self.assertFalse(os.path.exists(self.instance_file("minecraft", "config", "legacy.cfg")))
        self.assertEqual(self.read("minecraft", "mods", "new-feature.jar"), "new-feature 1.1\n")

        # `demo-off`: a profile whose play button is disabled with its own text.
        launcher.click(*NEXT)
        launcher.move_to(*ELSEWHERE)
        out.wait_for(["-----> Aqui incia next.", "Button Mode: false", "Button Text: En mantenimiento",
                      "-----> Aqui incia yep."], "the demo-off profile")

        # `demo-none`: no profile on the server, the no-instance state.
        launcher.click(*NEXT)
        launcher.move_to(*ELSEWHERE)
        out.wait_for(["-----> Aqui incia next.", "https://localhost:47814/launchs/demo-none.json",
                      "-----> Aqui incia nope."], "the demo-none key's no-instance state")
        self.wait_for_border(launcher, WHITE, "the no-instance page to turn white")

        # Closing the launcher ends the demo and its server.
        launcher.click(*CLOSE)
        self.assertEqual(launcher.wait_exit(), 0, launcher.stderr_text())
        self.assertFalse(port_open(), "the content server outlived the launcher")
        with open(os.path.join(self.state, "server.log")) as f:
            log = f.read().splitlines()
        for request in ["GET /backgrounds/demo.mp4", "GET /packs/Quorvel Demo/1.0/primermod.zip 200",
                        "GET /packs/Quorvel Demo/1.1/files.txt 200",
                        "GET /packs/Quorvel Demo/1.1/actualizarmodpack.zip 200"]:
            self.assertTrue(any(line.startswith(request) for line in log), f"{request} not in {log}")


if __name__ == "__main__":
    DEMO = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
