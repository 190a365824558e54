#!/usr/bin/python3
"""Measures a video's flashing after WCAG 2.3.1's general flash and red flash thresholds,
scene by scene. An approximation after WCAG's definitions, not a certified test.

    flashes_analyse.py [--scenes FILE] VIDEO

FILE is what `veltronaquis_timeline --scenes` prints: each scene's first present in ms from
start-up, then the cycle's end. Without it the whole video is one stretch.

How it reads the definitions:
- Every frame counts from its own time stamp until the next, so a variable frame rate is read
  as it plays. FFmpeg decodes, converts to linear-light RGB from sRGB (zscale, exact) and
  averages the picture into cells of GRID_ROWS rows (4 x 4 px at 720p; SWS area averaging),
  which keeps a cycle to minutes; a pattern finer than a cell averages out, much as WCAG's
  exception for fine balanced patterns allows.
- In each cell, relative luminance follows a path of swings between peaks and valleys; a wiggle
  smaller than a transition does not end a swing. A transition is a swing of 0.1 or more whose
  darker end is below 0.8; a red transition a swing of the red value ((R - G - B) x 320,
  negatives as 0) by more than 20 with a saturated red (R / (R + G + B) >= 0.8) at either end.
  A flash is two transitions: a cell flashes too often from the first to the last of more than
  three flashes (seven transitions) within one second.
- A 10-degree field is WCAG's 341 x 256 px of a 1024 x 768 screen, sized to the picture by
  height: a third of its height, 4:3 (320 x 240 px at 720p), as on a 16:9 screen as tall as
  that reference screen. The threshold is crossed while the cells that flash too often cover
  more than a quarter of some field.
"""

import json
import subprocess
import sys

import numpy as np

GRID_ROWS = 180
FIELD_HEIGHT = 256 / 768
FIELD_ASPECT = 341 / 256
GENERAL_STEP = 0.1
DARKER_BELOW = 0.8
RED_SCALE = 320.0
RED_STEP = 20.0
SATURATED_RED = 0.8
MAX_FLASHES = 3
MAX_SHARE = 0.25


def probe(path):
    out = json.loads(subprocess.run(
        ["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
         "stream=width,height:format=duration", "-of", "json", path],
        check=True, capture_output=True, text=True).stdout)
    if not out.get("streams"):
        raise RuntimeError(f"{path} has no video")
    stream = out["streams"][0]
    packets = subprocess.run(
        ["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pts_time",
         "-of", "csv=p=0", path], check=True, capture_output=True, text=True).stdout.split()
    times = np.sort(np.array([float(p.strip(",")) for p in packets]))
    duration = float(out["format"].get("duration", "nan"))
    return stream["width"], stream["height"], times, duration


def frames(path, columns, rows):
    """Each frame's cells as linear-light (R, G, B), each an array of rows x columns."""
    chain = (f"zscale=tin=iec61966-2-1:t=linear:pin=709:p=709:npl=100,format=gbrpf32le,"
             f"scale={columns}:{rows}:flags=area")
    decoder = subprocess.Popen(
        ["ffmpeg", "-v", "error", "-nostdin", "-i", path, "-map", "0:v:0", "-fps_mode", "passthrough",
         "-vf", chain, "-f", "rawvideo", "-pix_fmt", "gbrpf32le", "-"], stdout=subprocess.PIPE)
    size = columns * rows * 3 * 4
    try:
        while len(data := decoder.stdout.read(size)) == size:
            g, b, r = np.frombuffer(data, dtype="<f4").reshape(3, -1)
            yield r, g, b
    finally:
        decoder.stdout.close()
        status = decoder.wait()
    if status != 0:
        raise RuntimeError(f"FFmpeg could not decode {path}")


class Transitions:
    """One signal per cell, frame after frame, cut into swings between peaks and valleys; each
    swing counts once as a transition when `qualifies` (start, end, start's tag, end's tag)."""

    def __init__(self, first, tag, step, qualifies):
        self.step = step
        self.qualifies = qualifies
        self.rising = np.ones(first.shape, bool)
        self.start, self.end = first.copy(), first.copy()
        self.start_tag, self.end_tag = tag.copy(), tag.copy()
        self.counted = np.zeros(first.shape, bool)
        # The times of each cell's last 2 x MAX_FLASHES + 1 transitions, oldest first.
        self.times = np.full((first.size, 2 * MAX_FLASHES + 1), -np.inf)

    def add(self, value, tag, t):
        """Takes the frame at t. Returns the cells whose transition at t makes more than
        MAX_FLASHES flashes within one second, and when each of those flashes began."""
        further = np.where(self.rising, value > self.end, value < self.end)
        np.copyto(self.end, value, where=further)
        np.copyto(self.end_tag, tag, where=further)
        back = np.where(self.rising, self.end - value, value - self.end) >= self.step
        if back.any():
            np.copyto(self.start, self.end, where=back)
            np.copyto(self.start_tag, self.end_tag, where=back)
            np.copyto(self.end, value, where=back)
            np.copyto(self.end_tag, tag, where=back)
            self.rising ^= back
            self.counted &= ~back
        new = np.flatnonzero(~self.counted & self.qualifies(self.start, self.end, self.start_tag, self.end_tag))
        self.counted[new] = True
        self.times[new, :-1] = self.times[new, 1:]
        self.times[new, -1] = t
        began = self.times[new, 0]
        within = t - began < 1.0
        return new[within], began[within]


