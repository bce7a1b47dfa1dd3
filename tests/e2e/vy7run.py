"""Runs the game client in a private set of folders and collects what it wrote."""
import atexit
import ctypes
import ctypes.util
import os
import queue
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest


# The tripwire: a stand-in that stays in the client logs "stand-in reached: <name>" once per run.
# Every line any client of this test process writes, on its standard error or in the log files of
# the homes made here, is watched, and a test during which one appears fails; one that shows up
# outside any test fails the test process at its end.
STAND_IN = "stand-in reached:"
_reached = []
_reported = 0
_homes = []
_watch_lock = threading.Lock()


def watch(text):
    """Notes the stand-in lines in a piece of a client's log."""
    for line in text.splitlines():
        if STAND_IN in line:
            with _watch_lock:
                _reached.append(line.strip())


def _log_files_reached():
    """The stand-in lines in the log files the client wrote into this process's homes (a client a
    launcher started writes there too, with its standard error not ours to read), as
    ((path, line number), text)."""
    found = []
    for home in list(_homes):
        for folder, _, files in os.walk(home):
            for name in files:
                if name.startswith("ZaraRU") and name.endswith(".log"):
                    path = os.path.join(folder, name)
                    try:
                        with open(path, errors="replace") as f:
                            found += [((path, n), l.strip()) for n, l in enumerate(f) if STAND_IN in l]
                    except OSError:
                        pass
    return found


_files_reported = set()


def fresh_stand_ins():
    """The stand-in lines that came since the last call."""
    global _reported
    with _watch_lock:
        fresh, _reported = _reached[_reported:], len(_reached)
    for place, line in _log_files_reached():
        if place not in _files_reported:
            _files_reported.add(place)
            # The same line on the standard error and in the file is one.
            if line not in fresh:
                fresh.append(line)
    return [line[line.index(STAND_IN):] for line in fresh]


_relays = []


def _settle_relays(seconds=10):
    """Waits (a while at most) for the watched streams of clients that have ended to be read to
    their end, so a test's last lines count for it."""
    deadline = time.monotonic() + seconds
    for thread, proc in list(_relays):
        if proc is None or proc.poll() is not None:
            thread.join(max(0, deadline - time.monotonic()))
    _relays[:] = [(t, p) for t, p in _relays if t.is_alive()]


def _check_tripwire(case):
    _settle_relays()
    fresh = fresh_stand_ins()
    if fresh:
        case.fail("the client reached a stand-in:\n" + "\n".join(fresh))


_run = unittest.TestCase.run


def _run_with_tripwire(self, result=None):
    # The first cleanup added runs last, after the test's own have ended its clients.
    self.addCleanup(_check_tripwire, self)
    return _run(self, result)


unittest.TestCase.run = _run_with_tripwire


def _tripwire_at_exit():
    fresh = fresh_stand_ins()
    if fresh:
        sys.stderr.write("the client reached a stand-in outside any test:\n" + "\n".join(fresh) + "\n")
        sys.stderr.flush()
        os._exit(1)


# Exit handlers run last-registered first: by now the homes may be gone, so this one reads what
# the standard error streams gave (each test's own check has read the log files).
atexit.register(_tripwire_at_exit)


class Run:
    def __init__(self, returncode, stderr, home):
        self.returncode = returncode
        self.stderr = stderr
        self.home = home
        watch(stderr or "")

    def excerpt(self):
        """What explains a failed run: a sanitizer's report where there is one (it can stand far
        from the end when the program's own buffered lines are lost with it), else the last lines."""
        for marker in ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:", "Sanitizer"):
            at = self.stderr.find(marker)
            if at >= 0:
                return self.stderr[max(0, at - 1000):at + 6000]
        return self.stderr[-4000:]

    @property
    def state_dir(self):
        return os.path.join(self.home, "state", "MorvZoduve")

    @property
    def user_dir(self):
        return os.path.join(self.home, "data", "MorvZoduve")


# Every folder a test makes through tempfile goes into one of the test process's own, removed
# when the process ends, so no run leaves folders behind in the system's temporary folder.
tempfile.tempdir = tempfile.mkdtemp(prefix="vy7e2e_run_")
atexit.register(shutil.rmtree, tempfile.tempdir, True)


