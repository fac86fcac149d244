#!/usr/bin/env python3
"""Converts the person-segmentation model from TFLite to ONNX for OpenCV's importer.

OpenCV 4.6 reads ONNX but not TFLite. This reads the TFLite flatbuffer with a small reader (tables by
field index, as the public schema numbers them), folds the float16 weights behind DEQUANTIZE into
float32 initialisers, and writes every 4-D tensor in NCHW order, transposing the weights instead of
the activations. Only the operators the selfie-segmentation models use are known; anything else is
an error naming the operator.

usage: tflite_to_onnx.py MODEL.tflite OUT.onnx
"""

import struct
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

# BuiltinOperator codes of the schema.
OP_ADD = 0
OP_AVERAGE_POOL_2D = 1
OP_CONV_2D = 3
OP_DEPTHWISE_CONV_2D = 4
OP_DEQUANTIZE = 6
OP_LOGISTIC = 14
OP_MUL = 18
OP_RELU = 19
OP_RELU6 = 21
OP_RESIZE_BILINEAR = 23
OP_CUSTOM = 32
OP_MEAN = 40
OP_HARD_SWISH = 117

TRANSPOSE_CONV_BIAS = "Convolution2DTransposeBias"

# TensorType and the numpy type of each.
TENSOR_TYPES = {0: np.float32, 1: np.float16, 2: np.int32, 3: np.uint8, 4: np.int64}

# ActivationFunctionType and Padding of the schema.
ACT_NONE, ACT_RELU, ACT_RELU6 = 0, 1, 3
PADDING_SAME = 0

OPSET = 11


class ConversionError(Exception):
    pass


class Table:
    """One flatbuffer table: fields by their index in the schema."""

    def __init__(self, buf, pos):
        self.buf = buf
        self.pos = pos
        vtable = pos - struct.unpack_from("<i", buf, pos)[0]
        self.vtable = vtable
        self.vtable_size = struct.unpack_from("<H", buf, vtable)[0]

    def _offset(self, index):
        entry = 4 + 2 * index
        if entry >= self.vtable_size:
            return 0
        return struct.unpack_from("<H", self.buf, self.vtable + entry)[0]

    def scalar(self, index, fmt, default=0):
        off = self._offset(index)
        return struct.unpack_from("<" + fmt, self.buf, self.pos + off)[0] if off else default

    def _indirect(self, index):
        off = self._offset(index)
        if not off:
            return None
        at = self.pos + off
        return at + struct.unpack_from("<I", self.buf, at)[0]

    def table(self, index):
        at = self._indirect(index)
        return Table(self.buf, at) if at is not None else None

    def _vector(self, index):
        at = self._indirect(index)
        if at is None:
            return 0, 0
        return at + 4, struct.unpack_from("<I", self.buf, at)[0]

    def tables(self, index):
        start, count = self._vector(index)
        return [Table(self.buf, start + 4 * i + struct.unpack_from("<I", self.buf, start + 4 * i)[0])
                for i in range(count)]

    def ints(self, index):
        start, count = self._vector(index)
        return list(struct.unpack_from("<%di" % count, self.buf, start)) if count else []

    def raw(self, index):
        start, count = self._vector(index)
        return bytes(self.buf[start:start + count])

    def string(self, index):
        return self.raw(index).decode("utf-8") if self._indirect(index) is not None else None


