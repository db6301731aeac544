# Writes a large statics pair into DIR/base and DIR/patched: 393,216 blocks, about 62 MB of data
# a side, 2,000 changed blocks, the data of both files laid out in the order named. The blocks'
# content is the same whatever the layout.
#   python3 bench/large_statics.py DIR ascending|rowmajor|descending|shuffled
import os, random, struct, sys

out, layout = sys.argv[1], sys.argv[2]
rng = random.Random(8)
n = 393216
blocks = []
pool = rng.randbytes(1 << 20)
for b in range(n):
    if rng.random() < 0.7:
        length = 7 * rng.randint(1, 64)
        at = rng.randrange(0, len(pool) - length)
        blocks.append(pool[at:at + length])
    else:
        blocks.append(None)
patched = list(blocks)
for k, b in enumerate(rng.sample(range(n), 2000)):
    kind = k % 4
    if kind == 0 and patched[b]:
        d = bytearray(patched[b]); d[len(d) // 2] ^= 0x5A; patched[b] = bytes(d)
    elif kind == 1:
        patched[b] = (patched[b] or b"") + b"1234567"
    elif kind == 2:
        patched[b] = None
order = list(range(n))
if layout == "descending":
    order.reverse()
elif layout == "rowmajor":
    order = [x * 512 + y for y in range(512) for x in range(768)]
elif layout == "shuffled":
    random.Random(9).shuffle(order)
os.makedirs(out + "/base", exist_ok=True); os.makedirs(out + "/patched", exist_ok=True)
for side, bs in (("base", blocks), ("patched", patched)):
    lookups = [None] * n
    with open(f"{out}/{side}/statics0.mul", "wb") as f:
        at = 0
        for b in order:
            if bs[b] is not None:
                lookups[b] = at; f.write(bs[b]); at += len(bs[b])
    idx = bytearray(12 * n)
    for b in range(n):
        if bs[b] is None:
            struct.pack_into("<iii", idx, 12 * b, -1, -1, 0)
        else:
            struct.pack_into("<iii", idx, 12 * b, lookups[b], len(bs[b]), 0)
    with open(f"{out}/{side}/staidx0.mul", "wb") as f:
        f.write(idx)
with open(f"{out}/tavrinel.ini", "w") as f:
    f.write("[Custom]\nShardname=Large\nOStaidx=base/staidx0.mul\nOStatics=base/statics0.mul\n"
            "PStaidx=patched/staidx0.mul\nPStatics=patched/statics0.mul\n")
