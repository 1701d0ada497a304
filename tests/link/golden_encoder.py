#!/usr/bin/python3
"""Independent encoder of link records, for golden-byte tests.

Written from the message catalogues alone (type, payload length, and where
each argument goes), with the standard struct module; it shares no code with
the C++ codec. Reads cases from the file named on the command line, one per
line: "MSG|BACK <type> <args...>" with the argument tokens of the link's text
form (i: d: t: T: n b: l:), and prints one line per case: the record in hex.
"""
import struct
import sys

# Slot kinds: ('h', off) int16, ('i', off) int32, ('f', off) float32,
# ('d', off) float64, ('c', off) one byte, ('s', off, width, last_nul) text,
# ('b', off, width, present_off) bytes (present_off: int32 1 when given, or
# None), ('ia', off, count) int32 list padded with -1, ('n', off) int32 or
# float32 by the kind word (the first argument: 1 int32, 2 float32; other
# kinds by the argument's kind). Slots are listed in argument order.


def ints(*offs):
    return [('i', o) for o in offs]


LOAD = [('i', 0), ('s', 4, 257, False), ('i', 261)]
PRIM = [('f', 0), ('f', 4), ('f', 8), ('i', 12)]
SIX_F = [('f', o) for o in (0, 4, 8, 12, 16, 20)]
THREE_F = [('f', 0), ('f', 4), ('f', 8)]

MSG = {
    1: (2, [('h', 0)]),
    2: (4, [('f', 0)]),
    3: (274, [('h', 0), ('i', 2), ('i', 6), ('i', 10), ('i', 14), ('s', 18, 256, False)]),
    4: (6, [('h', 0), ('h', 2), ('h', 4)]),
    5: (20, ints(0, 4, 8, 12, 16)),
    6: (2, [('h', 0)]),
    7: (20, ints(0, 4, 8, 12, 16)),
    8: (64, [('s', 0, 64, False)]),
    9: (464, [('s', 0, 64, True), ('b', 64, 400, None)]),
    10: (4, ints(0)),
    11: (64, [('s', 0, 64, False)]),
    12: (4, ints(0)),
    13: (0, []),
    14: (4, ints(0)),
    15: (4, ints(0)),
    16: (0, []),
    17: (0, []),
    18: (265, LOAD),
    19: (8, ints(0, 4)),
    20: (265, LOAD),
    21: (12, [('i', 0), ('d', 4)]),
    22: (1926, [('b', 4, 1910, 0), ('i', 1914), ('i', 1918), ('i', 1922)]),
    23: (16, PRIM),
    24: (210, [('s', 0, 65, False), ('b', 65, 128, None)] + ints(194, 198, 202, 206)),
    25: (16, PRIM),
    26: (24, SIX_F),
    27: (24, SIX_F),
    28: (4, ints(0)),
    29: (0, []),
    30: (2, [('h', 0)]),
    31: (4, ints(0)),
    32: (4, ints(0)),
    33: (8, ints(0, 4)),
    34: (0, []),
    35: (316, [('s', 0, 256, False)] + ints(256, 260, 264) + [('b', 268, 48, None)]),
    36: (12, ints(0, 4, 8)),
    37: (16, ints(0, 4, 8, 12)),
    38: (64, ints(0, 4, 8) + [('b', 12, 52, None)]),
    39: (260, [('s', 0, 256, False), ('i', 256)]),
    40: (12, ints(0, 4, 8)),
    41: (12, ints(0, 4, 8)),
    42: (16, ints(0, 4, 8, 12)),
    43: (12, ints(0, 4)),
    44: (12, ints(0, 4, 8)),
    45: (48, ints(0, 4) + [('f', o) for o in range(8, 40, 4)] + ints(40, 44)),
    46: (0, []),
    47: (260, [('i', 0), ('s', 4, 256, True)]),
    48: (0, []),
    49: (0, []),
    50: (8, ints(0, 4)),
    51: (9, [('f', 0), ('c', 4), ('i', 5)]),
    52: (9, [('f', 0), ('c', 4)]),
    53: (4, ints(0)),
    54: (12, THREE_F),
    55: (12, THREE_F),
    56: (264, [('i', 0), ('s', 4, 256, False)]),
    57: (8, [('i', 4), ('i', 0)]),   # digits first, stored second
    58: (0, []),
    59: (261, [('i', 0), ('s', 4, 256, False)]),
    60: (390, [('s', 0, 129, True), ('i', 129), ('b', 133, 256, None)]),
    61: (4, ints(0)),
    62: (4, ints(0)),
    63: (22, [('h', 12), ('f', 0), ('h', 14), ('f', 4), ('h', 16), ('f', 8), ('i', 18)]),
    64: (22, [('h', 12), ('f', 0), ('h', 14), ('f', 4), ('h', 16), ('f', 8)]),
    65: (256, [('s', 0, 256, False)]),
    66: (4, [('f', 0)]),
}

SCHEME = [('s', 0, 256, False), ('i', 256), ('i', 260), ('i', 264)]
REPLY = ints(0, 4, 8, 12) + [('b', 16, 843, None)]