def general_transition(start, end, _start_tag, _end_tag):
    return (np.abs(end - start) >= GENERAL_STEP) & (np.minimum(start, end) < DARKER_BELOW)


def red_transition(start, end, start_saturated, end_saturated):
    return (np.abs(end - start) > RED_STEP) & (start_saturated | end_saturated)


class Field:
    """The largest share of any 10-degree field that a set of cells covers."""

    def __init__(self, rows, columns):
        self.rows, self.columns = rows, columns
        self.height = max(1, min(rows, round(rows * FIELD_HEIGHT)))
        self.width = max(1, min(columns, round(self.height * FIELD_ASPECT)))
        self.cells, self.area = rows * columns, self.height * self.width

    def largest_share(self, cells):
        sums = np.zeros((self.rows + 1, self.columns + 1), np.int32)
        sums[1:, 1:] = cells.reshape(self.rows, self.columns).cumsum(0).cumsum(1)
        h, w = self.height, self.width
        within = sums[h:, w:] - sums[:-h, w:] - sums[h:, :-w] + sums[:-h, :-w]
        return within.max() / self.area


class Scenes:
    """Which scene a time of the video falls in, cycle after cycle, from the timeline's report."""

    def __init__(self, lines):
        rows = [line.rstrip("\n").split("\t") for line in lines if line.strip()]
        self.starts = np.array([int(ms) for ms, _ in rows[:-1]], dtype=np.float64)
        self.names = [name for _, name in rows[:-1]]
        self.cycle_ms = int(rows[-1][0]) - self.starts[0]

    def name(self, t):
        # Half a millisecond's grace: scenes start on a present, which is a frame's time stamp.
        ms = t * 1000.0 + 0.5
        if ms < self.starts[0]:
            return "start-up wait"
        within = (ms - self.starts[0]) % self.cycle_ms + self.starts[0]
        return self.names[int(np.searchsorted(self.starts, within, side="right")) - 1]


class Stretch:
    def __init__(self, name):
        self.name = name
        self.seconds = 0.0
        self.over = {"general": 0.0, "red": 0.0}
        self.field = {"general": 0.0, "red": 0.0}
        self.screen = {"general": 0.0, "red": 0.0}

    def add(self, other):
        self.seconds += other.seconds
        for kind in self.over:
            self.over[kind] += other.over[kind]
            self.field[kind] = max(self.field[kind], other.field[kind])
            self.screen[kind] = max(self.screen[kind], other.screen[kind])


class Recent:
    """The frames of the last second, which flashes still to come may cover, oldest first: when
    each is shown and until when, its stretch, and its cells that flash too often (a row each)."""

    KINDS = ("general", "red")

    def __init__(self, cells):
        self.cells = cells
        self.first = self.count = 0
        self.t = self.until = np.zeros(0)
        self.stretch = []
        self.flashing = {kind: np.zeros((0, cells), bool) for kind in self.KINDS}

    def append(self, t, until, stretch):
        if self.first + self.count == len(self.t):
            live = slice(self.first, self.first + self.count)
            capacity = max(64, 2 * self.count)
            self.t, self.until = (np.concatenate([a[live], np.zeros(capacity - self.count)])
                                  for a in (self.t, self.until))
            self.stretch = self.stretch[live] + [None] * (capacity - self.count)
            for kind in self.KINDS:
                rows = np.zeros((capacity, self.cells), bool)
                rows[:self.count] = self.flashing[kind][live]
                self.flashing[kind] = rows
            self.first = 0
        j = self.first + self.count
        self.t[j], self.until[j], self.stretch[j] = t, until, stretch
        self.count += 1

    def cover(self, kind, cells, began):
        """Marks `cells` flashing too often in the frames shown after each one's `began`."""
        live = slice(self.first, self.first + self.count)
        self.flashing[kind][live, cells] |= self.until[live, None] > began

    def pop_until(self, before):
        """The frames shown until `before` or earlier, taken out: (t, until, stretch, cells)."""
        while self.count and self.until[self.first] <= before:
            j = self.first
            yield self.t[j], self.until[j], self.stretch[j], {k: self.flashing[k][j] for k in self.KINDS}
            self.first += 1
            self.count -= 1


