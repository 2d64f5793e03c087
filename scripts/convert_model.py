#!/usr/bin/python3
"""Converts an NCNN Real-ESRGAN compact network (.param + .bin) into an ONNX model
with a fixed 1x3x256x256 -> 1x3x1024x1024 float contract.

    convert_model.py MODEL.param MODEL.bin OUT.onnx
    convert_model.py --tiny OUT.onnx        # the small exact model the tiling tests use

Written for Debian's python3-onnx (1.12): IR version 8, opset 17.
"""
import os
import struct
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

OPSET = 17
IR_VERSION = 8
SIDE = 256
SCALE = 4
FP16_TAG = 0x01306B47


class BinReader:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def take(self, n):
        if self.pos + n > len(self.data):
            raise SystemExit("weights file ends early at byte %d (need %d more)" % (self.pos, n))
        chunk = self.data[self.pos:self.pos + n]
        self.pos += n
        return chunk

    def fp32(self, count):
        return np.frombuffer(self.take(4 * count), dtype="<f4").astype(np.float32)

    def tagged(self, count):
        (tag,) = struct.unpack("<I", self.take(4))
        if tag != FP16_TAG:
            raise SystemExit("unexpected weight tag 0x%08X at byte %d" % (tag, self.pos - 4))
        return np.frombuffer(self.take(2 * count), dtype="<f2").astype(np.float32)


def parse_param(path):
    with open(path, "r", encoding="ascii") as f:
        lines = [ln.split() for ln in f if ln.strip()]
    if lines[0] != ["7767517"]:
        raise SystemExit("not an NCNN param file: " + path)
    layer_count = int(lines[1][0])
    layers = []
    for parts in lines[2:2 + layer_count]:
        kind, name = parts[0], parts[1]
        n_in, n_out = int(parts[2]), int(parts[3])
        inputs = parts[4:4 + n_in]
        outputs = parts[4 + n_in:4 + n_in + n_out]
        params = {}
        for kv in parts[4 + n_in + n_out:]:
            key, value = kv.split("=", 1)
            params[int(key)] = value
        layers.append((kind, name, inputs, outputs, params))
    if len(layers) != layer_count:
        raise SystemExit("param file lists %d layers, found %d" % (layer_count, len(layers)))
    return layers


