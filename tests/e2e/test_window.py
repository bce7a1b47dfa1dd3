"""The game window under the X server: frames, a screenshot on request, a clean close."""
import glob
import os
import struct
import unittest

from vy7run import run_vy7


def read_bmp(path):
    with open(path, "rb") as f:
        data = f.read()
    # File header (14 bytes) and information header (40 bytes), little-endian.
    magic, size, reserved, offset = struct.unpack_from("<2sIII", data, 0)
    (hsize, width, height, planes, bits, compression, image,
     xres, yres, used, important) = struct.unpack_from("<IiiHHIIiiII", data, 14)
    return dict(data=data, magic=magic, size=size, reserved=reserved, offset=offset, hsize=hsize,
                width=width, height=height, planes=planes, bits=bits, compression=compression,
                image=image, rest=(xres, yres, used, important))


class WindowTest(unittest.TestCase):
    def test_frames_screenshot_and_clean_close(self):
        run = run_vy7(["-log", "1"], extra_env={"VY7_QUIT_AFTER_FRAMES": "6",
                                                "VY7_SCREENSHOT_AT_FRAME": "3"})
        self.assertEqual(run.returncode, 0, run.stderr)

        shots = glob.glob(os.path.join(run.user_dir, "screenshots", "SShot_*.bmp"))
        self.assertEqual(len(shots), 1, run.stderr)
        name = os.path.basename(shots[0])
        # "SShot_" + YYYYMMDD-hhmmssmmm + ".bmp"
        self.assertRegex(name, r"^SShot_\d{8}-\d{9}\.bmp$")
        self.assertIn("Screenshot written: " + shots[0], run.stderr)

        bmp = read_bmp(shots[0])
        self.assertEqual(bmp["magic"], b"BM")
        self.assertEqual(bmp["reserved"], 0)
        self.assertEqual(bmp["offset"], 54)
        self.assertEqual(bmp["hsize"], 40)
        self.assertEqual((bmp["planes"], bmp["bits"], bmp["compression"]), (1, 24, 0))
        self.assertEqual(bmp["rest"], (0, 0, 0, 0))
        # Full screen on the X server's only mode: the whole screen, rows stored bottom-up.
        self.assertGreater(bmp["width"], 0)
        self.assertGreater(bmp["height"], 0, "a positive height means bottom-up rows")
        stride = (bmp["width"] * 3 + 3) // 4 * 4
        self.assertEqual(bmp["image"], stride * bmp["height"])
        self.assertEqual(bmp["size"], 54 + bmp["image"])
        self.assertEqual(len(bmp["data"]), bmp["size"])
        pad = stride - bmp["width"] * 3
        for row in range(bmp["height"]):
            start = 54 + row * stride + bmp["width"] * 3
            self.assertEqual(bmp["data"][start:start + pad], b"\0" * pad)

    def test_log_lines_of_the_window_and_its_close(self):
        run = run_vy7(["-log", "1"])
        self.assertEqual(run.returncode, 0, run.stderr)
        lines = ["Completed ddpInit", "WM_CREATE", "Vendor:", "Version:", "Renderer:",
                 "Number of compressed texture formats supported:", "Completed oglInit",
                 "WM_CLOSE", "Total number of paints performed was",
                 "Completed Destroy", "Completed OnClose", "WM_DESTROY", "[piKill]"]
        at = 0
        for line in lines:
            found = run.stderr.find(line, at)
            self.assertNotEqual(found, -1, "%r missing or out of order in:\n%s" % (line, run.stderr))
            at = found


if __name__ == "__main__":
    unittest.main()
