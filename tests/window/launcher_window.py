"""Drives the built launcher in a private X display: starts Xvfb and the program, finds the
window, takes screenshots, reads pixels, clicks and types at page coordinates.

Used by the window tests; standard library only, plus Xvfb, xdotool and ImageMagick's import and
convert (the ones in /usr/bin).
"""
import os
import shutil
import signal
import subprocess
import tempfile
import time

TITLE = "Quorvel Launcher"
IMPORT = "/usr/bin/import"
CONVERT = "/usr/bin/convert"


class Failure(AssertionError):
    pass


def wait_until(check, what, deadline_seconds=60, pause=0.2):
    """Polls `check` until it gives a true value and returns that value; fails after the deadline
    (a guard against hanging, not a measurement)."""
    end = time.monotonic() + deadline_seconds
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure(f"gave up waiting for {what}")
        time.sleep(pause)


def descendants(pid):
    """The process `pid` and every process below it, found through /proc; one that ends meanwhile
    is passed over."""
    found, todo = [], [pid]
    while todo:
        current = todo.pop()
        found.append(current)
        try:
            tasks = os.listdir(f"/proc/{current}/task")
        except OSError:
            continue
        for task in tasks:
            try:
                with open(f"/proc/{current}/task/{task}/children") as f:
                    todo.extend(int(c) for c in f.read().split())
            except OSError:
                pass
    return found


class Display:
    """A private Xvfb on a display number it picks itself; stopped by `close`."""

    def __init__(self, width=1600, height=900):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as announced:
            number = announced.readline().strip()
        if not number:
            self.process.kill()
            raise Failure("Xvfb did not start")
        self.name = f":{number}"

    def run(self, *args, check=True):
        env = dict(os.environ, DISPLAY=self.name)
        done = subprocess.run(list(args), env=env, capture_output=True, text=True)
        if check and done.returncode != 0:
            raise Failure(f"{' '.join(args)} failed: {done.stderr.strip()}")
        return done.stdout

    def screenshot(self):
        """The whole screen as a Screenshot."""
        with tempfile.NamedTemporaryFile(suffix=".png") as png:
            self.run(IMPORT, "-window", "root", png.name)
            return Screenshot.load(png.name)

    def visible_windows(self):
        return self.run("xdotool", "search", "--onlyvisible", "--name", "", check=False).split()

    def close(self):
        self.process.terminate()
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


class Screenshot:
    def __init__(self, width, height, rgb):
        self.width, self.height, self.rgb = width, height, rgb

    @staticmethod
    def load(path):
        size = subprocess.run([CONVERT, path, "-format", "%w %h", "info:"], capture_output=True,
                              text=True, check=True).stdout.split()
        rgb = subprocess.run([CONVERT, path, "-depth", "8", "rgb:-"], capture_output=True,
                             check=True).stdout
        return Screenshot(int(size[0]), int(size[1]), rgb)

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])

    def save(self, path):
        subprocess.run([CONVERT, "-size", f"{self.width}x{self.height}", "-depth", "8", "rgb:-",
                        path], input=self.rgb, check=True)


def close_to(color, expected, tolerance=6):
    return all(abs(a - b) <= tolerance for a, b in zip(color, expected))