class Model:
    """The one subgraph of a TFLite model: tensors, constants and operators."""

    def __init__(self, data):
        if len(data) < 8 or data[4:8] != b"TFL3":
            raise ConversionError("not a TFLite model (no TFL3 identifier)")
        root = Table(data, struct.unpack_from("<I", data, 0)[0])
        # Model: 1 operator_codes, 2 subgraphs, 4 buffers.
        self.opcodes = []
        for code in root.tables(1):
            # OperatorCode: 0 deprecated_builtin_code (byte), 1 custom_code, 3 builtin_code.
            builtin = max(code.scalar(0, "b"), code.scalar(3, "i"))
            self.opcodes.append((builtin, code.string(1)))
        buffers = [b.raw(0) for b in root.tables(4)]
        subgraphs = root.tables(2)
        if len(subgraphs) != 1:
            raise ConversionError("expected one subgraph, found %d" % len(subgraphs))
        graph = subgraphs[0]
        self.tensors = []
        for t in graph.tables(0):
            # Tensor: 0 shape, 1 type, 2 buffer, 3 name.
            dtype = TENSOR_TYPES.get(t.scalar(1, "b"))
            if dtype is None:
                raise ConversionError("tensor %s: unknown type %d" % (t.string(3), t.scalar(1, "b")))
            data_bytes = buffers[t.scalar(2, "I")] if t.scalar(2, "I") < len(buffers) else b""
            shape = t.ints(0)
            value = None
            if data_bytes:
                value = np.frombuffer(data_bytes, dtype=dtype).reshape(shape).copy()
            self.tensors.append({"name": t.string(3) or "t%d" % len(self.tensors), "shape": shape,
                                 "value": value})
        self.inputs = graph.ints(1)
        self.outputs = graph.ints(2)
        # Operator: 0 opcode_index, 1 inputs, 2 outputs, 4 builtin_options, 5 custom_options.
        self.operators = [(op.scalar(0, "I"), op.ints(1), op.ints(2), op.table(4), op.raw(5))
                          for op in graph.tables(3)]


