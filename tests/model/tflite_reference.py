"""A plain NumPy interpreter of the selfie-segmentation TFLite graph, for checking the converter.

Written apart from tools/model/tflite_to_onnx.py on purpose, sharing no code with it: it walks the
flatbuffer with its own reader and runs every operator in TFLite's own NHWC layout, straight from
the operator definitions, without any layout change or folding. Slow, and meant only for tests.
"""

import struct

import numpy as np

_TYPES = {0: np.float32, 1: np.float16, 2: np.int32, 3: np.uint8, 4: np.int64}


def _u32(b, at):
    return struct.unpack_from("<I", b, at)[0]


def _field(b, table, n):
    """Absolute position of field n of the table at `table`, or None when absent."""
    vt = table - struct.unpack_from("<i", b, table)[0]
    vt_len = struct.unpack_from("<H", b, vt)[0]
    if 4 + 2 * n >= vt_len:
        return None
    rel = struct.unpack_from("<H", b, vt + 4 + 2 * n)[0]
    return table + rel if rel else None


def _deref(b, at):
    return at + _u32(b, at)


def _vec(b, table, n):
    at = _field(b, table, n)
    if at is None:
        return None, 0
    v = _deref(b, at)
    return v + 4, _u32(b, v)


def _vec_tables(b, table, n):
    start, count = _vec(b, table, n)
    return [_deref(b, start + 4 * i) for i in range(count)]


def _vec_i32(b, table, n):
    start, count = _vec(b, table, n)
    return list(np.frombuffer(b, np.int32, count, start)) if count else []


def _vec_bytes(b, table, n):
    start, count = _vec(b, table, n)
    return b[start:start + count] if count else b""


def _get(b, table, n, fmt, default):
    at = _field(b, table, n) if table is not None else None
    return struct.unpack_from("<" + fmt, b, at)[0] if at is not None else default


def _sub(b, table, n):
    at = _field(b, table, n)
    return _deref(b, at) if at is not None else None


class Interpreter:
    def __init__(self, path):
        with open(path, "rb") as f:
            b = f.read()
        self.b = b
        root = _u32(b, 0)
        self.codes = []
        for oc in _vec_tables(b, root, 1):
            code = max(_get(b, oc, 0, "b", 0), _get(b, oc, 3, "i", 0))
            custom = _vec_bytes(b, oc, 1).decode() if _field(b, oc, 1) is not None else ""
            self.codes.append((code, custom))
        buffers = [_vec_bytes(b, t, 0) for t in _vec_tables(b, root, 4)]
        sg = _vec_tables(b, root, 2)[0]
        self.shapes, self.values = [], []
        for t in _vec_tables(b, sg, 0):
            shape = [int(v) for v in _vec_i32(b, t, 0)]
            data = buffers[_get(b, t, 2, "I", 0)]
            self.shapes.append(shape)
            self.values.append(np.frombuffer(data, _TYPES[_get(b, t, 1, "b", 0)]).reshape(shape)
                               if len(data) else None)
        self.inputs = [int(v) for v in _vec_i32(b, sg, 1)]
        self.outputs = [int(v) for v in _vec_i32(b, sg, 2)]
        self.ops = [(_get(b, op, 0, "I", 0), [int(v) for v in _vec_i32(b, op, 1)],
                     [int(v) for v in _vec_i32(b, op, 2)], _sub(b, op, 4), _vec_bytes(b, op, 5))
                    for op in _vec_tables(b, sg, 3)]

    def input_shape(self):
        return self.shapes[self.inputs[0]]

    def run(self, image):
        """image: float32 NHWC. Returns the first output, NHWC."""
        t = list(self.values)
        t[self.inputs[0]] = image.astype(np.float32)
        b = self.b
        for code_index, ins, outs, opt, custom in self.ops:
            code, name = self.codes[code_index]
            a = [t[i] if i >= 0 else None for i in ins]
            if code == 6:  # DEQUANTIZE
                r = a[0].astype(np.float32)
            elif code == 3:  # CONV_2D
                r = _conv(a[0], a[1].astype(np.float32), a[2], _get(b, opt, 2, "i", 1),
                          _get(b, opt, 1, "i", 1), _get(b, opt, 0, "b", 0) == 0, 1)
                r = _act(r, _get(b, opt, 3, "b", 0))
            elif code == 4:  # DEPTHWISE_CONV_2D
                w = a[1].astype(np.float32)  # 1, kh, kw, C
                r = _conv(a[0], np.transpose(w, (3, 1, 2, 0)), a[2], _get(b, opt, 2, "i", 1),
                          _get(b, opt, 1, "i", 1), _get(b, opt, 0, "b", 0) == 0, a[0].shape[3])
                r = _act(r, _get(b, opt, 4, "b", 0))
            elif code == 0:  # ADD
                r = _act(a[0].astype(np.float32) + a[1].astype(np.float32), _get(b, opt, 0, "b", 0))
            elif code == 18:  # MUL
                r = _act(a[0].astype(np.float32) * a[1].astype(np.float32), _get(b, opt, 0, "b", 0))
            elif code == 19:  # RELU
                r = np.maximum(a[0], 0)
            elif code == 14:  # LOGISTIC
                r = 1.0 / (1.0 + np.exp(-a[0]))
            elif code == 117:  # HARD_SWISH
                r = a[0] * np.clip(a[0] + 3.0, 0.0, 6.0) / 6.0
            elif code == 1:  # AVERAGE_POOL_2D
                fw, fh = _get(b, opt, 3, "i", 1), _get(b, opt, 4, "i", 1)
                assert (fh, fw) == a[0].shape[1:3], "only a whole-picture pool is interpreted"
                r = a[0].mean(axis=(1, 2), keepdims=True)
            elif code == 40:  # MEAN
                r = a[0].mean(axis=tuple(int(v) for v in np.atleast_1d(a[1])), keepdims=True)
            elif code == 23:  # RESIZE_BILINEAR
                r = _resize(a[0], int(a[1][0]), int(a[1][1]), bool(_get(b, opt, 3, "b", 0)))
            elif code == 32 and name == "Convolution2DTransposeBias":
                _pad, sw, sh = struct.unpack_from("<3i", custom, 0)
                r = _transpose_conv(a[0], a[1].astype(np.float32), a[2].astype(np.float32), sh, sw)
            else:
                raise NotImplementedError("operator %d %s" % (code, name))
            t[outs[0]] = r.astype(np.float32).reshape(self.shapes[outs[0]])
        return t[self.outputs[0]]


