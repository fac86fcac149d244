#!/usr/bin/env python3
"""Mirava's filter operations side by side with the programs a Linux user could use instead.

Runs each operation through FFmpeg filters, GStreamer elements and frei0r plugins (through
FFmpeg) on 480x360 BGR frames, and through bench_filter, all pinned to one core, and prints
per operation the processor time per frame of each, the fastest peer and the ratio
peer / Mirava. A peer's time includes the pixel-format conversions it needs from BGR and back
to BGR: it is the run with the filter minus the same run without it, divided by the frames.
Mirava's time is bench_filter's processor time per operation (which also restores its input
frame, one 518 KB copy). Medians over the repetitions throughout.

Installs the peers from Debian first (FFmpeg 5.1, GStreamer 1.22, frei0r 1.8) with apt-get,
through sudo when not root. Not part of any test or CI run.

  bench/side-by-side.py [--bench build/dev/bin/bench_filter] [--core 1] [--frames 200]
                        [--repetitions 7] [--only sepia,light]
"""

import argparse
import json
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile

W, H = 480, 360
PEER_PACKAGES = ["ffmpeg", "frei0r-plugins", "gstreamer1.0-tools", "gstreamer1.0-plugins-base",
                 "gstreamer1.0-plugins-good", "gstreamer1.0-plugins-bad"]
VIDEO = "/usr/share/doc/opencv-doc/examples/data/vtest.avi"

# bench_filter's parameters: light (20, 50, 30), shift (60, 20, 0), angle 30 degrees, the 3x3
# soften kernel /16, a 5x5 sharpen /5, one large quad. The peers are set up as close as they go.
SOFTEN3 = "1 1 1 1 8 1 1 1 1"
SHARPEN5 = "0 0 -1 0 0 0 -1 -2 -1 0 -1 -2 21 -2 -1 0 -1 -2 -1 0 0 0 -1 0 0"
EMBOSS3 = "0 0 -1 0 0 0 1 0 0"
SEPIA_MIX = "colorchannelmixer=.393:.769:.189:0:.349:.686:.168:0:.272:.534:.131"


def convolution(matrix, rdiv, bias=0):
    planes = ":".join([f"{i}m={matrix}:{i}rdiv={rdiv}:{i}bias={bias}" for i in range(3)])
    return f"format=gbrp,convolution={planes}"


def frei0r(name, params=""):
    return f"frei0r=filter_name={name}" + (f":filter_params={params}" if params else "")


