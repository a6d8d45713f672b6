"""Start-up and memory of the launcher against a bare web view showing the same page. Prints
figures; never fails on them.

Run: python3 compare_bare_page.py <bench_bare_page> <CA folder> <quorvel-launcher-bench>...
                                   [--rounds N] [--answer-delay SECONDS]
(bench/window/run builds both and passes them.) Give more than one launcher, each as a path or as
LABEL=path (two builds of the program, say), and every round starts each of them in turn.

A loopback HTTPS content server on the bench programs' fixed port (47817, beside the window
tests' 47813, so that the two never meet), in a process of its own (content_server.py), serves
one key's profile and the two background videos (made here with GStreamer). Each round starts, one after the other: the launcher
in a fresh home (cold), the bare page in a fresh home, then both again in homes used before (warm).
The bare page runs with the web view's renderer as the launcher sets it (the DMA-BUF renderer off,
unless the environment says otherwise), so that the comparison is of everything else.
The launcher's home has that key saved, so its first getpass themes the page.

Measured from the start of each process: for the launcher, its first command (the page's getpass),
the theme shown (the first frame in which the play button's border leaves the load state's white
for the profile's colour) and the themed page (the border in the profile's colour, judged as the
window tests judge it, once the page's own .4 s fade has run), with when the server was asked for
the profile, when its events were sent and when the page's title bar was first drawn; for the
bare page, its load-finished and first paint. After a few idle seconds: the proportional set size
(PSS) of the program with all its web processes, and of the program (the UI process) alone.
The ratios divide the launcher's medians by the bare page's. On loopback a profile comes back in
a few milliseconds; --answer-delay holds every answer of the server (the profile and the videos,
for both programs) as long as a distant content host would take.
"""
import argparse
import ctypes
import ctypes.util
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "window"))
from launcher_window import Display, Home, close_to, descendants, wait_until  # noqa: E402
from test_instance_key import make_certificates  # noqa: E402

PORT = 47817  # as bench/window/bench.cmake builds both programs
CONTENT_HOST = f"localhost:{PORT}"

KEY = "bench"
ACCENT = "#ff0000"
ACCENT_RGB = (255, 0, 0)
PROFILE = {
    "launcher": {"color": ACCENT, "instance": "Bench", "presence": "Bench",
                 "background": f"https://{CONTENT_HOST}/backgrounds/bench.mp4"},
    "modpack": {"version": "1.0", "web": f"https://{CONTENT_HOST}/packs/bench/",
                "large_image": "big", "small_image": "small"},
    "button": {"mode": True, "text": "Pronto"},
}
# The play button is centred in the bottom bar; this column crosses its bottom edge.
PLAY_COLUMN = 640
PAGE_BOTTOM = 719
COLUMN_HEIGHT = 60
IDLE_SECONDS = 8
LAUNCHER_TITLE = "^Quorvel Launcher$"
BARE_PAGE_TITLE = "^Quorvel bare page$"
# The page's own title bar, drawn whatever the profile: the page's first paint.
TITLE_BAR = (200, 10)
TITLE_BAR_COLOR = (26, 26, 26)


def make_site(folder):
    """The served files: the profile and the two backgrounds, made as the demo makes its videos
    (without GStreamer's command line there are none, and neither program shows a video)."""
    os.makedirs(os.path.join(folder, "launchs"))
    os.makedirs(os.path.join(folder, "backgrounds"))
    with open(os.path.join(folder, "launchs", f"{KEY}.json"), "w") as f:
        json.dump(PROFILE, f, indent=2)
    for name, background, foreground in (("bench.mp4", "0xff0d2b22", "0xffff0000"),
                                         ("bypass.mp4", "0xff1a1a1a", "0xff5a5a5a")):
        made = subprocess.run(
            ["gst-launch-1.0", "-q", "videotestsrc", "num-buffers=96", "pattern=ball", "motion=sweep",
             f"background-color={background}", f"foreground-color={foreground}", "!",
             "video/x-raw,width=640,height=360,framerate=24/1", "!", "videoconvert", "!",
             "avenc_mpeg4", "bitrate=400000", "!", "mp4mux", "!", "filesink",
             f"location={os.path.join(folder, 'backgrounds', name)}"],
            capture_output=True)
        if made.returncode != 0:
            print(f"(no video: gst-launch-1.0 failed: {made.stderr.decode(errors='replace').strip()})")
            return