BACK = {
    1: (276, ints(0, 4, 8, 12, 16) + [('s', 20, 256, False)]),
    2: (20, ints(0, 4, 8, 12, 16)),
    3: (664, [('s', 0, 256, False), ('f', 260), ('f', 256), ('b', 264, 400, None)]),  # a at 260, b at 256
    4: (24, [('d', 0), ('d', 8), ('d', 16)]),
    5: (264, [('s', 0, 256, False), ('i', 256), ('i', 260)]),
    6: (268, SCHEME),
    7: (0, []),
    8: (8, ints(0, 4)),
    9: (260, [('s', 0, 256, True), ('i', 256)]),
    10: (1926, [('b', 4, 1910, 0), ('i', 1914), ('i', 1918), ('i', 1922)]),
    11: (524, THREE_F + [('s', 12, 256, False), ('s', 268, 256, False)]),
    12: (257, [('s', 0, 257, True)]),
    13: (4, ints(0)),
    14: (272, [('s', 0, 256, False)] + ints(256, 260, 264, 268)),
    15: (859, REPLY),
    16: (859, REPLY),
    17: (264, [('s', 0, 256, False), ('i', 256), ('i', 260)]),
    18: (52, ints(0, 4, 8) + [('ia', 12, 10)]),
    19: (24, ints(0, 4, 8, 12, 16, 20)),
    20: (4, ints(0)),
    21: (260, [('i', 0), ('s', 4, 256, False)]),
    22: (28, [('i', 0), ('d', 4), ('d', 12), ('d', 20)]),
    23: (0, []),
    24: (392, [('s', 0, 256, False), ('s', 256, 64, False), ('s', 320, 64, False), ('i', 384), ('i', 388)]),
    25: (24, SIX_F),
    26: (0, []),
    27: (8, [('i', 4)]),
    28: (268, SCHEME),
    29: (12, [('i', 0), ('i', 4), ('n', 8)]),
    30: (12, ints(0, 4, 8)),
    31: (132, [('s', 0, 128, False), ('i', 128)]),
    32: (784, [('b', 0, 784, None)]),
    33: (264, [('s', 0, 256, False), ('i', 256), ('i', 260)]),
    34: (21, [('s', 0, 21, True)]),
    35: (8, [('d', 0)]),
}


def unescape(s):
    out = bytearray()
    i = 0
    while i < len(s):
        if s[i] == '%' and i + 2 < len(s) + 0 and all(c in '0123456789abcdefABCDEF' for c in s[i + 1:i + 3]) \
                and len(s[i + 1:i + 3]) == 2:
            out.append(int(s[i + 1:i + 3], 16))
            i += 3
        else:
            out += s[i].encode('latin-1')
            i += 1
    return bytes(out)


def parse_arg(tok):
    if tok == 'n':
        return ('null', None)
    kind, body = tok[0], tok[2:]
    if kind == 'i':
        return ('int', int(body, 0))
    if kind == 'd':
        return ('real', float(body))
    if kind == 't':
        return ('text', unescape(body))
    if kind == 'T':
        ch, count = body.split(':')
        return ('text', ch.encode('latin-1') * int(count))
    if kind == 'b':
        seed, count = (int(x) for x in body.split(':'))
        return ('bytes', bytes((seed + 7 * k) & 0xff for k in range(count)))
    if kind == 'l':
        return ('ints', [int(x) for x in body.split(',')])
    raise ValueError(tok)


def encode(table, rtype, args):
    size, slots = table[rtype]
    rec = bytearray(4 + size)
    struct.pack_into('<i', rec, 0, rtype)
    p = 4
    filled_lists = set()
    for slot, (akind, val) in zip(slots, args):
        kind, off = slot[0], slot[1]
        if kind == 'h':
            struct.pack_into('<h', rec, p + off, val)
        elif kind == 'i':
            struct.pack_into('<i', rec, p + off, val)
        elif kind == 'f':
            struct.pack_into('<f', rec, p + off, float(val))
        elif kind == 'd':
            struct.pack_into('<d', rec, p + off, float(val))
        elif kind == 'c':
            struct.pack_into('<B', rec, p + off, val & 0xff)
        elif kind == 'n':
            # int32 after kind 1 (a position), float32 after kind 2 (a value);
            # the kind is the record's first argument.
            sel = args[0][1] if args else None
            as_int = sel == 1 or (sel != 2 and akind == 'int')
            struct.pack_into('<i' if as_int else '<f', rec, p + off, val)
        elif kind == 's':
            width, last_nul = slot[2], slot[3]
            text = b'' if val is None else val.split(b'\0')[0]
            text = text[:width - 1 if last_nul else width]
            rec[p + off:p + off + len(text)] = text
        elif kind == 'b':
            width, present = slot[2], slot[3]
            if val is not None:
                data = val[:width]
                rec[p + off:p + off + len(data)] = data
                if present is not None:
                    struct.pack_into('<i', rec, p + present, 1)
        elif kind == 'ia':
            count = slot[2]
            vals = list(val or []) + [-1] * count
            struct.pack_into('<%di' % count, rec, p + off, *vals[:count])
            filled_lists.add(off)
    for slot in slots:
        if slot[0] == 'ia' and slot[1] not in filled_lists:
            struct.pack_into('<%di' % slot[2], rec, p + slot[1], *([-1] * slot[2]))
    return bytes(rec)


def main():
    with open(sys.argv[1], encoding='utf-8') as f:
        for line in f:
            line = line.strip()
            if not line or line.startswith('#'):
                continue
            words = line.split()
            table = MSG if words[0] == 'MSG' else BACK
            args = [parse_arg(t) for t in words[2:]]
            print(encode(table, int(words[1]), args).hex())


if __name__ == '__main__':
    main()
