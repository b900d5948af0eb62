"""The X session of the end-to-end tests: a virtual display and a user's keys.

Each test starts its own Xvfb, which picks a free display number itself
(-displayfd) and binds it atomically: the number xvfb-run -a guesses from
lock files can be one whose earlier server is still going away, and then
now and then a client is refused ("could not connect to display").
Keys and mouse clicks go through xdotool (XTEST); letters beyond ASCII are
bound to keycodes of their own with xmodmap first (see map_letters).
"""
import contextlib
import os
import re
import subprocess
import time

TIMEOUT = 20.0  # seconds any one window may take to appear or go


class Failure(Exception):
    """A mismatch; with PLANORA_E2E_SHOT set, the screen is saved there first."""

    def __init__(self, message):
        super().__init__(message)
        shot = os.environ.get("PLANORA_E2E_SHOT")
        if shot:
            subprocess.run(["import", "-window", "root", shot], check=False)


def xdo(*args, check=True):
    result = subprocess.run(["xdotool", *args], capture_output=True, text=True)
    if check and result.returncode != 0:
        raise Failure("xdotool %s: %s" % (" ".join(args), result.stderr.strip()))
    return result


def visible_windows(pid, name):
    result = xdo("search", "--all", "--onlyvisible", "--pid", str(pid), "--name", name, check=False)
    return [w for w in result.stdout.split() if w]


def wait_window(proc, name):
    """The visible window of the process whose title matches name."""
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline:
        if proc.poll() is not None:
            output = proc.stdout.read().decode("utf-8", "replace") if proc.stdout else ""
            raise Failure("planora ended (code %s) while waiting for %r; its output:\n%s"
                          % (proc.returncode, name, output))
        found = visible_windows(proc.pid, name)
        if found:
            return found[-1]
        time.sleep(0.02)
    raise Failure("no window %r appeared" % name)


def wait_gone(proc, name):
    deadline = time.monotonic() + TIMEOUT
    while time.monotonic() < deadline:
        if not visible_windows(proc.pid, name):
            return
        time.sleep(0.02)
    ids = visible_windows(proc.pid, name)
    names = [xdo("getwindowname", w, check=False).stdout.strip() for w in ids]
    raise Failure("window %r stayed open: %s" % (name, list(zip(ids, names))))


def focus(window):
    xdo("windowfocus", "--sync", window)


def keys(*names):
    xdo("key", "--clearmodifiers", "--delay", "30", *names)


def keysym(letter):
    return "U%04X" % ord(letter)


def type_text(text):
    """ASCII through xdotool's typing, other letters as the keys map_letters bound."""
    for run in re.findall(r"[\x00-\x7f]+|[^\x00-\x7f]", text):
        if run.isascii():
            xdo("type", "--clearmodifiers", "--delay", "30", run)
        else:
            keys(keysym(run))


def map_letters(text):
    """Binds each non-ASCII letter of text to a spare keycode of its own.

    xdotool types a letter the keyboard map lacks by binding it to a spare
    keycode for one key press and unbinding it at once; an application that
    reads the event after the unbinding sees another key or none ("Záloha"
    arrives as "Zloha"). Bound before the editor starts, on both levels so no
    Shift is needed, each letter is one fixed key that xdotool's "key" finds.
    """
    listing = subprocess.run(["xmodmap", "-pke"], capture_output=True, text=True, check=True).stdout
    spare = [line.split()[1] for line in listing.splitlines() if len(line.split()) == 3]
    letters = sorted({c for c in text if not c.isascii()})
    if len(spare) < len(letters) + 1:  # one left over for xdotool's own use
        raise Failure("the X keyboard map has %d spare keycodes for %d letters" % (len(spare), len(letters)))
    for keycode, letter in zip(spare, letters):
        subprocess.run(["xmodmap", "-e", "keycode %s = %s %s" % (keycode, keysym(letter), keysym(letter))],
                       check=True)


def click(window, x, y):
    # One xdotool call: the X server takes the move before the click (a
    # "--sync" move would wait in vain when the pointer is already there).
    xdo("mousemove", "--window", window, str(x), str(y), "click", "1")



def crlf_lines(data, what):
    text = data.decode("utf-8")
    if not text.endswith("\r\n"):
        raise Failure("%s: the last line does not end with CR LF: %r" % (what, text))
    lines = text[:-2].split("\r\n")
    for line in lines:
        if "\r" in line or "\n" in line:
            raise Failure("%s: a line break other than CR LF in %r" % (what, line))
    return lines


def expect(what, actual, expected):
    if actual != expected:
        raise Failure("%s:\n  actual   %r\n  expected %r" % (what, actual, expected))


@contextlib.contextmanager
def virtual_display(screen="1024x768x24", dpi=96):
    """An Xvfb of its own for the with-block; DISPLAY names it meanwhile.

    No cookie: the server listens on its local socket only, and the tests'
    other users (nobody) connect to it as well.
    """
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen, "-dpi", str(dpi),
                               "-nolisten", "tcp", "-noreset"],
                              pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    os.close(write_end)
    try:
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_end, 16)
            if not chunk:
                raise Failure("Xvfb did not start: %s" % server.stderr.read().decode("utf-8", "replace"))
            number += chunk
    finally:
        os.close(read_end)
    saved = {name: os.environ.get(name) for name in ("DISPLAY", "XAUTHORITY")}
    os.environ["DISPLAY"] = ":" + number.decode().strip()
    os.environ.pop("XAUTHORITY", None)
    try:
        yield os.environ["DISPLAY"]
    finally:
        for name, value in saved.items():
            if value is None:
                os.environ.pop(name, None)
            else:
                os.environ[name] = value
        server.terminate()
        try:
            server.wait(10)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()