def _act(x, kind):
    if kind == 1:
        return np.maximum(x, 0)
    if kind == 3:
        return np.clip(x, 0, 6)
    assert kind == 0
    return x


def _conv(x, w, bias, sh, sw, same, groups):
    """x: N,H,W,Cin; w: Cout,kh,kw,Cin/groups (TFLite OHWI). SAME puts the odd pixel after."""
    n, h, wd, cin = x.shape
    cout, kh, kw, _ = w.shape
    if same:
        oh, ow = -(-h // sh), -(-wd // sw)
        ph, pw = max((oh - 1) * sh + kh - h, 0), max((ow - 1) * sw + kw - wd, 0)
        x = np.pad(x, ((0, 0), (ph // 2, ph - ph // 2), (pw // 2, pw - pw // 2), (0, 0)))
    else:
        oh, ow = (h - kh) // sh + 1, (wd - kw) // sw + 1
    out = np.zeros((n, oh, ow, cout), np.float64)
    per = cout // groups
    for ky in range(kh):
        for kx in range(kw):
            patch = x[:, ky:ky + sh * (oh - 1) + 1:sh, kx:kx + sw * (ow - 1) + 1:sw, :]
            if groups == 1:
                out += np.tensordot(patch, w[:, ky, kx, :], axes=([3], [1]))
            else:  # depthwise, one input channel per output channel
                out += patch * w[:, ky, kx, 0].reshape(1, 1, 1, per * groups)
    if bias is not None:
        out += bias.astype(np.float64)
    return out


def _transpose_conv(x, w, bias, sh, sw):
    """Each input pixel spreads its kernel (OHWI) at stride (sh, sw); kernels do not overlap here."""
    n, h, wd, _ = x.shape
    cout, kh, kw, _ = w.shape
    out = np.zeros((n, h * sh, wd * sw, cout), np.float64)
    for ky in range(kh):
        for kx in range(kw):
            out[:, ky::sh, kx::sw, :][:, :h, :wd, :] += np.tensordot(x, w[:, ky, kx, :], axes=([3], [1]))
    return out + bias


def _resize(x, oh, ow, half_pixel):
    n, h, w, c = x.shape

    def axis(out_size, in_size):
        scale = in_size / out_size
        pos = (np.arange(out_size) + 0.5) * scale - 0.5 if half_pixel else np.arange(out_size) * scale
        low = np.floor(pos)
        frac = pos - low
        lo = np.clip(low, 0, in_size - 1).astype(int)
        hi = np.clip(low + 1, 0, in_size - 1).astype(int)
        return lo, hi, frac

    y0, y1, fy = axis(oh, h)
    x0, x1, fx = axis(ow, w)
    top = x[:, y0] * (1 - fy)[None, :, None, None] + x[:, y1] * fy[None, :, None, None]
    return top[:, :, x0] * (1 - fx)[None, None, :, None] + top[:, :, x1] * fx[None, None, :, None]
