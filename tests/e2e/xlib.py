"""Xlib and XTest through ctypes for the whole-program tests: reading a window's pixels back from
the X server and sending synthetic keys, pointer motion and buttons."""
import ctypes
import ctypes.util
import re
import subprocess


def x11():
    """(Xlib, XTest) with the argument types the tests use, or None when either is missing."""
    lib = ctypes.util.find_library("X11")
    xtst = ctypes.util.find_library("Xtst")
    if not lib or not xtst:
        return None
    lib, xtst = ctypes.CDLL(lib), ctypes.CDLL(xtst)
    lib.XOpenDisplay.restype = ctypes.c_void_p
    lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    lib.XDefaultRootWindow.restype = ctypes.c_ulong
    lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    lib.XGetImage.restype = ctypes.c_void_p
    lib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                              ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    lib.XGetPixel.restype = ctypes.c_ulong
    lib.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
    lib.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    lib.XFlush.argtypes = [ctypes.c_void_p]
    lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
    xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
    return lib, xtst


def window_geometry(display, title):
    """(x, y, width, height) of the top window with that title, or None."""
    out = subprocess.run(["xwininfo", "-display", display, "-name", title], capture_output=True, text=True)
    if out.returncode != 0:
        return None
    values = []
    for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"):
        m = re.search(r"%s:\s+(-?\d+)" % key, out.stdout)
        if not m:
            return None
        values.append(int(m.group(1)))
    return tuple(values)
