#!/usr/bin/env python3
"""Builds common/IMCodeTable.cpp: the pinyin syllable list and the GBK code -> syllable table
used by the mnemonic codes of names.

Sources: the Unihan readings of Debian's unicode-data package (kMandarin first, then
kTGHZ2013, kXHC1983, kHanyuPinyin, kHanyuPinlu when kMandarin is missing) and glibc's
iconv GBK mapping. A few characters whose first reading is not the one wanted in codes are
fixed below.

Usage: gen_mnemonic_table.py [--unihan FILE.bz2] [--out common/IMCodeTable.cpp]
"""
import argparse
import bz2
import ctypes
import ctypes.util
import re
import sys
import unicodedata

# Readings that win over the dictionary's first reading. 嗯 is only read ń/ňg in dictionaries;
# input methods type it as "en", which is what users look it up by.
OVERRIDES = {
    '中': 'zhong', '国': 'guo', '行': 'hang', '长': 'zhang', '乐': 'le', '重': 'zhong', '啊': 'a',
    '嗯': 'en',
}

# Syllables written with ü: the list ends with these five, in this order.
TAIL = ['jv', 'qv', 'xv', 'lv', 'nv']
SYLLABLE_COUNT = 405

# Interjection and dialect spellings that are not in the syllable list; a character read so
# takes its next reading that is in the list (剋 ke, 谁 shui, 嗯 en, ...), or none.
NOT_IN_LIST = {'kei', 'm', 'hm', 'hng', 'ng', 'lo', 'rua', 'fiao', 'n', 'eng', 'nun', 'shei'}

FIELD_ORDER = ['kMandarin', 'kTGHZ2013', 'kXHC1983', 'kHanyuPinyin', 'kHanyuPinlu']


def plain(reading):
    """Toneless ASCII spelling of one pinyin reading, ü written as v."""
    s = unicodedata.normalize('NFD', reading.lower())
    s = s.replace('u\u0308', 'v')
    s = ''.join(c for c in s if not unicodedata.combining(c))
    s = s.replace('ü', 'v')
    return s if re.fullmatch(r'[a-z]{1,6}', s) else None


def first_reading(field, value):
    if field == 'kMandarin':
        return value.split()[0]
    if field == 'kHanyuPinlu':
        return value.split()[0].split('(')[0]
    # "page.pos:reading,reading page.pos:reading"
    first = value.split()[0]
    return first.split(':', 1)[1].split(',')[0]


def all_readings(field, value):
    out = []
    for item in value.split():
        if field == 'kHanyuPinlu':
            out.append(item.split('(')[0])
        elif field == 'kMandarin':
            out.append(item)
        else:
            out.extend(item.split(':', 1)[1].split(','))
    return out


def load_readings(path):
    fields = {}
    with bz2.open(path, 'rt', encoding='utf-8') as f:
        for line in f:
            if not line.startswith('U+'):
                continue
            cp, field, value = line.rstrip('\n').split('\t', 2)
            if field in FIELD_ORDER:
                fields.setdefault(int(cp[2:], 16), {})[field] = value
    readings = {}
    for cp, byfield in fields.items():
        first = None
        for field in FIELD_ORDER:
            if field in byfield:
                first = plain(first_reading(field, byfield[field]))
                if first:
                    break
        if first and first not in NOT_IN_LIST:
            readings[cp] = first
            continue
        for field in FIELD_ORDER:
            for r in all_readings(field, byfield.get(field, '')):
                p = plain(r)
                if p and p not in NOT_IN_LIST:
                    readings[cp] = p
                    break
            if cp in readings:
                break
    for ch, syl in OVERRIDES.items():
        readings[ord(ch)] = syl
    return readings