class ContentServer:
    """content_server.py in a process of its own; `requests()` gives (moment, path) of every request
    so far, the moments in this process's monotonic clock."""

    def __init__(self, certificate, key, folder, answer_delay, work):
        self.log = os.path.join(work, "requests.log")
        self.process = subprocess.Popen(
            [sys.executable, "-B", os.path.join(HERE, "content_server.py"), str(PORT), certificate, key, folder,
             str(answer_delay), self.log], stdout=subprocess.PIPE, text=True)
        if self.process.stdout.readline().strip() != "ready":
            self.process.wait()
            raise SystemExit(f"the content server did not start: is port {PORT} on 127.0.0.1 busy? The bench "
                             f"programs ask {CONTENT_HOST} alone")

    def requests(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log) as f:
            return [(float(moment), path) for moment, _, path in (line.rstrip("\n").partition(" ") for line in f)
                    if path]

    def stop(self):
        self.process.terminate()
        self.process.wait()


# --- processes and their memory

def pss_kb(pid):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            return next(int(line.split()[1]) for line in f if line.startswith("Pss:"))
    except (OSError, StopIteration):
        return 0


class Started:
    """One program in `display` with `home`, its standard output in a file."""

    def __init__(self, command, display, home, extra_env=None):
        self.home = home
        self.stdout_path = os.path.join(home.root, f"stdout-{time.monotonic_ns()}.txt")
        env = home.environment(display)
        env.update(extra_env or {})
        self.began = time.monotonic()
        with open(self.stdout_path, "w") as out:
            self.process = subprocess.Popen(command, env=env, stdout=out,
                                            stderr=subprocess.DEVNULL, cwd=home.home,
                                            start_new_session=True)

    def lines(self):
        if self.process.poll() is not None:
            raise RuntimeError(f"{self.process.args[0]} ended with status {self.process.returncode}")
        with open(self.stdout_path, encoding="utf-8", errors="replace") as f:
            return f.read().splitlines()

    def since_start(self):
        return time.monotonic() - self.began

    def memory(self):
        """(PSS of all the processes, PSS of the program alone), in MB."""
        pids = descendants(self.process.pid)
        return sum(pss_kb(p) for p in pids) / 1024, pss_kb(self.process.pid) / 1024

    def stop(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()


class ScreenReader:
    """Reads pixels of the display's root window through Xlib: a screenshot program per look
    would take longer than the moments measured here."""

    ZPIXMAP = 2
    ALL_PLANES = 0xFFFFFFFF

    def __init__(self, display):
        self.x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x11.XGetImage.restype = ctypes.c_void_p
        self.x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                       ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x11.XGetPixel.restype = ctypes.c_ulong
        self.x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
        self.x11.XDestroyImage.argtypes = [ctypes.c_void_p]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.connection = self.x11.XOpenDisplay(display.name.encode())
        if not self.connection:
            raise RuntimeError(f"cannot open display {display.name}")
        self.root = self.x11.XDefaultRootWindow(self.connection)

    def column(self, x, top, height):
        """The pixels of one column, top to bottom, as RGB triples (a 24-bit TrueColor screen)."""
        image = self.x11.XGetImage(self.connection, self.root, x, top, 1, height, self.ALL_PLANES, self.ZPIXMAP)
        if not image:
            return []
        try:
            pixels = [self.x11.XGetPixel(image, 0, y) for y in range(height)]
        finally:
            self.x11.XDestroyImage(image)
        return [((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF) for p in pixels]

    def close(self):
        self.x11.XCloseDisplay(self.connection)


def window_origin(display, window):
    values = {}
    for line in display.run("xdotool", "getwindowgeometry", "--shell", window).split():
        name, _, value = line.partition("=")
        values[name] = value
    return int(values["X"]), int(values["Y"])


def find_window(display, title):
    ids = wait_until(lambda: display.run("xdotool", "search", "--onlyvisible", "--name", title, check=False).split(),
                     "the window", pause=0.02)
    return window_origin(display, ids[0])


def drawn(screen, origin):
    pixel = screen.column(origin[0] + TITLE_BAR[0], origin[1] + TITLE_BAR[1], 1)
    return bool(pixel) and close_to(pixel[0], TITLE_BAR_COLOR)


def play_border(screen, origin):
    """Going up from the bottom bar, the first rows that differ from it: the play button's border."""
    column = screen.column(origin[0] + PLAY_COLUMN, origin[1] + PAGE_BOTTOM - COLUMN_HEIGHT + 1, COLUMN_HEIGHT)
    if not column:
        return []
    bar = column[-1]
    for y in range(len(column) - 1, 2, -1):
        if not close_to(column[y], bar):
            return [column[y - i] for i in range(3)]
    return []


def themed(screen, origin):
    """The window tests' judgement: the play button's border shows the accent colour. The page
    fades its buttons to a new colour in .4 s, so this is the end of that fade."""
    return any(close_to(pixel, ACCENT_RGB, tolerance=12) for pixel in play_border(screen, origin))


def theme_shown(screen, origin):
    """The first frame of that fade: the border has left the load state's white for the accent
    (red stays, green and blue fall)."""
    return any(red > 200 and green < 235 and blue < 235 for red, green, blue in play_border(screen, origin))


def run_launcher(program, display, screen, server, home):
    asked_before = len(server.requests())
    started = Started([program], display, home)
    try:
        wait_until(started.lines, "the launcher's first command", pause=0.005)
        first_command = started.since_start()
        origin = find_window(display, LAUNCHER_TITLE)
        applied, painted, shown = [], [], []

        def themed_yet():
            if not applied and "-----> Aqui incia yep." in started.lines():
                applied.append(started.since_start())
            if not painted and drawn(screen, origin):
                painted.append(started.since_start())
            if not shown and theme_shown(screen, origin):
                shown.append(started.since_start())
            return themed(screen, origin)

        wait_until(themed_yet, "the themed page", pause=0.005)
        themed_page = started.since_start()
        if not applied:
            wait_until(lambda: "-----> Aqui incia yep." in started.lines(), "the profile's events")
            applied.append(started.since_start())
        painted = painted or [themed_page]
        time.sleep(IDLE_SECONDS)
        asked = [moment for moment, path in server.requests()[asked_before:] if path == f"/launchs/{KEY}.json"]
        return {"first command": first_command, "theme shown": (shown or [themed_page])[0],
                "themed page": themed_page, "memory": started.memory(),
                "profile asked": asked[0] - started.began, "events sent": applied[0], "page drawn": painted[0],
                "profile requests": len(asked)}
    finally:
        started.stop()


def run_bare(program, ca_file, display, screen, home):
    renderer = {"WEBKIT_DISABLE_DMABUF_RENDERER": os.environ.get("WEBKIT_DISABLE_DMABUF_RENDERER", "1")}
    started = Started([program, ca_file, CONTENT_HOST.split(":")[0]], display, home, renderer)
    try:
        moments = {}

        def loaded_and_drawn():
            if "load finished" not in moments and any(line.startswith("load-finished") for line in started.lines()):
                moments["load finished"] = started.since_start()
            if "page drawn" not in moments and origin and drawn(screen, origin[0]):
                moments["page drawn"] = started.since_start()
            if not origin:
                ids = display.run("xdotool", "search", "--onlyvisible", "--name", BARE_PAGE_TITLE, check=False).split()
                if ids:
                    origin.append(window_origin(display, ids[0]))
            return len(moments) == 2

        origin = []
        wait_until(loaded_and_drawn, "the bare page's load and first paint", pause=0.005)
        time.sleep(IDLE_SECONDS)
        return {**moments, "memory": started.memory()}
    finally:
        started.stop()


def launcher_home():
    home = Home()
    folder = home.path("Documents", "QuorvelLauncher")
    os.makedirs(folder)
    with open(os.path.join(folder, "config.json"), "w") as f:
        json.dump({"gamekeys": [KEY], "value": 0}, f, indent=2)
    return home


def median(runs, name, index=None):
    values = [r[name] if index is None else r[name][index] for r in runs]
    return statistics.median(values)


def report(label, launchers, bare):
    load = median(bare, "load finished")
    print(f"== {label} (median of {len(bare)})")
    print(f"  bare page load-finished         {load:6.2f} s   (first paint {median(bare, 'page drawn'):.2f} s)")
    print(f"  bare page PSS                   all processes {median(bare, 'memory', 0):7.1f} MB   "
          f"UI process {median(bare, 'memory', 1):7.1f} MB")
    for name, runs in launchers.items():
        print(f"  {name}")
        for measure in ("first command", "theme shown", "themed page"):
            value = median(runs, measure)
            print(f"    {measure:<27} {value:6.2f} s   {value / load:5.2f}x the bare page's load")
        # Where the time between the two goes: the server's answer and the events, then the page.
        print(f"    (profile asked at {median(runs, 'profile asked'):.2f} s, its events sent at "
              f"{median(runs, 'events sent'):.2f} s, the page's first paint at {median(runs, 'page drawn'):.2f} s)")
        for index, what in ((0, "all processes"), (1, "UI process")):
            ours, theirs = median(runs, "memory", index), median(bare, "memory", index)
            print(f"    PSS {what:<23} {ours:7.1f} MB   {ours / theirs:5.2f}x the bare page's")
        print(f"    profile requests per start  {max(r['profile requests'] for r in runs)}")


def main():
    arguments = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    arguments.add_argument("bare_page")
    arguments.add_argument("ca_folder")
    arguments.add_argument("launchers", nargs="+", metavar="launcher")
    arguments.add_argument("--rounds", type=int, default=3)
    arguments.add_argument("--answer-delay", type=float, default=0, metavar="SECONDS",
                           help="hold every answer this long, as a distant content host would")
    options = arguments.parse_intermixed_args()
    launchers = {}
    for given in options.launchers:
        label, _, path = given.rpartition("=")
        launchers[label or "launcher"] = os.path.abspath(path)
    bare_program = os.path.abspath(options.bare_page)
    ca_folder = os.path.abspath(options.ca_folder)
    ca_file = os.path.join(ca_folder, "ca.pem")
    rounds = max(3, options.rounds)

    work = tempfile.mkdtemp(prefix="quorvel-bench-")
    certificate, key = make_certificates(ca_folder)
    site = os.path.join(work, "site")
    make_site(site)
    server = ContentServer(certificate, key, site, options.answer_delay, work)
    display = Display()
    screen = ScreenReader(display)
    warm_homes = {name: launcher_home() for name in launchers}
    warm_bare = Home()
    results = {label: ({name: [] for name in launchers}, []) for label in ("cold", "warm")}
    try:
        # One start each makes the warm homes' caches (the media framework's registry among them).
        for name, program in launchers.items():
            run_launcher(program, display, screen, server, warm_homes[name])
        run_bare(bare_program, ca_file, display, screen, warm_bare)
        for _ in range(rounds):
            for label in ("cold", "warm"):
                launcher_runs, bare_runs = results[label]
                for name, program in launchers.items():
                    home = launcher_home() if label == "cold" else warm_homes[name]
                    try:
                        launcher_runs[name].append(run_launcher(program, display, screen, server, home))
                    finally:
                        if label == "cold":
                            home.remove()
                home = Home() if label == "cold" else warm_bare
                try:
                    bare_runs.append(run_bare(bare_program, ca_file, display, screen, home))
                finally:
                    if label == "cold":
                        home.remove()
        print(f"(load average over the last minute: {os.getloadavg()[0]:.2f}; the machine is shared, "
              f"so the figures are noisy; every answer held {options.answer_delay:.2f} s)")
        for label, (launcher_runs, bare_runs) in results.items():
            report(label, launcher_runs, bare_runs)
    finally:
        screen.close()
        display.close()
        for home in (*warm_homes.values(), warm_bare):
            home.remove()
        server.stop()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