# A small window, for runs whose checks read only the log: the software rasterizer's share of a
# frame, most of it on a full screen, shrinks with it.
SMALL_WINDOW = ["-window", "1", "-width", "320", "-height", "240"]
# For read-backs checked at fractions of the picture: a quarter of the test screen's pixels.
SHOT_WINDOW = ["-window", "1", "-width", "640", "-height", "512"]
# A run that writes no picture: a quarter of the screenshots' window, its shape kept, so the view
# holds what it holds there.
LOG_WINDOW = ["-window", "1", "-width", "320", "-height", "256"]
# What makes a run write a picture for its test to read.
_PICTURE_SETTINGS = ("VY7_SCREENSHOT_AT_FRAME", "VY7_LOADING_SCREENSHOT")


def make_home():
    home = tempfile.mkdtemp(prefix="vy7e2e_")
    # Kept for the test to read what the client wrote; gone when the test process ends.
    atexit.register(shutil.rmtree, home, True)
    _homes.append(home)
    for sub in ("config", "data/MorvZoduve", "state/MorvZoduve"):
        os.makedirs(os.path.join(home, sub), exist_ok=True)
    return home


def screen_depth(display):
    """The default depth of a display's screen, or 0 when it can't be opened."""
    name = ctypes.util.find_library("X11")
    if not display or not name:
        return 0
    x11 = ctypes.CDLL(name)
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultScreen.argtypes = [ctypes.c_void_p]
    x11.XDefaultDepth.argtypes = [ctypes.c_void_p, ctypes.c_int]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    dpy = x11.XOpenDisplay(display.encode())
    if not dpy:
        return 0
    try:
        return x11.XDefaultDepth(dpy, x11.XDefaultScreen(dpy))
    finally:
        x11.XCloseDisplay(dpy)


_deep = {}


def gl_display(display):
    """The display a client's GL window is made on: the run's own screen, or, where that is too
    shallow to offer GL (8 bits), one 24-bit server of this test process's own, so the whole-program
    tests still run whatever screen the run was given."""
    if not display:
        return display
    if display not in _deep:
        if 0 < screen_depth(display) < 16:
            server = PrivateX("1280x1024x24", noreset=True)
            atexit.register(server.close)
            _deep[display] = server.display
        else:
            _deep[display] = display
    return _deep[display]


def client_env(home, extra_env=None):
    env = dict(os.environ)
    # Clients running side by side each get their own runtime folder, so one's voice control
    # socket doesn't make the other's listen fail.
    runtime = os.path.join(home, "runtime")
    os.makedirs(runtime, mode=0o700, exist_ok=True)
    os.chmod(runtime, 0o700)
    env.update({
        "XDG_RUNTIME_DIR": runtime,
        "XDG_CONFIG_HOME": os.path.join(home, "config"),
        "XDG_DATA_HOME": os.path.join(home, "data"),
        "XDG_STATE_HOME": os.path.join(home, "state"),
        "XDG_DOCUMENTS_DIR": os.path.join(home, "documents"),
        "VY7_REGISTRY_DIR": os.path.join(home, "config", "vy7"),
        "VY7_MSGBOX_ANSWER": "ok",
    })
    env.pop("VY7_QUIT_AFTER_FRAMES", None)
    env.update(extra_env or {})
    if "DISPLAY" in env and env["DISPLAY"] == os.environ.get("DISPLAY"):
        env["DISPLAY"] = gl_display(env["DISPLAY"])
    return env


def run_vy7(args, home=None, timeout=120, extra_env=None, whole_screen=False):
    """Runs the client until it ends by itself. On the run's shared screen a client that names no
    size gets the screenshots' window rather than the whole screen (software GL spends its time
    per pixel: a quarter of the pixels is most of a run's time saved), and a run that writes no
    screenshot a quarter of that again, unless the test reads something that depends on the
    screen's size (whole_screen)."""
    home = home or make_home()
    # The client runs until its window closes: close it after a few frames.
    env = client_env(home, {"VY7_QUIT_AFTER_FRAMES": "3", **(extra_env or {})})
    shared = env.get("DISPLAY") == gl_display(os.environ.get("DISPLAY"))
    if shared and not whole_screen and not {"-window", "-width", "-height"} & set(args):
        pictures = any(env.get(name) for name in _PICTURE_SETTINGS)
        args = [*args, *(SHOT_WINDOW if pictures else LOG_WINDOW)]
    proc = subprocess.run([os.environ["VY7_BIN"], *args], env=env, stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, timeout=timeout)
    return Run(proc.returncode, proc.stderr, home)


# A started client waits on game time, not on frames: at most 10 frames a second leave the
# processors to the tests beside it (software GL draws every frame it is given time for, and a
# test that waits on game time takes as long however many frames it is drawn in).
STARTED_MIN_FRAME_MS = "100"