# operation, bench_filter code, peers: (name, "ffmpeg" filter graph or "gst" element chain)
OPERATIONS = [
    ("sepia", 21, [("ffmpeg colorchannelmixer", "ffmpeg", SEPIA_MIX),
                   ("gst coloreffects sepia", "gst", "coloreffects preset=sepia")]),
    ("light", 6, [("ffmpeg eq", "ffmpeg", "eq=brightness=0.078:contrast=1.5:saturation=1.12"),
                  ("gst videobalance", "gst",
                   "videobalance brightness=0.078 contrast=1.5 saturation=1.12")]),
    ("quad warp, one large quad", 5,
     [("ffmpeg perspective", "ffmpeg",
       "perspective=x0=60:y0=40:x1=400:y1=20:x2=30:y2=330:x3=450:y3=300:sense=destination"),
      ("frei0r c0rners", "ffmpeg",
       frei0r("c0rners", "0.125|0.111|0.833|0.056|0.938|0.833|0.063|0.917"))]),
    ("3x3 package kernel", 17, [("ffmpeg convolution", "ffmpeg", convolution(SOFTEN3, "1/16"))]),
    ("5x5 kernel", 18, [("ffmpeg convolution", "ffmpeg", convolution(SHARPEN5, "1/5"))]),
    ("noise", 22, [("ffmpeg noise", "ffmpeg", "noise=alls=25:allf=u"),
                   ("frei0r rgbnoise", "ffmpeg", frei0r("rgbnoise", "0.2"))]),
    ("rotate", 15, [("ffmpeg rotate", "ffmpeg", "rotate=a=0.5236:bilinear=1"),
                    ("gst rotate", "gst", "rotate angle=0.5236")]),
    ("edge sketch", 4, [("ffmpeg edgedetect", "ffmpeg", "edgedetect"),
                        ("frei0r sobel", "ffmpeg", frei0r("sobel")),
                        ("gst edgetv", "gst", "edgetv")]),
    ("emboss", 8, [("frei0r emboss", "ffmpeg", frei0r("emboss")),
                   ("ffmpeg convolution", "ffmpeg", convolution(EMBOSS3, "1", 127))]),
    ("colour shift", 7, [("ffmpeg lutrgb", "ffmpeg", "lutrgb=r='min(val+60,255)':g='min(val+20,255)'"),
                         ("frei0r coloradj_RGB", "ffmpeg", frei0r("coloradj_RGB", "0.62|0.54|0.5"))]),
    ("grey", 0, [("ffmpeg hue s=0", "ffmpeg", "hue=s=0"),
                 ("gst videobalance saturation=0", "gst", "videobalance saturation=0")]),
    ("negative", 3, [("ffmpeg negate", "ffmpeg", "negate"),
                     ("frei0r invert0r", "ffmpeg", frei0r("invert0r"))]),
    ("erode", 19, [("ffmpeg erosion", "ffmpeg", "erosion")]),
    ("mirror", 14, [("ffmpeg hflip", "ffmpeg", "hflip"),
                    ("gst videoflip", "gst", "videoflip method=horizontal-flip")]),
    ("pixelate", 16, [("frei0r pixeliz0r", "ffmpeg", frei0r("pixeliz0r", "0.008|0.011")),
                      ("ffmpeg pixelize", "ffmpeg", "pixelize=w=4:h=4")]),
    ("pinch", 11, [("gst pinch", "gst", "pinch")]),
    ("bulge", 12, [("gst bulge", "gst", "bulge")]),
    ("swirl", 13, [("gst twirl", "gst", "twirl")]),
]


def install_peers():
    missing = [p for p in PEER_PACKAGES
               if subprocess.run(["dpkg-query", "-W", "-f=${Status}", p], capture_output=True,
                                 text=True).stdout.find("install ok installed") < 0]
    if not missing:
        return
    sudo = [] if os.geteuid() == 0 else ["sudo"]
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    subprocess.run(sudo + ["apt-get", "update", "-q"], check=True, env=env)
    subprocess.run(sudo + ["apt-get", "install", "-y", "-q", "--no-install-recommends"] + missing,
                   check=True, env=env)


def make_input(path, frames):
    """frames of 480x360 BGR: the pedestrians of OpenCV's vtest.avi, else a test picture."""
    source = (["-i", VIDEO] if os.path.exists(VIDEO)
              else ["-f", "lavfi", "-i", f"testsrc2=size={W}x{H}:rate=20"])
    subprocess.run(["ffmpeg", "-nostdin", "-v", "error", "-y"] + source +
                   ["-frames:v", str(frames), "-vf", f"scale={W}:{H}", "-pix_fmt", "bgr24",
                    "-f", "rawvideo", path], check=True)


