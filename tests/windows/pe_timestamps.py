#!/usr/bin/env python3
"""Checks that PE files hold no time of their build: every time stamp field the format has (the
file header's; those of the export, import, resource and debug directories and of the load
configuration) is zero, so that two builds of one source give the same file. Reads the raw
headers itself; objdump prints some of the fields as dates and others not at all.

    pe_timestamps.py FILE...   (a DLL, or the debug file objcopy --only-keep-debug made of one)
"""
import struct
import sys

EXPORT, IMPORT, RESOURCE, DEBUG, LOAD_CONFIG = 0, 1, 2, 6, 10


class PeFile:
    def __init__(self, path):
        self.data = open(path, 'rb').read()
        if self.data[:2] != b'MZ':
            raise ValueError('not a PE file (no MZ header)')
        pe = self.u32(0x3C)
        if self.data[pe:pe + 4] != b'PE\0\0':
            raise ValueError('not a PE file (no PE signature)')
        coff = pe + 4
        sections = self.u16(coff + 2)
        self.header_time = self.u32(coff + 4)
        optional = coff + 20
        optional_size = self.u16(coff + 16)
        magic = self.u16(optional)
        # The data directories follow the optional header's fixed part: 96 bytes for PE32,
        # 112 for PE32+.
        directories = optional + {0x10B: 96, 0x20B: 112}[magic]
        count = self.u32(directories - 4)
        self.directories = [struct.unpack_from('<II', self.data, directories + 8 * i) for i in range(count)]
        table = optional + optional_size
        # (virtual size, virtual address, raw size, raw offset) of each section.
        self.sections = [struct.unpack_from('<IIII', self.data, table + 40 * i + 8) for i in range(sections)]

    def u16(self, offset):
        return struct.unpack_from('<H', self.data, offset)[0]

    def u32(self, offset):
        return struct.unpack_from('<I', self.data, offset)[0]

    def offset(self, rva):
        """The file offset of a virtual address, or None where the file holds no bytes for it (the
        debug file keeps the sections' headers but not their contents)."""
        for virtual_size, address, raw_size, raw_offset in self.sections:
            if address <= rva < address + min(virtual_size or raw_size, raw_size):
                return raw_offset + rva - address
        return None

    def directory(self, index):
        """(file offset, size) of data directory `index`, or None when absent or not in the file."""
        if index >= len(self.directories):
            return None
        rva, size = self.directories[index]
        at = self.offset(rva) if rva and size else None
        return None if at is None else (at, size)

    def time_stamps(self):
        """(what, value) for every time stamp field present."""
        yield 'file header', self.header_time
        d = self.directory(EXPORT)
        if d:
            yield 'export directory', self.u32(d[0] + 4)
        d = self.directory(IMPORT)
        if d:
            # Descriptors of 20 bytes up to an all-zero one; a bound import would have a time here.
            at = d[0]
            while self.data[at:at + 20] != bytes(20):
                name = self.data[self.offset(self.u32(at + 12)) or 0:].split(b'\0', 1)[0].decode(errors='replace')
                yield f'import of {name}', self.u32(at + 4)
                at += 20
        d = self.directory(RESOURCE)
        if d:
            yield from self.resource_times(d[0], 0, 'resource directory')
        d = self.directory(DEBUG)
        if d:
            for i in range(d[1] // 28):
                yield f'debug directory entry {i}', self.u32(d[0] + 28 * i + 4)
        d = self.directory(LOAD_CONFIG)
        if d:
            yield 'load configuration', self.u32(d[0] + 4)

    def resource_times(self, base, offset, what):
        table = base + offset
        yield what, self.u32(table + 4)
        entries = self.u16(table + 12) + self.u16(table + 14)
        for i in range(entries):
            name, target = struct.unpack_from('<II', self.data, table + 16 + 8 * i)
            if target & 0x80000000:  # a subdirectory
                yield from self.resource_times(base, target & 0x7FFFFFFF, f'{what}/{name & 0x7FFFFFFF}')


def main(paths):
    status = 0
    for path in paths:
        try:
            stamps = list(PeFile(path).time_stamps())
        except (ValueError, KeyError, struct.error) as e:
            print(f'FAIL: {path}: {e}')
            status = 1
            continue
        dated = [(what, value) for what, value in stamps if value != 0]
        for what, value in dated:
            print(f'FAIL: {path}: the {what} holds the time stamp {value:#010x}')
        print(f'{path}: {len(stamps)} time stamp fields, {len(dated)} not zero')
        status |= 1 if dated else 0
    return status


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
