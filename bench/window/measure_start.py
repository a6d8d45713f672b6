"""Start-up time and idle memory of the built launcher in a private X display. Prints figures;
never fails on them.

Run: python3 measure_start.py <path to quorvel-launcher> [runs]

For each setting of WEBKIT_DISABLE_DMABUF_RENDERER (as the program chooses it, then forced to 0
and to 1) it starts the program `runs` times in one fresh home folder (the first start in a fresh
home also builds the media framework's registry), and measures from the start of the process:
the window appearing, the page's first command arriving (its getpass, sent once the document is
parsed), and the page's title bar drawn. After 10 s idle it reads the resident memory (RSS) and
the proportional set size (PSS) of the program and of each of its helper processes.
"""
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "window"))
from launcher_window import Display, Home, Launcher, close_to, descendants, wait_until  # noqa: E402

TITLE_BAR = (200, 10)
TITLE_BAR_COLOR = (26, 26, 26)


def memory_of(pid):
    """(name, rss kB, pss kB)"""
    with open(f"/proc/{pid}/comm") as f:
        name = f.read().strip()
    with open(f"/proc/{pid}/status") as f:
        rss = next(int(line.split()[1]) for line in f if line.startswith("VmRSS:"))
    with open(f"/proc/{pid}/smaps_rollup") as f:
        pss = next(int(line.split()[1]) for line in f if line.startswith("Pss:"))
    return name, rss, pss


def one_start(program, display, home, env):
    began = time.monotonic()
    launcher = Launcher(program, display, home, env)
    try:
        launcher.wait_for_window()
        window = time.monotonic() - began
        wait_until(lambda: launcher.stdout_lines(), "the page's first command", pause=0.01)
        command = time.monotonic() - began
        wait_until(lambda: close_to(launcher.page_pixel(*TITLE_BAR), TITLE_BAR_COLOR), "the page", pause=0.05)
        drawn = time.monotonic() - began
        time.sleep(10)
        memory = [memory_of(pid) for pid in descendants(launcher.process.pid)]
        return window, command, drawn, memory
    finally:
        launcher.stop()


def main():
    program = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 4
    display = Display()
    try:
        for label, env in (("as built", {}), ("DMABUF renderer on", {"WEBKIT_DISABLE_DMABUF_RENDERER": "0"}),
                           ("DMABUF renderer off", {"WEBKIT_DISABLE_DMABUF_RENDERER": "1"})):
            home = Home()
            try:
                results = [one_start(program, display, home, env) for _ in range(runs)]
            finally:
                home.remove()
            print(f"== {label}")
            first, later = results[0], results[1:]
            print(f"  first start in a fresh home: window {first[0]:.2f} s, first command {first[1]:.2f} s, "
                  f"page drawn {first[2]:.2f} s")
            if later:
                print("  later starts (median of {}): window {:.2f} s, first command {:.2f} s, page drawn {:.2f} s".format(
                    len(later), *(statistics.median(r[i] for r in later) for i in range(3))))
            for name, rss, pss in results[-1][3]:
                print(f"  idle {name:<20} RSS {rss / 1024:7.1f} MB   PSS {pss / 1024:7.1f} MB")
            total_rss = sum(m[1] for m in results[-1][3]) / 1024
            total_pss = sum(m[2] for m in results[-1][3]) / 1024
            print(f"  idle total                RSS {total_rss:7.1f} MB   PSS {total_pss:7.1f} MB")
    finally:
        display.close()


if __name__ == "__main__":
    main()
