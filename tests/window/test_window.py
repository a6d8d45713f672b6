"""The built launcher in a real X display: its window, the page it shows, the drag region, the
link rule and the close button. No content server is reachable: the page draws anyway.

Run: python3 test_window.py <path to quorvel-launcher> <its content host>
"""
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from launcher_window import Display, Failure, Home, Launcher, close_to, wait_until  # noqa: E402

PROGRAM = None
CONTENT_HOST = None

# Page coordinates, from the page's layout in a 1280 × 720 window.
TITLE_BAR = (200, 10)        # the title bar itself (a drag region)
TITLE_LABEL = (640, 14)      # near the label "Quorvel Launcher" (a drag region)
MINIMIZE = (1234, 14)        # "—"
CLOSE = (1267, 14)           # "X"
EMPTY_PAGE = (640, 300)
LINK_BUTTON = (110, 686)     # "¿Quieres un launcher?"
# The title bar is #000000e5; with no video the page behind it is white.
TITLE_BAR_COLOR = (26, 26, 26)


class LauncherWindow(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.display = Display()
        cls.home = Home()

    @classmethod
    def tearDownClass(cls):
        cls.display.close()
        cls.home.remove()

    def start(self):
        launcher = Launcher(PROGRAM, self.display, self.home)
        self.addCleanup(launcher.stop)
        launcher.wait_for_window()
        launcher.wait_for_page(*TITLE_BAR, TITLE_BAR_COLOR)
        return launcher

    def close_with_x(self, launcher):
        launcher.click(*CLOSE)
        self.assertEqual(launcher.wait_exit(), 0, launcher.stderr_text())

    def drag(self, launcher, start, moves):
        """Presses at `start` and moves the pointer right and down, step by step, while
        watching the window; gives how far the window moved after the release."""
        x0, y0, _, _ = launcher.geometry()
        launcher.press(*start)
        sx, sy = launcher.display.run("xdotool", "getmouselocation", "--shell").split()[:2]
        pointer = [int(sx.split("=")[1]), int(sy.split("=")[1])]
        for _ in range(moves):
            pointer[0] += 5
            pointer[1] += 3
            launcher.display.run("xdotool", "mousemove", str(pointer[0]), str(pointer[1]))
            if launcher.geometry()[:2] != (x0, y0):
                break
        launcher.release()
        x1, y1, _, _ = launcher.geometry()
        return x1 - x0, y1 - y0

    def test_window_page_drag_link_and_close(self):
        launcher = self.start()

        # One frameless, non-resizable 1280 × 720 window with the product's title.
        self.assertEqual(launcher.geometry()[2:], (1280, 720))
        self.assertEqual(launcher.window_name(), "Quorvel Launcher")
        motif = launcher.property("_MOTIF_WM_HINTS")
        self.assertIn("0x2, 0x0", motif, "decorations are off")
        hints = launcher.property("WM_NORMAL_HINTS")
        self.assertIn("minimum size: 1280 by 720", hints)
        self.assertIn("maximum size: 1280 by 720", hints)

        # The page ran and called getpass through the bridge as soon as it loaded.
        wait_until(lambda: "-----> Aqui incia reading." in launcher.stdout_lines(),
                   "the page's getpass call")

        # The page's title bar over the page, its label drawn in white.
        shot = self.display.screenshot()
        self.assertTrue(close_to(launcher.page_pixel(*TITLE_BAR, shot), TITLE_BAR_COLOR))
        self.assertTrue(close_to(launcher.page_pixel(*EMPTY_PAGE, shot), (255, 255, 255)))

        # A right click opens no menu: no new window appears.
        windows = set(self.display.visible_windows())
        launcher.click(*EMPTY_PAGE, button=3)
        launcher.click(*TITLE_BAR, button=3)
        for _ in range(5):
            self.assertEqual(set(self.display.visible_windows()), windows)
            launcher.wait_for_page(*TITLE_BAR, TITLE_BAR_COLOR)
        launcher.key("Escape")

        # Pressing on "—" (not a drag region) leaves the window where it is; pressing on the title
        # bar moves it with the pointer.
        self.assertEqual(self.drag(launcher, MINIMIZE, moves=10), (0, 0))
        dx, dy = self.drag(launcher, TITLE_LABEL, moves=60)
        self.assertTrue(dx > 0 and dy > 0, f"the window moved by {dx}, {dy}")
        dx, dy = self.drag(launcher, TITLE_BAR, moves=60)
        self.assertTrue(dx > 0 and dy > 0, f"the window moved by {dx}, {dy}")

        # The link button's address goes to the desktop's handler; the page stays.
        # On a loaded machine the window manager's end of a drag can still be pending and take the
        # first click, so the click is repeated a few times before the test gives up.
        for attempt in range(3):
            launcher.click(*LINK_BUTTON)
            try:
                opened = wait_until(self.home.links, "the link to be handed to the desktop",
                                    deadline_seconds=10 if attempt < 2 else 60)
                break
            except Failure:
                if attempt == 2:
                    raise
        self.assertTrue(opened)
        self.assertEqual(set(opened), {f"https://{CONTENT_HOST}/QuorvelLauncher"})
        launcher.wait_for_page(*TITLE_BAR, TITLE_BAR_COLOR)
        self.assertEqual(launcher.window_name(), "Quorvel Launcher")

        # "X" ends the program with status 0.
        self.close_with_x(launcher)

    def test_a_second_start_after_closing_works(self):
        for _ in range(2):
            self.close_with_x(self.start())


class WithoutDisplay(unittest.TestCase):
    def test_no_display_is_a_fatal_error_without_a_window(self):
        home = Home()
        self.addCleanup(home.remove)
        env = {k: v for k, v in home.environment(None).items() if k != "DISPLAY"}
        done = subprocess.run([PROGRAM], env=env, capture_output=True, text=True, timeout=60)
        self.assertNotEqual(done.returncode, 0)
        self.assertEqual(done.stdout, "")
        self.assertEqual(done.stderr.splitlines()[-1],
                         "error while running the application: cannot open display: DISPLAY is not set")


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    CONTENT_HOST = sys.argv.pop(1)
    unittest.main(verbosity=2)
