#!/usr/bin/env python3
"""The converter checked against an independent reference, on real photographs.

usage: check_converter.py TFLITE_DIR ONNX_DIR CONVERTER [--masks OUT_DIR]

For each model (square and landscape) and each photograph, the ONNX file the build converted is
run through OpenCV's DNN module and compared with tflite_reference.py, a NumPy interpreter of the
TFLite graph that shares no code with the converter: the largest difference of a pixel must be
at most 1e-3 and the masks cut at 0.5 must agree (intersection over union at least 0.99). The
converter must also refuse a damaged model with a clear message. With --masks, the reference's
masks of the photographs, as the effect's network sees them, are written as PNG pictures for the
effect's own tests. Exits 77 (skipped) when the model was never fetched.
"""

import os
import subprocess
import sys
import tempfile

import cv2
import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tflite_reference import Interpreter  # noqa: E402

SKIPPED = 77
MODELS = ["selfie_segmentation", "selfie_segmentation_landscape"]
EFFECT_MODEL = "selfie_segmentation_landscape"
PHOTOS = {
    "messi5": "/usr/share/doc/opencv-doc/examples/data/messi5.jpg",
    "astronaut": "/usr/lib/python3/dist-packages/skimage/data/astronaut.png",
    "camera": "/usr/lib/python3/dist-packages/skimage/data/camera.png",
}
MAX_DIFFERENCE = 1e-3
MIN_IOU = 0.99


def network_input(photo, width, height):
    """The photograph as the effect hands it to the network: stretched to the 480x360 working
    frame, halved, then scaled to the network's input; RGB in [0, 1]."""
    frame = cv2.resize(photo, (480, 360), interpolation=cv2.INTER_LINEAR)
    half = cv2.resize(frame, (240, 180), interpolation=cv2.INTER_AREA)
    small = cv2.resize(half, (width, height), interpolation=cv2.INTER_LINEAR)
    return cv2.cvtColor(small, cv2.COLOR_BGR2RGB).astype(np.float32) / 255.0


def check_damaged_model_is_refused(converter, tflite):
    with open(tflite, "rb") as f:
        data = f.read()
    failures = []
    with tempfile.TemporaryDirectory() as work:
        for name, damaged in [("empty", b""), ("truncated", data[: len(data) // 3]),
                              ("garbage", bytes(range(256)) * 64)]:
            path = os.path.join(work, name + ".tflite")
            with open(path, "wb") as f:
                f.write(damaged)
            run = subprocess.run([sys.executable, converter, path, os.path.join(work, "out.onnx")],
                                 capture_output=True, text=True)
            if run.returncode != 1 or "tflite_to_onnx:" not in run.stderr or "Traceback" in run.stderr:
                failures.append("%s model: exit %d, %r" % (name, run.returncode, run.stderr[-300:]))
    return failures


def main(argv):
    tflite_dir, onnx_dir, converter = argv[1:4]
    masks_dir = argv[5] if len(argv) > 5 and argv[4] == "--masks" else None
    if not all(os.path.exists(os.path.join(tflite_dir, m + ".tflite")) for m in MODELS):
        print("skipped: the person-segmentation model was never fetched (scripts/fetch-model.sh)")
        return SKIPPED
    failures = check_damaged_model_is_refused(converter, os.path.join(tflite_dir, MODELS[0] + ".tflite"))
    for model in MODELS:
        reference = Interpreter(os.path.join(tflite_dir, model + ".tflite"))
        net = cv2.dnn.readNetFromONNX(os.path.join(onnx_dir, model + ".onnx"))
        _, height, width, _ = reference.input_shape()
        for name, path in PHOTOS.items():
            rgb = network_input(cv2.imread(path), width, height)
            with np.errstate(over="ignore"):
                expected = reference.run(rgb[None])[0, :, :, 0]
            net.setInput(np.ascontiguousarray(rgb.transpose(2, 0, 1)[None]))
            got = net.forward()[0, 0]
            difference = float(np.abs(got - expected).max())
            cut_got, cut_expected = got > 0.5, expected > 0.5
            iou = (cut_got & cut_expected).sum() / max((cut_got | cut_expected).sum(), 1)
            print("%-30s %-10s largest difference %.2e, IoU %.4f, person %.0f %%"
                  % (model, name, difference, iou, 100 * cut_expected.mean()))
            if difference > MAX_DIFFERENCE or iou < MIN_IOU:
                failures.append("%s on %s: difference %.2e, IoU %.4f" % (model, name, difference, iou))
            if masks_dir and model == EFFECT_MODEL:
                os.makedirs(masks_dir, exist_ok=True)
                cv2.imwrite(os.path.join(masks_dir, name + ".png"),
                            np.round(np.clip(expected, 0, 1) * 255).astype(np.uint8))
    for failure in failures:
        print("FAILED: " + failure)
    print("%d passed, %d failed" % (len(MODELS) * len(PHOTOS) + 1 - len(failures), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