def start_vy7(args, home=None, extra_env=None):
    """Starts the client without a frame-count limit; the caller ends it. Its frames are spaced
    by STARTED_MIN_FRAME_MS unless the run's environment or extra_env sets VY7_MIN_FRAME_MS
    ("" for none). Returns (process, home)."""
    home = home or make_home()
    extra_env = {"VY7_MIN_FRAME_MS": os.environ.get("VY7_MIN_FRAME_MS", STARTED_MIN_FRAME_MS), **(extra_env or {})}
    proc = subprocess.Popen([os.environ["VY7_BIN"], *args], env=client_env(home, extra_env),
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True)
    proc.stderr = watched(proc.stderr, proc)
    return proc, home


def stop_vy7(proc, server):
    """Ends a client started by start_vy7 (asked first, killed if it won't go) and its display."""
    if proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
    try:
        proc.wait(timeout=120)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
        server.close()


def watched(stream, proc=None):
    """A stream that gives what stream gives, each line seen by the tripwire first: the caller
    reads it as it would the original, with its own reader or none."""
    read, write = os.pipe()
    out = os.fdopen(write, "w", buffering=1, errors="replace")

    def relay():
        reader_gone = False
        for line in stream:
            watch(line)
            if not reader_gone:
                try:
                    out.write(line)
                except (BrokenPipeError, OSError, ValueError):
                    reader_gone = True  # the caller closed its end; the lines are still watched
        stream.close()
        try:
            out.close()
        except OSError:
            pass

    thread = threading.Thread(target=relay, daemon=True)
    thread.start()
    _relays.append((thread, proc))
    return os.fdopen(read, "r", errors="replace")


def run_vy7_until(args, test, home=None, timeout=240, extra_env=None, linger=0):
    """Runs the client until a line of its log passes test (or timeout seconds go by), then, after
    linger seconds more (for what must not follow it), closes it as the desktop would and waits for
    its exit. For what takes game time rather than frames: how many frames that is depends on the
    machine."""
    proc, home = start_vy7(args, home=home, extra_env=extra_env)
    lines = Lines(proc.stderr)
    try:
        if lines.wait_for(test, timeout) is not None and linger > 0:
            lines.wait_for(lambda line: False, linger)
        if proc.poll() is None:
            proc.send_signal(signal.SIGTERM)
        proc.wait(timeout=120)
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
    lines.wait_for(lambda line: False, 5)  # the rest of the log, up to the end of the stream
    return Run(proc.returncode, lines.text(), home)


class PrivateX:
    """An X server of the test's own: synthetic keys reach only the client under test, and the
    test may end the server under it."""

    def __init__(self, screen="800x600x24", noreset=False):
        read, write = os.pipe()
        # The server picks a free display number itself, so parallel tests never race for one.
        self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", screen,
                                      "-nolisten", "tcp"] + (["-noreset"] if noreset else []), pass_fds=(write,),
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as f:
            number = f.readline().strip()
        if not number:
            self.proc.kill()
            self.proc.wait()
            raise RuntimeError("the X server did not start")
        self.display = ":" + number

    def close(self):
        self.proc.terminate()
        self.proc.wait(timeout=30)


class Lines:
    """A stream read line by line on a thread of its own; every line is kept."""

    def __init__(self, stream):
        self.all = []
        self.fresh = queue.Queue()
        threading.Thread(target=self.pump, args=(stream,), daemon=True).start()

    def pump(self, stream):
        for line in stream:
            self.all.append(line)
            self.fresh.put(line)
        self.fresh.put(None)

    def wait_for(self, test, seconds):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            try:
                line = self.fresh.get(timeout=max(0.01, deadline - time.monotonic()))
            except queue.Empty:
                break
            if line is None:
                break
            if test(line):
                return line
        return None

    def text(self):
        return "".join(self.all)


def log_lines(lines):
    """The log's lines read so far, from a list of them or a reader that keeps them."""
    for kept in ("all", "lines"):
        if isinstance(getattr(lines, kept, None), list):
            return list(getattr(lines, kept))
    return list(lines)


def log_text(lines):
    return "".join(log_lines(lines))


def log_tail(lines, count=200):
    return "".join(log_lines(lines)[-count:])


def wait_until(case, proc, lines, ready, what, limit=120):
    """Waits for ready() while the client runs; the test case fails with the log's last lines when
    the client ends first or the limit passes."""
    deadline = time.monotonic() + limit
    while not ready():
        case.assertIsNone(proc.poll(), log_tail(lines))
        case.assertLess(time.monotonic(), deadline, "%s:\n%s" % (what, log_tail(lines)))
        time.sleep(0.1)