def child_cpu_seconds(command, core):
    """Processor time (user + system) of a command pinned to one core."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    result = subprocess.run(["taskset", "-c", str(core)] + command, capture_output=True, text=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if result.returncode != 0:
        raise RuntimeError(result.stderr.strip()[-300:])
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def ffmpeg_command(raw, graph):
    filters = f"{graph},format=bgr24" if graph else "format=bgr24"
    return ["ffmpeg", "-nostdin", "-v", "error", "-threads", "1", "-filter_threads", "1",
            "-f", "rawvideo", "-pix_fmt", "bgr24", "-s", f"{W}x{H}", "-i", raw,
            "-vf", filters, "-f", "null", "-"]


def gst_command(raw, chain):
    parse = ["filesrc", f"location={raw}", "!", "rawvideoparse", f"width={W}", f"height={H}",
             "format=bgr", "framerate=20/1"]
    middle = ["!", "videoconvert", "!"] + chain.split() + ["!", "videoconvert", "!",
                                                          "video/x-raw,format=BGR"] if chain else []
    return ["gst-launch-1.0", "-q"] + parse + middle + ["!", "fakesink"]


def peer_microseconds(kind, graph, raw, frames, core, repetitions, baselines):
    make = ffmpeg_command if kind == "ffmpeg" else gst_command
    if kind not in baselines:
        baselines[kind] = statistics.median(
            child_cpu_seconds(make(raw, ""), core) for _ in range(repetitions))
    runs = [child_cpu_seconds(make(raw, graph), core) for _ in range(repetitions)]
    return (statistics.median(runs) - baselines[kind]) / frames * 1e6


def mirava_microseconds(bench, core, repetitions):
    output = subprocess.run(
        ["taskset", "-c", str(core), bench, "--benchmark_filter=BM_Operation",
         f"--benchmark_repetitions={repetitions}", "--benchmark_report_aggregates_only=true",
         "--benchmark_format=json"], capture_output=True, text=True, check=True).stdout
    times = {}
    for row in json.loads(output)["benchmarks"]:
        if row.get("aggregate_name") == "median":
            code = int(row["run_name"].split("op:")[1])
            scale = {"ms": 1e3, "us": 1.0, "ns": 1e-3}[row["time_unit"]]
            times[code] = row["cpu_time"] * scale
    return times


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bench", default="build/dev/bin/bench_filter")
    parser.add_argument("--core", type=int, default=1)
    parser.add_argument("--frames", type=int, default=200)
    parser.add_argument("--repetitions", type=int, default=7)
    parser.add_argument("--only", default="", help="comma-separated operation names")
    args = parser.parse_args()
    if not os.access(args.bench, os.X_OK):
        sys.exit(f"no bench_filter at {args.bench}: build it first")
    install_peers()
    wanted = [o for o in OPERATIONS
              if not args.only or o[0] in args.only.split(",")]
    with open("/proc/loadavg") as f:
        print(f"load average before: {f.read().split()[0]}; core {args.core}; "
              f"{args.frames} frames; medians of {args.repetitions}")
    mirava = mirava_microseconds(args.bench, args.core, args.repetitions)
    baselines = {}
    rows = []
    with tempfile.TemporaryDirectory() as folder:
        raw = os.path.join(folder, "frames.bgr")
        make_input(raw, args.frames)
        for name, code, peers in wanted:
            timed = []
            for peer, kind, graph in peers:
                try:
                    timed.append((peer_microseconds(kind, graph, raw, args.frames, args.core,
                                                    args.repetitions, baselines), peer))
                except RuntimeError as error:
                    print(f"  {name}: {peer} did not run: {error}", file=sys.stderr)
            for us, peer in timed:
                print(f"  {name:28s} {peer:32s} {us:8.0f} us")
            best = min(timed) if timed else (float("nan"), "none")
            rows.append((name, mirava.get(code, float("nan")), best))
    print(f"\n{'operation':28s} {'Mirava (us)':>12s} {'fastest peer':>30s} {'peer (us)':>10s} "
          f"{'ratio':>6s} {'target':>7s}")
    for name, ours, (theirs, peer) in rows:
        target = theirs / 2
        mark = "ok" if ours <= target else "over"
        print(f"{name:28s} {ours:12.0f} {peer:>30s} {theirs:10.0f} {theirs / ours:6.2f} "
              f"{target:7.0f} {mark}")
    with open("/proc/loadavg") as f:
        print(f"load average after: {f.read().split()[0]}")


if __name__ == "__main__":
    main()
