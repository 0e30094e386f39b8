#!/usr/bin/env python3
"""Summarises a `busbuddies --headless --stats FILE` run: per screen, the
median and the longest frame of our own CPU (the GL driver's drawing split
out), the frames over the 16.7 ms budget, draw calls and culled quads; then
the launch frame, every frame that changed the running screen, and the
memory peaks (resident set, live heap, texture bytes); with the figures of
today's --stats also the frames' wall time less the rasteriser's CPU and the
overdraw. A second argument `wall`, `fill` or `textures` prints only those
lines (the last: texture bytes at each screen's peak)."""
import csv
import statistics
import sys

BUDGET_US = 16700


def main(path, only=None):
    rows = list(csv.DictReader(open(path)))
    for r in rows:
        for k in r:
            if k != "scene":
                r[k] = float(r[k])
    by_scene = {}
    for r in rows:
        by_scene.setdefault(r["scene"], []).append(r)
    if only == "wall":
        return wall_line(rows)
    if only == "fill":
        return fill_lines(rows)
    if only == "textures":
        return texture_lines(rows)
    has_fill = "overdraw" in rows[0]
    print(f"{'screen':24} {'frames':>6} {'median us':>9} {'max us':>8} {'>16.7ms':>7} {'draws':>5} {'culled':>6}"
          + (f" {'overdraw':>8} {'max':>5} {'blended':>7} {'skipped':>7}" if has_fill else ""))
    for name, rs in by_scene.items():
        cpu = [r["our_cpu_us"] for r in rs]
        over = sum(1 for c in cpu if c > BUDGET_US)
        line = (f"{name or '(transition)':24} {len(rs):6d} {statistics.median(cpu):9.0f} {max(cpu):8.0f} {over:7d} "
                f"{statistics.median(r['draw_calls'] for r in rs):5.0f} {max(r['culled_quads'] for r in rs):6.0f}")
        if has_fill:
            # Overdraw of the frames drawn: the screen area drawn, in screens.
            drawn = [r for r in rs if r["drawn"] > 0] or rs
            line += (f" {statistics.median(r['overdraw'] for r in drawn):8.2f} {max(r['overdraw'] for r in drawn):5.2f}"
                     f" {statistics.median(r['blended'] for r in drawn):7.2f} {sum(r['skipped'] for r in rs):7.0f}")
        print(line)
    print(f"launch frame: {rows[0]['our_cpu_us'] / 1000:.1f} ms")
    prev = rows[0]["scene"]
    changes = []
    for i, r in enumerate(rows):
        # The frame that builds a scene comes before the one that shows it.
        if r["scene"] != prev:
            window = rows[max(0, i - 3):i + 1]
            changes.append((prev, r["scene"], max(w["our_cpu_us"] for w in window)))
            prev = r["scene"]
    for a, b, us in changes:
        print(f"  {a or '(transition)'} -> {b or '(transition)'}: {us / 1000:.1f} ms")
    worst = max(rows, key=lambda r: r["our_cpu_us"])
    print(f"longest frame: {worst['our_cpu_us'] / 1000:.1f} ms at frame {worst['frame']:.0f} ({worst['scene']})")
    print(f"frames over 16.7 ms: {sum(1 for r in rows if r['our_cpu_us'] > BUDGET_US)} of {len(rows)}")
    if "wall_us" in rows[0]:
        wall_line(rows)
    if "overdraw" in rows[0]:
        fill_lines(rows)
    mb = 1024 * 1024
    print(f"peak resident {max(r['rss_bytes'] for r in rows) / mb:.0f} MB, live heap "
          f"{max(r['heap_bytes'] for r in rows) / mb:.0f} MB, textures on the GPU "
          f"{max(r['texture_gpu_bytes'] for r in rows) / mb:.0f} MB, CPU copies "
          f"{max(r['texture_cpu_bytes'] for r in rows) / mb:.0f} MB")
    peaks = {}
    for r in rows:
        if r["scene"]:
            peaks[r["scene"]] = max(peaks.get(r["scene"], 0), r["rss_bytes"])
    print("peak resident per screen (MB): " + ", ".join(f"{k} {v / mb:.0f}" for k, v in peaks.items()))


def wall_line(rows):
    # As a device would see it: the main thread's wall time less the
    # rasteriser's CPU inside GL calls (the GPU's work there).
    wall = [r["wall_us"] - r["raster_cpu_us"] for r in rows]
    late = sum(1 for w in wall if w > BUDGET_US)
    worst = max(range(len(rows)), key=lambda i: wall[i])
    print(f"wall less raster: longest {wall[worst] / 1000:.1f} ms at frame {rows[worst]['frame']:.0f} "
          f"({rows[worst]['scene'] or '(transition)'}), frames over 16.7 ms: {late} of {len(rows)}")
    if "preempted" in rows[0] and late:
        # What the late frames had in them (a frame may count in several).
        over = [r for r, w in zip(rows, wall) if w > BUDGET_US]
        print(f"late frames: {sum(1 for r in over if r['our_cpu_us'] > BUDGET_US)} over 16.7 ms of our CPU, "
              f"{sum(1 for r in over if r['main_decodes'] > 0)} decoding pictures, "
              f"{sum(1 for r in over if r['blocked'] > 0)} blocked, {sum(1 for r in over if r['preempted'] > 0)} preempted")
    if "main_decodes" in rows[0]:
        # Pictures no worker had ready, decoded by the main thread itself.
        here = [r for r in rows if r["main_decodes"] > 0]
        print(f"decoded on the main thread: {sum(r['main_decodes'] for r in rows):.0f} pictures in {len(here)} frames, "
              f"{sum(r['main_decode_bytes'] for r in rows) / (1024 * 1024):.1f} MB, at most "
              f"{max((r['main_decode_us'] for r in rows), default=0) / 1000:.1f} ms of CPU in a frame")


def fill_lines(rows):
    # Overdraw: the screen area each drawn frame fills, in screens; at rest
    # (a screen running) and in transitions.
    drawn = [r for r in rows if r["drawn"] > 0]
    rest = {}
    for r in drawn:
        if r["scene"]:
            rest[r["scene"]] = max(rest.get(r["scene"], 0), r["overdraw"])
    moving = [r["overdraw"] for r in drawn if not r["scene"]]
    print("overdraw at most, per screen: " + ", ".join(f"{k} {v:.2f}" for k, v in rest.items()))
    print(f"overdraw at most in a transition {max(moving, default=0):.2f} "
          f"({sum(1 for m in moving if m > 3)} of {len(moving)} transition frames over 3); "
          f"sent by the scene at most {max((r['submitted'] for r in drawn), default=0):.2f}; "
          f"blended at most {max((r['blended'] for r in drawn), default=0):.2f}")
    print(f"frames drawn {len(drawn)}, not drawn again {sum(r['skipped'] for r in rows):.0f}, "
          f"drawing nothing {sum(1 for r in rows if r['drawn'] == 0 and r['skipped'] == 0)}")


def texture_lines(rows):
    # Texture bytes on the GPU at each screen's peak (transitions apart).
    mb = 1024 * 1024
    peaks = {}
    for r in rows:
        k = r["scene"] or "(transition)"
        peaks[k] = max(peaks.get(k, 0), r["texture_gpu_bytes"])
    print("textures on the GPU at the peak (MB): " + ", ".join(f"{k} {v / mb:.1f}" for k, v in peaks.items()))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "stats.csv", sys.argv[2] if len(sys.argv) > 2 else None)