class Home:
    """Temporary HOME and XDG folders, so the program touches no real user files; the runtime
    folder is empty (no Discord). Links the program hands to the desktop go to a recorder."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="quorvel-window-")
        self.home = os.path.join(self.root, "home")
        self.runtime = os.path.join(self.root, "runtime")
        self.opened_links = os.path.join(self.root, "opened-links.txt")
        for folder in (self.home, self.runtime):
            os.makedirs(folder, mode=0o700)
        self._install_link_recorder()

    def path(self, *parts):
        return os.path.join(self.home, *parts)

    def _install_link_recorder(self):
        applications = self.path(".local", "share", "applications")
        os.makedirs(applications)
        recorder = os.path.join(self.root, "record-link")
        with open(recorder, "w") as f:
            f.write(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{self.opened_links}"\n')
        os.chmod(recorder, 0o755)
        schemes = ["http", "https", "mailto", "tel"]
        with open(os.path.join(applications, "record-link.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Record link\n"
                    f"Exec={recorder} %u\nNoDisplay=true\n"
                    "MimeType=" + "".join(f"x-scheme-handler/{s};" for s in schemes) + "\n")
        os.makedirs(self.path(".config"))
        with open(self.path(".config", "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\n")
            for s in schemes:
                f.write(f"x-scheme-handler/{s}=record-link.desktop\n")

    def links(self):
        if not os.path.exists(self.opened_links):
            return []
        with open(self.opened_links) as f:
            return f.read().splitlines()

    def environment(self, display):
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("XDG_", "DBUS_", "WAYLAND_", "APPDATA"))}
        env.update(
            DISPLAY=display.name if display else "",
            HOME=self.home,
            XDG_CONFIG_HOME=self.path(".config"),
            XDG_DATA_HOME=self.path(".local", "share"),
            XDG_CACHE_HOME=self.path(".cache"),
            XDG_RUNTIME_DIR=self.runtime,
            NO_AT_BRIDGE="1",
            GDK_BACKEND="x11",
        )
        return env

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)


class Launcher:
    """One run of the program in `display`, with its standard streams kept in files."""

    def __init__(self, program, display, home, extra_env=None):
        self.display, self.home = display, home
        self.stdout_path = os.path.join(home.root, f"stdout-{time.monotonic_ns()}.txt")
        self.stderr_path = self.stdout_path.replace("stdout-", "stderr-")
        env = home.environment(display)
        env.update(extra_env or {})
        with open(self.stdout_path, "w") as out, open(self.stderr_path, "w") as err:
            self.process = subprocess.Popen([program], env=env, stdout=out, stderr=err,
                                            cwd=home.home, start_new_session=True)
        self.window = None

    # --- the window

    def wait_for_window(self):
        def find():
            self._fail_if_ended()
            ids = self.display.run("xdotool", "search", "--onlyvisible", "--name",
                                   f"^{TITLE}$", check=False).split()
            return ids[0] if ids else None
        self.window = wait_until(find, "the window to appear")
        return self.window

    def geometry(self):
        """(x, y, width, height) of the window on the screen."""
        values = {}
        for line in self.display.run("xdotool", "getwindowgeometry", "--shell", self.window).split():
            key, _, value = line.partition("=")
            values[key] = int(value) if value.lstrip("-").isdigit() else value
        return values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]

    def window_name(self):
        return self.display.run("xdotool", "getwindowname", self.window).strip()

    def property(self, name):
        return self.display.run("xprop", "-id", self.window, name).strip()

    # --- the page

    def to_screen(self, x, y):
        left, top, _, _ = self.geometry()
        return left + x, top + y

    def page_pixel(self, x, y, shot=None):
        shot = shot or self.display.screenshot()
        return shot.pixel(*self.to_screen(x, y))

    def wait_for_page(self, x, y, color, what="the page to be drawn"):
        """Waits until the page pixel (x, y) shows `color`."""
        def drawn():
            self._fail_if_ended()
            return close_to(self.page_pixel(x, y), color)
        wait_until(drawn, what, pause=0.3)

    def move_to(self, x, y):
        sx, sy = self.to_screen(x, y)
        self.display.run("xdotool", "mousemove", str(sx), str(sy))

    def click(self, x, y, button=1):
        self.move_to(x, y)
        self.display.run("xdotool", "click", str(button))

    def press(self, x, y):
        self.move_to(x, y)
        self.display.run("xdotool", "mousedown", "1")

    def release(self):
        self.display.run("xdotool", "mouseup", "1")

    def type_text(self, text):
        self.display.run("xdotool", "type", "--delay", "50", text)

    def key(self, name):
        self.display.run("xdotool", "key", name)

    # --- the process

    def returncode(self):
        return self.process.poll()

    def wait_exit(self, deadline_seconds=30):
        try:
            return self.process.wait(timeout=deadline_seconds)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not end")

    def stdout_lines(self):
        with open(self.stdout_path, encoding="utf-8", errors="replace") as f:
            return f.read().splitlines()

    def stderr_text(self):
        with open(self.stderr_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def stop(self):
        """Ends the program (and its web processes) if it is still running."""
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()

    def _fail_if_ended(self):
        if self.process.poll() is not None:
            raise Failure(f"the program ended with status {self.process.returncode}:\n"
                          f"{self.stderr_text()}")