def build_from_ncnn(param_path, bin_path):
    layers = parse_param(param_path)
    with open(bin_path, "rb") as f:
        reader = BinReader(f.read())

    nodes, inits = [], []
    alias = {}  # NCNN blob -> ONNX value (Split only fans a blob out)

    def src(blob):
        return alias.get(blob, blob)

    input_name = output_name = None
    for kind, name, inputs, outputs, p in layers:
        if kind == "Input":
            input_name = outputs[0]
        elif kind == "Split":
            for out in outputs:
                alias[out] = src(inputs[0])
        elif kind == "Convolution":
            out_ch = int(p[0])
            kernel = int(p.get(1, 1))
            pad = int(p.get(4, 0))
            has_bias = int(p.get(5, 0)) == 1
            size = int(p[6])
            in_ch = size // (out_ch * kernel * kernel)
            if in_ch * out_ch * kernel * kernel != size:
                raise SystemExit("%s: weight size %d does not factor" % (name, size))
            w = reader.tagged(size).reshape(out_ch, in_ch, kernel, kernel)
            inits.append(numpy_helper.from_array(w, name + ".weight"))
            conv_inputs = [src(inputs[0]), name + ".weight"]
            if has_bias:
                inits.append(numpy_helper.from_array(reader.fp32(out_ch), name + ".bias"))
                conv_inputs.append(name + ".bias")
            nodes.append(helper.make_node(
                "Conv", conv_inputs, [outputs[0]], name=name,
                kernel_shape=[kernel, kernel], pads=[pad] * 4, strides=[1, 1]))
        elif kind == "PReLU":
            n = int(p.get(0, 1))
            slope = reader.fp32(n).reshape(n, 1, 1)
            inits.append(numpy_helper.from_array(slope, name + ".slope"))
            nodes.append(helper.make_node("PRelu", [src(inputs[0]), name + ".slope"], [outputs[0]],
                                          name=name))
        elif kind == "PixelShuffle":
            factor = int(p.get(0, 1))
            mode = int(p.get(1, 0))
            if mode != 0:
                raise SystemExit("%s: only pixel shuffle mode 0 is supported" % name)
            # NCNN mode 0 orders channels as a PyTorch pixel shuffle does: ONNX's CRD.
            nodes.append(helper.make_node("DepthToSpace", [src(inputs[0])], [outputs[0]],
                                          name=name, blocksize=factor, mode="CRD"))
        elif kind == "Interp":
            if int(p.get(0, 0)) != 1:
                raise SystemExit("%s: only nearest interpolation is supported" % name)
            hs, ws = float(p.get(1, 1)), float(p.get(2, 1))
            inits.append(numpy_helper.from_array(
                np.array([1.0, 1.0, hs, ws], dtype=np.float32), name + ".scales"))
            nodes.append(helper.make_node(
                "Resize", [src(inputs[0]), "", name + ".scales"], [outputs[0]], name=name,
                mode="nearest", coordinate_transformation_mode="asymmetric",
                nearest_mode="floor"))
        elif kind == "BinaryOp":
            if int(p.get(0, 0)) != 0:
                raise SystemExit("%s: only addition is supported" % name)
            nodes.append(helper.make_node("Add", [src(i) for i in inputs], [outputs[0]], name=name))
            output_name = outputs[0]
        else:
            raise SystemExit("layer type %s (%s) is not supported" % (kind, name))

    if reader.pos != len(reader.data):
        raise SystemExit("weights file has %d bytes left over after %d"
                         % (len(reader.data) - reader.pos, reader.pos))
    if input_name is None or output_name is None:
        raise SystemExit("network has no input or no final addition")
    return nodes, inits, input_name, output_name, reader.pos


def build_tiny():
    """3x3 box blur per channel (zero padding) followed by a nearest x4 enlargement."""
    w = np.full((3, 1, 3, 3), 1.0 / 9.0, dtype=np.float32)
    scales = np.array([1.0, 1.0, SCALE, SCALE], dtype=np.float32)
    inits = [numpy_helper.from_array(w, "blur.weight"), numpy_helper.from_array(scales, "up.scales")]
    nodes = [
        helper.make_node("Conv", ["input", "blur.weight"], ["blurred"], name="blur",
                         kernel_shape=[3, 3], pads=[1, 1, 1, 1], group=3),
        helper.make_node("Resize", ["blurred", "", "up.scales"], ["output"], name="up",
                         mode="nearest", coordinate_transformation_mode="asymmetric",
                         nearest_mode="floor"),
    ]
    return nodes, inits, "input", "output"


def write_model(nodes, inits, input_name, output_name, out_path, graph_name):
    graph = helper.make_graph(
        nodes, graph_name,
        [helper.make_tensor_value_info(input_name, TensorProto.FLOAT, [1, 3, SIDE, SIDE])],
        [helper.make_tensor_value_info(output_name, TensorProto.FLOAT,
                                       [1, 3, SIDE * SCALE, SIDE * SCALE])],
        initializer=inits)
    model = helper.make_model(graph, producer_name="tessory-convert",
                              opset_imports=[helper.make_opsetid("", OPSET)])
    model.ir_version = IR_VERSION
    onnx.checker.check_model(model)
    tmp = out_path + ".tmp"
    onnx.save(model, tmp)
    os.replace(tmp, out_path)


def main(argv):
    if len(argv) == 3 and argv[1] == "--tiny":
        nodes, inits, i, o = build_tiny()
        write_model(nodes, inits, i, o, argv[2], "tiny_x4")
        return 0
    if len(argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    nodes, inits, i, o, used = build_from_ncnn(argv[1], argv[2])
    write_model(nodes, inits, i, o, argv[3], "srvgg_compact_x4")
    print("convert_model: %d nodes, %d weight bytes read, wrote %s" % (len(nodes), used, argv[3]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