def same_pads(size, kernel, stride):
    """TFLite's SAME padding (before, after) for one axis: the extra pixel goes after."""
    out = -(-size // stride)
    total = max((out - 1) * stride + kernel - size, 0)
    return total // 2, total - total // 2


class Converter:
    def __init__(self, model):
        self.model = model
        self.nodes = []
        self.initialisers = []
        self.constants = {}  # tensor index -> float32 or int32 array, in TFLite layout
        self.shapes = {}  # tensor index -> NHWC shape of an activation
        self.names = {}
        for index, tensor in enumerate(model.tensors):
            if tensor["value"] is not None:
                self.constants[index] = tensor["value"]
            self.names[index] = "%s_%d" % (tensor["name"].replace(";", "_").replace("/", "_"), index)
        self.unique = 0

    def fresh(self, stem):
        self.unique += 1
        return "%s__%d" % (stem, self.unique)

    def initialiser(self, stem, array):
        name = self.fresh(stem)
        self.initialisers.append(numpy_helper.from_array(np.ascontiguousarray(array), name))
        return name

    def node(self, op_type, inputs, outputs, **attributes):
        self.nodes.append(helper.make_node(op_type, inputs, outputs, name=self.fresh(op_type),
                                           **attributes))

    def const(self, index):
        if index not in self.constants:
            raise ConversionError("tensor %s must be a constant" % self.model.tensors[index]["name"])
        return self.constants[index]

    def activation(self, fused, source, target):
        if fused == ACT_NONE:
            self.node("Identity", [source], [target])
        elif fused == ACT_RELU:
            self.node("Relu", [source], [target])
        elif fused == ACT_RELU6:
            self.relu6(source, target)
        else:
            raise ConversionError("fused activation %d is not supported" % fused)

    def relu6(self, source, target):
        # Clip with tensor bounds (opset 11) is refused by OpenCV 4.6's importer.
        hard = self.fresh("relu6")
        self.node("HardSigmoid", [source], [hard], alpha=1.0 / 6.0, beta=0.0)
        self.node("Mul", [hard, self.initialiser("six", np.array(6.0, np.float32))], [target])

    def spatial_pads(self, index, kernel_h, kernel_w, stride_h, stride_w, padding):
        if padding != PADDING_SAME:
            return [0, 0, 0, 0]
        _, height, width, _ = self.shapes[index]
        top, bottom = same_pads(height, kernel_h, stride_h)
        left, right = same_pads(width, kernel_w, stride_w)
        return [top, left, bottom, right]

    def output_shape(self, index):
        shape = self.model.tensors[index]["shape"]
        self.shapes[index] = shape
        return shape

    def conv(self, inputs, outputs, options, depthwise):
        x, w_index, b_index = inputs
        weights = self.const(w_index).astype(np.float32)
        if depthwise:
            # DepthwiseConv2DOptions: 0 padding, 1 stride_w, 2 stride_h, 3 depth_multiplier,
            # 4 fused activation.
            stride_w, stride_h, fused = options.scalar(1, "i"), options.scalar(2, "i"), options.scalar(4, "b")
            channels = weights.shape[3]
            kernel = weights.transpose(3, 0, 1, 2)  # [1,kh,kw,C] -> [C,1,kh,kw]
            group = self.shapes[x][3]
        else:
            # Conv2DOptions: 0 padding, 1 stride_w, 2 stride_h, 3 fused activation.
            stride_w, stride_h, fused = options.scalar(1, "i"), options.scalar(2, "i"), options.scalar(3, "b")
            channels = weights.shape[0]
            kernel = weights.transpose(0, 3, 1, 2)  # OHWI -> OIHW
            group = 1
        kh, kw = kernel.shape[2], kernel.shape[3]
        pads = self.spatial_pads(x, kh, kw, stride_h, stride_w, options.scalar(0, "b"))
        bias = self.const(b_index).astype(np.float32) if b_index >= 0 else np.zeros(channels, np.float32)
        conv_out = self.fresh("conv")
        self.node("Conv", [self.names[x], self.initialiser("w", kernel), self.initialiser("b", bias)],
                  [conv_out], kernel_shape=[kh, kw], strides=[stride_h, stride_w], pads=pads,
                  group=group, dilations=[1, 1])
        self.output_shape(outputs[0])
        self.activation(fused, conv_out, self.names[outputs[0]])

    def transpose_conv_bias(self, inputs, outputs, custom):
        # The custom operator keeps padding, stride width and stride height as three int32.
        if len(custom) < 12:
            raise ConversionError("%s: custom options too short" % TRANSPOSE_CONV_BIAS)
        padding, stride_w, stride_h = struct.unpack_from("<3i", custom, 0)
        x, w_index, b_index = inputs
        weights = self.const(w_index).astype(np.float32)  # OHWI
        kernel = weights.transpose(3, 0, 1, 2)  # -> IOHW
        kh, kw = kernel.shape[2], kernel.shape[3]
        _, height, width, _ = self.shapes[x]
        out_shape = self.output_shape(outputs[0])
        # SAME (1 in TfLitePadding): the output is the input times the stride; crop evenly.
        pads = [0, 0, 0, 0]
        if padding == 1:
            extra_h = (height - 1) * stride_h + kh - out_shape[1]
            extra_w = (width - 1) * stride_w + kw - out_shape[2]
            pads = [extra_h // 2, extra_w // 2, extra_h - extra_h // 2, extra_w - extra_w // 2]
        self.node("ConvTranspose", [self.names[x], self.initialiser("w", kernel),
                                    self.initialiser("b", self.const(b_index).astype(np.float32))],
                  [self.names[outputs[0]]], kernel_shape=[kh, kw], strides=[stride_h, stride_w],
                  pads=pads)

    def elementwise(self, op_type, inputs, outputs, options):
        operands = []
        for index in inputs:
            if index in self.constants:
                value = self.constants[index].astype(np.float32)
                if value.ndim == 4:
                    value = value.transpose(0, 3, 1, 2)
                elif value.ndim == 1 and value.size > 1:
                    value = value.reshape(-1, 1, 1)  # channels last -> channels first
                operands.append(self.initialiser("k", value))
            else:
                operands.append(self.names[index])
        self.output_shape(outputs[0])
        fused = options.scalar(0, "b") if options is not None else ACT_NONE
        result = self.fresh(op_type)
        self.node(op_type, operands, [result])
        self.activation(fused, result, self.names[outputs[0]])

    def global_pool(self, inputs, outputs):
        shape = self.shapes[inputs[0]]
        out = self.output_shape(outputs[0])
        if len(out) != 4 or out[1] != 1 or out[2] != 1 or out[3] != shape[3]:
            raise ConversionError("only a pooling over the whole picture is supported")
        self.node("GlobalAveragePool", [self.names[inputs[0]]], [self.names[outputs[0]]])

    def average_pool(self, inputs, outputs, options):
        # Pool2DOptions: 0 padding, 1 stride_w, 2 stride_h, 3 filter_width, 4 filter_height.
        _, height, width, _ = self.shapes[inputs[0]]
        if options.scalar(3, "i") == width and options.scalar(4, "i") == height:
            self.global_pool(inputs, outputs)
            return
        raise ConversionError("AVERAGE_POOL_2D smaller than the picture is not supported")

    def mean(self, inputs, outputs):
        axes = sorted(int(a) for a in np.atleast_1d(self.const(inputs[1])))
        if axes != [1, 2]:
            raise ConversionError("MEAN over axes %s is not supported" % axes)
        self.global_pool(inputs[:1], outputs)

    def resize_bilinear(self, inputs, outputs, options):
        # ResizeBilinearOptions: 2 align_corners, 3 half_pixel_centers.
        if options is not None and options.scalar(2, "b"):
            raise ConversionError("RESIZE_BILINEAR with align_corners is not supported")
        half_pixel = options is not None and options.scalar(3, "b")
        _, height, width, _ = self.shapes[inputs[0]]
        new_height, new_width = (int(v) for v in self.const(inputs[1]))
        self.output_shape(outputs[0])
        scales = np.array([1, 1, new_height / height, new_width / width], np.float32)
        self.node("Resize", [self.names[inputs[0]], self.initialiser("roi", np.zeros(0, np.float32)),
                             self.initialiser("scales", scales)],
                  [self.names[outputs[0]]], mode="linear",
                  coordinate_transformation_mode="half_pixel" if half_pixel else "asymmetric")

    def run(self):
        model = self.model
        for index in model.inputs:
            self.shapes[index] = model.tensors[index]["shape"]
        for opcode_index, inputs, outputs, options, custom in model.operators:
            builtin, custom_code = model.opcodes[opcode_index]
            if builtin == OP_DEQUANTIZE:
                self.constants[outputs[0]] = self.const(inputs[0]).astype(np.float32)
            elif builtin == OP_CONV_2D:
                self.conv(inputs, outputs, options, depthwise=False)
            elif builtin == OP_DEPTHWISE_CONV_2D:
                self.conv(inputs, outputs, options, depthwise=True)
            elif builtin == OP_ADD:
                self.elementwise("Add", inputs, outputs, options)
            elif builtin == OP_MUL:
                self.elementwise("Mul", inputs, outputs, options)
            elif builtin == OP_RELU:
                self.output_shape(outputs[0])
                self.node("Relu", [self.names[inputs[0]]], [self.names[outputs[0]]])
            elif builtin == OP_RELU6:
                self.output_shape(outputs[0])
                self.relu6(self.names[inputs[0]], self.names[outputs[0]])
            elif builtin == OP_LOGISTIC:
                self.output_shape(outputs[0])
                self.node("Sigmoid", [self.names[inputs[0]]], [self.names[outputs[0]]])
            elif builtin == OP_HARD_SWISH:
                self.output_shape(outputs[0])
                gate = self.fresh("gate")
                self.node("HardSigmoid", [self.names[inputs[0]]], [gate], alpha=1.0 / 6.0, beta=0.5)
                self.node("Mul", [self.names[inputs[0]], gate], [self.names[outputs[0]]])
            elif builtin == OP_AVERAGE_POOL_2D:
                self.average_pool(inputs, outputs, options)
            elif builtin == OP_MEAN:
                self.mean(inputs, outputs)
            elif builtin == OP_RESIZE_BILINEAR:
                self.resize_bilinear(inputs, outputs, options)
            elif builtin == OP_CUSTOM and custom_code == TRANSPOSE_CONV_BIAS:
                self.transpose_conv_bias(inputs, outputs, custom)
            else:
                raise ConversionError("operator %s is not supported" % (custom_code or builtin))

        def value_info(index):
            n, h, w, c = model.tensors[index]["shape"]
            return helper.make_tensor_value_info(self.names[index], TensorProto.FLOAT, [n, c, h, w])

        graph = helper.make_graph(self.nodes, "selfie_segmentation",
                                  [value_info(i) for i in model.inputs],
                                  [value_info(i) for i in model.outputs], self.initialisers)
        onnx_model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", OPSET)],
                                       producer_name="mirava tflite_to_onnx")
        onnx_model.ir_version = 6
        onnx.checker.check_model(onnx_model)
        return onnx_model


def convert(tflite_path, onnx_path):
    with open(tflite_path, "rb") as f:
        data = f.read()
    try:
        onnx_model = Converter(Model(data)).run()
    except (struct.error, IndexError, KeyError, ValueError, onnx.checker.ValidationError) as e:
        raise ConversionError("damaged model file: %s" % e) from e
    onnx.save(onnx_model, onnx_path)


def main():
    if len(sys.argv) != 3:
        sys.stderr.write(__doc__.split("\n\n")[-1].strip() + "\n")
        return 2
    try:
        convert(sys.argv[1], sys.argv[2])
    except (OSError, ConversionError) as e:
        sys.stderr.write("tflite_to_onnx: %s: %s\n" % (sys.argv[1], e))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
