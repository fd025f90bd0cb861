# Xlib through ctypes, for the end-to-end scripts' questions to the X server
# that no command-line tool asks (who holds the keyboard, which window a
# click reaches, whether a program answers a ping). Imported by the snippets
# they run through `xlib` (lib.sh); each declares the further calls it makes.
import ctypes
import sys

Window = ctypes.c_ulong

x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = Window
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]


def open_display():
    """The display of $DISPLAY; without one the snippet ends with status 2."""
    display = x.XOpenDisplay(None)
    if not display:
        sys.exit(2)
    return display