class Iconv:
    """glibc iconv from GBK to UTF-32LE, one code at a time."""

    def __init__(self):
        libc = ctypes.CDLL(ctypes.util.find_library('c'), use_errno=True)
        self.open = libc.iconv_open
        self.open.restype = ctypes.c_void_p
        self.open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
        self.conv = libc.iconv
        self.conv.restype = ctypes.c_size_t
        self.conv.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_char_p),
                              ctypes.POINTER(ctypes.c_size_t), ctypes.POINTER(ctypes.c_char_p),
                              ctypes.POINTER(ctypes.c_size_t)]
        self.close = libc.iconv_close
        self.close.argtypes = [ctypes.c_void_p]
        self.cd = self.open(b'UTF-32LE', b'GBK')
        if self.cd in (None, ctypes.c_void_p(-1).value):
            sys.exit('iconv_open GBK failed')

    def decode(self, data):
        self.conv(self.cd, None, None, None, None)  # reset state
        inbuf = ctypes.create_string_buffer(data, len(data))
        outbuf = ctypes.create_string_buffer(16)
        inp = ctypes.c_char_p(ctypes.addressof(inbuf))
        outp = ctypes.c_char_p(ctypes.addressof(outbuf))
        inleft = ctypes.c_size_t(len(data))
        outleft = ctypes.c_size_t(16)
        r = self.conv(self.cd, ctypes.byref(inp), ctypes.byref(inleft), ctypes.byref(outp), ctypes.byref(outleft))
        if r == ctypes.c_size_t(-1).value or inleft.value != 0:
            return None
        n = (16 - outleft.value) // 4
        if n != 1:
            return None
        return int.from_bytes(outbuf.raw[:4], 'little')


def build_syllables(used):
    body = sorted(s for s in used if s not in TAIL)
    syllables = body + TAIL
    if len(syllables) > SYLLABLE_COUNT:
        sys.exit(f'{len(syllables)} syllables in use, more than {SYLLABLE_COUNT}')
    return syllables


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument('--unihan', default='/usr/share/unicode/Unihan_Readings.txt.bz2')
    ap.add_argument('--out', default='common/IMCodeTable.cpp')
    ap.add_argument('--stats', action='store_true', help='print the syllables and counts only')
    args = ap.parse_args()

    readings = load_readings(args.unihan)
    iconv = Iconv()
    codes = []   # per table index: the character's syllable or None
    for lead in range(0x81, 0xFF):
        for trail in range(0x40, 0xFF):
            cp = iconv.decode(bytes([lead, trail]))
            syl = None
            if cp is not None and unicodedata.category(chr(cp)) == 'Lo':
                syl = readings.get(cp)
            codes.append(syl)
    used = {s for s in codes if s}
    syllables = build_syllables(used)
    if args.stats:
        print(len(syllables), 'syllables;', sum(1 for s in codes if s), 'characters with a syllable')
        print(' '.join(syllables))
        return
    if len(syllables) != SYLLABLE_COUNT:
        sys.exit(f'{len(syllables)} syllables, expected {SYLLABLE_COUNT}')
    number = {s: i + 1 for i, s in enumerate(syllables)}

    out = []
    out.append('// Generated by tools/gen-mnemonic/gen_mnemonic_table.py from the Unihan readings and')
    out.append("// glibc's GBK mapping. Do not edit; run the generator instead.")
    out.append('')
    out.append('#include "common/IMCode.h"')
    out.append('')
    out.append('namespace imcode {')
    out.append('')
    out.append(f'const int SyllableCount = {len(syllables)};')
    out.append('')
    out.append('// Syllable names, numbered from 1 (index 0 is "no syllable").')
    out.append('const char *const Syllables[] = {')
    out.append('    "",')
    for i in range(0, len(syllables), 10):
        out.append('    ' + ' '.join(f'"{s}",' for s in syllables[i:i + 10]))
    out.append('};')
    out.append('')
    out.append('// Syllable number of every GBK double-byte code, at (lead - 0x81) * 191 + (trail - 0x40).')
    out.append(f'const unsigned short CodeTable[{len(codes)}] = {{')
    row = []
    for i, s in enumerate(codes):
        row.append(str(number[s]) if s else '0')
        if len(row) == 24 or i == len(codes) - 1:
            out.append('    ' + ','.join(row) + ',')
            row = []
    out.append('};')
    out.append('')
    out.append('} // namespace imcode')
    with open(args.out, 'w', encoding='utf-8') as f:
        f.write('\n'.join(out) + '\n')
    print(f'{args.out}: {len(syllables)} syllables, {len(codes)} codes, '
          f'{sum(1 for s in codes if s)} with a syllable')


if __name__ == '__main__':
    main()
