#!/usr/bin/env python3
"""Rewrites a Yosys iCE40 netlist (JSON) so that no cell reads one net on two inputs.

Debian's nextpnr-ice40 0.4 can route forever when one net drives two inputs of one logic
cell. Yosys makes such cells where both operands of an adder carry the same bit (the sign
bits of `a + a`, or the partial products of a square): a carry cell with two equal inputs
and the LUT beside it. Both rewrites below keep the logic exactly:

- a carry cell (SB_CARRY) two of whose three inputs are the same signal carries that
  signal (the majority of x, x and y is x): the cell is removed and its carry output is
  replaced by that signal everywhere;
- a LUT (SB_LUT4) that reads one signal on two inputs reads it on the first of them only:
  its table takes the value of the combination where both inputs agree, and the second
  input is tied to 0.

Usage: unshare_inputs.py IN.json OUT.json   (prints the number of cells changed)
"""
import json
import sys


def lut_without_input(init, keep, drop):
    """The 16-bit table (string, most significant combination first) of a LUT whose input
    `drop` always equals input `keep`, rewritten to ignore `drop`."""
    bits = [init[15 - k] for k in range(16)]  # bits[k]: output for combination k
    out = []
    for k in range(16):
        v = (k >> keep) & 1
        agreeing = (k & ~(1 << drop)) | (v << drop)
        out.append(bits[agreeing])
    return "".join(reversed(out))


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: unshare_inputs.py IN.json OUT.json")
    with open(sys.argv[1]) as f:
        netlist = json.load(f)
    changed = 0
    for module in netlist.get("modules", {}).values():
        cells = module.get("cells", {})
        replaced = {}  # net bit -> the signal that replaces it

        def resolve(bit):
            while isinstance(bit, int) and bit in replaced:
                bit = replaced[bit]
            return bit

        # Carries with two equal inputs, until none is left (a removal can make another).
        removed = True
        while removed:
            removed = False
            for name in list(cells):
                cell = cells[name]
                if cell["type"] != "SB_CARRY":
                    continue
                conns = cell["connections"]
                ins = [resolve(conns[p][0]) for p in ("CI", "I0", "I1")]
                same = next((a for i, a in enumerate(ins) if a in ins[i + 1:]), None)
                co = conns["CO"][0]
                if same is None or not isinstance(co, int) or same == co:
                    continue
                replaced[co] = same
                del cells[name]
                removed = removed or True
                changed += 1
        for cell in cells.values():
            for port, bits in cell["connections"].items():
                cell["connections"][port] = [resolve(b) for b in bits]
        for net in module.get("netnames", {}).values():
            net["bits"] = [resolve(b) for b in net["bits"]]
        for port in module.get("ports", {}).values():
            port["bits"] = [resolve(b) for b in port["bits"]]

        # LUTs with one signal on two inputs.
        for cell in cells.values():
            if cell["type"] != "SB_LUT4":
                continue
            conns = cell["connections"]
            names = ["I0", "I1", "I2", "I3"]
            init = cell["parameters"]["LUT_INIT"]
            if len(init) != 16 or set(init) - {"0", "1"}:
                continue
            touched = False
            for drop in range(4):
                d = conns[names[drop]][0]
                if not isinstance(d, int):
                    continue
                keep = next((k for k in range(drop) if conns[names[k]][0] == d), None)
                if keep is None:
                    continue
                init = lut_without_input(init, keep, drop)
                conns[names[drop]] = ["0"]
                touched = True
            if touched:
                cell["parameters"]["LUT_INIT"] = init
                changed += 1
    with open(sys.argv[2], "w") as f:
        json.dump(netlist, f)
    print(changed)


if __name__ == "__main__":
    main()