def act_until(case, proc, lines, act, ready, what, each=40, tries=3, release=None):
    """Does act() (a click or key of the player's) and waits for its answer, ready(); does it again
    when the answer doesn't come within each seconds: on a loaded machine an input can come while
    a page is still being built or before the world took the player, and be lost. With release,
    act() holds a key down and release() lets it go once the answer came or the try ran out (a
    frame's key snapshot sees a held key however slow the frames are). Fails with the log's last
    lines when the client ends first or no try is answered. Only for inputs that do nothing more
    when given again after a lost one (the answer shows the first was lost)."""
    for _ in range(tries):
        act()
        deadline = time.monotonic() + each
        try:
            while not ready() and time.monotonic() < deadline and proc.poll() is None:
                time.sleep(0.1)
        finally:
            if release:
                release()
        if proc.poll() is not None:
            # An answer that ends the client (a quit) can reach the log's reader after the end.
            settle = time.monotonic() + 10
            while not ready() and time.monotonic() < settle:
                time.sleep(0.1)
        if ready():
            return
        case.assertIsNone(proc.poll(), "%s: the client ended\n%s" % (what, log_tail(lines)))
    case.fail("%s never came:\n%s" % (what, log_tail(lines)))


def hold_until_seen(case, proc, lines, x11, xtst, dpy, keysym, ready, what, each=40, tries=3):
    """A key on the display's XTest held down until its answer comes, held again when it doesn't."""
    code = x11.XKeysymToKeycode(dpy, keysym)

    def press(down):
        xtst.XTestFakeKeyEvent(dpy, code, 1 if down else 0, 0)
        x11.XFlush(dpy)
        if not down:
            time.sleep(0.3)  # up long enough for a frame to see it before the next press

    act_until(case, proc, lines, lambda: press(True), ready, what, each, tries, release=lambda: press(False))


def click_until_seen(case, proc, lines, player, what, page_x, page_y, ready, each=40, tries=3):
    """A click on a page button (page coordinates), clicked again when its answer doesn't come."""
    act_until(case, proc, lines, lambda: player.click(page_x, page_y), ready, what, each, tries)


def key_until_seen(case, proc, lines, player, what, keysym, ready, each=40, tries=3, hold=0.3):
    """A key pressed (for hold seconds), pressed again when its answer doesn't come."""
    act_until(case, proc, lines, lambda: player.key(keysym, hold), ready, what, each, tries)


def screenshots_written(lines):
    """The screenshots the client has written whole, oldest first: the file is there before its
    last byte, the log line after it."""
    return re.findall(r"Screenshot written: (\S+)", log_text(lines))


def screenshot(case, proc, lines, press, each=40):
    """press() (the screenshot key, down and up), again when no screenshot follows; the path of the
    new one."""
    before = len(screenshots_written(lines))
    act_until(case, proc, lines, press, lambda: len(screenshots_written(lines)) > before, "a screenshot", each)
    return screenshots_written(lines)[-1]


def screenshot_by_key(case, proc, lines, x11, xtst, dpy, keysym, each=40):
    """The screenshot key on the display's XTest, held until the screenshot is written (held again
    when none follows); the path of the new one."""
    before = len(screenshots_written(lines))
    hold_until_seen(case, proc, lines, x11, xtst, dpy, keysym, lambda: len(screenshots_written(lines)) > before,
                    "a screenshot", each)
    return screenshots_written(lines)[-1]


def xtest_key_until(x11, xtst, dpy, keysym, released, limit=60):
    """A key on the display's XTest held down until released() says enough of the client's own
    time has passed under it (a loaded machine's frames are slow), or limit seconds at most."""
    code = x11.XKeysymToKeycode(dpy, keysym)
    xtst.XTestFakeKeyEvent(dpy, code, 1, 0)
    x11.XFlush(dpy)
    deadline = time.monotonic() + limit
    try:
        while not released() and time.monotonic() < deadline:
            time.sleep(0.01)
    finally:
        xtst.XTestFakeKeyEvent(dpy, code, 0, 0)
        x11.XFlush(dpy)


def xtest_key(x11, xtst, dpy, keysym, hold=0.3):
    """A key on the display's XTest: down, held for hold seconds, up."""
    code = x11.XKeysymToKeycode(dpy, keysym)
    xtst.XTestFakeKeyEvent(dpy, code, 1, 0)
    x11.XFlush(dpy)
    time.sleep(hold)
    xtst.XTestFakeKeyEvent(dpy, code, 0, 0)
    x11.XFlush(dpy)