def measure(path, scenes=None):
    """Per stretch of the video (its scenes, or the whole), in order of first showing: its
    seconds, the seconds over each threshold, and the largest share of a field and of the
    screen flashing too often. Also the video's size, frame count and length."""
    width, height, times, duration = probe(path)
    if len(times) == 0:
        raise RuntimeError(f"{path} has no video frames")
    rows = min(height, GRID_ROWS)
    columns = max(1, round(width * rows / height))
    field = Field(rows, columns)
    origin = times[0]
    times = times - origin
    gaps = np.diff(times)
    end = duration - origin if duration - origin > times[-1] else \
        times[-1] + (np.median(gaps) if len(gaps) else 0.0)
    stretches = {}
    recent = Recent(rows * columns)

    def settle(t, until, stretch, flashing):
        for kind, cells in flashing.items():
            screen = cells.mean()
            stretch.screen[kind] = max(stretch.screen[kind], screen)
            # No field holds more than all the cells: most frames need no closer look.
            bound = screen * field.cells / field.area
            if bound <= MAX_SHARE and bound <= stretch.field[kind]:
                continue
            share = field.largest_share(cells)
            stretch.field[kind] = max(stretch.field[kind], share)
            if share > MAX_SHARE:
                stretch.over[kind] += until - t

    signals = None
    shown = 0
    for i, (r, g, b) in enumerate(frames(path, columns, rows)):
        if i >= len(times):
            break
        shown = i + 1
        t = times[i]
        luminance = 0.2126 * r + 0.7152 * g + 0.0722 * b
        total = r + g + b
        saturated = (r >= SATURATED_RED * total) & (total > 0)
        red = np.maximum(r - g - b, 0.0) * RED_SCALE
        if signals is None:
            signals = {"general": Transitions(luminance, saturated, GENERAL_STEP, general_transition),
                       "red": Transitions(red, saturated, RED_STEP, red_transition)}
        for kind, value in (("general", luminance), ("red", red)):
            cells, began = signals[kind].add(value, saturated, t)
            # A cell flashes too often from the first of those flashes to this transition.
            if cells.size:
                recent.cover(kind, cells, began)
        # No flash to come begins more than a second ago.
        for frame in recent.pop_until(t - 1.0):
            settle(*frame)
        name = scenes.name(t) if scenes else "whole video"
        stretch = stretches.setdefault(name, Stretch(name))
        until = times[i + 1] if i + 1 < len(times) else end
        stretch.seconds += until - t
        recent.append(t, until, stretch)
    for frame in recent.pop_until(np.inf):
        settle(*frame)
    if shown != len(times):
        print(f"warning: {len(times)} frames listed, {shown} decoded", file=sys.stderr)
    video = {"width": width, "height": height, "frames": shown, "seconds": end,
             "rows": rows, "columns": columns, "field": (field.height, field.width)}
    return video, list(stretches.values())


def report(path, video, stretches):
    cell_h, cell_w = video["height"] / video["rows"], video["width"] / video["columns"]
    field_h, field_w = video["field"]
    print(f"{path}: {video['width']} x {video['height']}, {video['frames']:,} frames, {video['seconds']:.1f} s")
    print("Flashing after WCAG 2.3.1's general flash and red flash thresholds: an approximation,")
    print("not a certified test. Relative luminance from linearised sRGB, averaged over cells of")
    print(f"{cell_w:g} x {cell_h:g} px; a 10-degree field is {field_w * cell_w:g} x {field_h * cell_h:g} px "
          f"(WCAG's 341 x 256 of 1024 x 768, by height).")
    print("'over': seconds in which more than three flashes within one second cover more than a")
    print("quarter of some 10-degree field; 'field', 'screen': the largest share of a field and of")
    print("the screen flashing more than three times in a second.")
    print()
    print(f"{'scene':<20} {'length':>8} {'over':>8} {'field':>6} {'screen':>7}  "
          f"{'red over':>8} {'red field':>9} {'red screen':>10}")
    total = Stretch("whole video")
    for s in stretches + ([total] if len(stretches) > 1 else []):
        print(f"{s.name:<20} {s.seconds:7.1f}s {s.over['general']:7.1f}s {s.field['general']:6.0%} "
              f"{s.screen['general']:7.0%}  {s.over['red']:7.1f}s {s.field['red']:9.0%} {s.screen['red']:10.0%}")
        if s is not total:
            total.add(s)


def main(argv):
    scenes = None
    if len(argv) == 3 and argv[0] == "--scenes":
        with open(argv[1]) as f:
            scenes = Scenes(f.readlines())
        argv = argv[2:]
    if len(argv) != 1:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    try:
        video, stretches = measure(argv[0], scenes)
    except subprocess.CalledProcessError as e:
        print(f"flashes: {argv[0]}: {e.stderr.strip() or e}", file=sys.stderr)
        return 1
    except RuntimeError as e:
        print(f"flashes: {e}", file=sys.stderr)
        return 1
    report(argv[0], video, stretches)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
