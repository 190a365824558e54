#!/usr/bin/python3
"""The flash analyser on clips it makes: a full-screen flash at 5 Hz fails and at 2 Hz passes,
a small square flashing at 10 Hz passes, a saturated red flash counts as red; and the scenes
of a timeline report, cycle after cycle."""

import os
import subprocess
import sys
import tempfile
import unittest

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import flashes_analyse  # noqa: E402

WIDTH, HEIGHT = 160, 90
SECONDS = 2


def clip(path, fps, lit_at, colour=(255, 255, 255), square=None):
    """A lossless clip of SECONDS at `fps`: `colour` (over all, or in `square` = (x, y, side))
    on black while lit_at(t), black otherwise."""
    frames = []
    for i in range(round(SECONDS * fps)):
        frame = np.zeros((HEIGHT, WIDTH, 3), np.uint8)
        if lit_at(i / fps):
            x, y, side = square or (0, 0, max(WIDTH, HEIGHT))
            frame[y:y + side, x:x + side] = colour
        frames.append(frame.tobytes())
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb24", "-s",
                    f"{WIDTH}x{HEIGHT}", "-r", str(fps), "-i", "-", "-c:v", "ffv1", path],
                   input=b"".join(frames), check=True)
    _, stretches = flashes_analyse.measure(path)
    return stretches[0]


def flashing(hz):
    return lambda t: int(t * 2 * hz + 1e-9) % 2 == 1


class Clips(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.dir.cleanup()

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def test_full_screen_at_5_hz_fails_at_2_hz_passes(self):
        # Two frames per flash at 10 frames/s: each frame is shown its 100 ms.
        fast = clip(self.path("5hz.mkv"), 10, flashing(5))
        # A transition every 100 ms from 0.1 s to 1.9 s: over from the first to the last.
        self.assertAlmostEqual(fast.over["general"], 1.8, delta=1e-6)
        self.assertEqual((fast.field["general"], fast.screen["general"]), (1.0, 1.0))
        self.assertEqual(fast.over["red"], 0.0)
        slow = clip(self.path("2hz.mkv"), 60, flashing(2))
        self.assertEqual((slow.over["general"], slow.field["general"]), (0.0, 0.0))
        self.assertAlmostEqual(slow.seconds, SECONDS, delta=1e-6)

    def test_small_square_at_10_hz_passes(self):
        # 15 x 15 px of a 40 x 30 px field: under a quarter of it.
        small = clip(self.path("square.mkv"), 60, flashing(10), square=(50, 25, 15))
        self.assertEqual(small.over["general"], 0.0)
        self.assertAlmostEqual(small.field["general"], 225 / 1200, delta=1e-9)
        self.assertAlmostEqual(small.screen["general"], 225 / (WIDTH * HEIGHT), delta=1e-9)

    def test_saturated_red_flash_counts_as_red(self):
        red = clip(self.path("red.mkv"), 60, flashing(5), colour=(255, 0, 0))
        self.assertGreater(red.over["red"], 1.5)
        self.assertEqual(red.field["red"], 1.0)
        # Not saturated (R / (R + G + B) = 0.7 in linear light): no red flash, a general one.
        orange = clip(self.path("orange.mkv"), 60, flashing(5), colour=(255, 175, 0))
        self.assertEqual(orange.over["red"], 0.0)
        self.assertGreater(orange.over["general"], 1.5)


class Scenes(unittest.TestCase):
    def test_scene_of_a_time_cycle_after_cycle(self):
        scenes = flashes_analyse.Scenes(["3000\tcountdown\n", "6976\tintro lines\n", "9000\tend\n"])
        self.assertEqual([scenes.name(t) for t in (0.0, 2.999, 3.0, 6.975, 6.976, 8.999, 9.0, 12.977)],
                         ["start-up wait", "start-up wait", "countdown", "countdown", "intro lines",
                          "intro lines", "countdown", "intro lines"])


if __name__ == "__main__":
    unittest.main()
