#!/usr/bin/env python3
"""Reworks a sound zip into a hostile or unusual one, for the unzip tests.

forge_zip.py MODE SOURCE TARGET [PLAIN]
  second-directory  a bit-flipped copy of the package's entries at the start, read by the first
                    end record; the untouched package inside that record's comment, read by a
                    second end record at the very end
  ae1               every WinZip AES entry turned into AE-1: vendor version 1 and the CRC of
                    PLAIN (the one entry's plain bytes) in both headers
  bad-code          the last byte of the first entry's authentication code flipped
  trailing          bytes appended after the end record
  gap               bytes inserted between the last entry and the central directory
  comment-record    an end-record signature inside the package comment
  nested            (SOURCE unused) a stored entry whose data holds a whole second entry, both
                    named by the central directory: they overlap at different offsets
"""
import struct
import sys
import zlib

END = b'PK\x05\x06'


def end_record(data):
    at = data.rindex(END)
    count, size, offset = struct.unpack_from('<HII', data, at + 10)
    return at, count, size, offset


def central_entries(data, offset, size):
    entries, at = [], offset
    while at < offset + size:
        name_len, extra_len, comment_len = struct.unpack_from('<HHH', data, at + 28)
        entries.append(at)
        at += 46 + name_len + extra_len + comment_len
    return entries


def with_directory_offset(directory, delta):
    out = bytearray(directory)
    for at in central_entries(bytes(out), 0, len(out)):
        local, = struct.unpack_from('<I', out, at + 42)
        struct.pack_into('<I', out, at + 42, local + delta)
    return bytes(out)


def end_bytes(count, size, offset, comment=b''):
    return struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, count, count, size, offset,
                       len(comment)) + comment


def first_data(data):
    name_len, extra_len = struct.unpack_from('<HH', data, 26)
    start = 30 + name_len + extra_len
    _, _, size, offset = end_record(data)
    stored, = struct.unpack_from('<I', data, offset + 20)
    return start, stored


def second_directory(data):
    _, count, size, offset = end_record(data)
    entries, directory = data[:offset], data[offset:offset + size]
    start, stored = first_data(data)
    flipped = bytearray(entries)
    flipped[start + 16 + stored // 2] ^= 0x01  # past salt and check, inside the data
    first_end = len(flipped) + size
    copy_at = first_end + 22
    tail = entries + with_directory_offset(directory, copy_at) + end_bytes(
        count, size, copy_at + len(entries))
    return bytes(flipped) + directory + end_bytes(count, size, len(flipped), tail)


def ae1(data, plain):
    out = bytearray(data)
    crc = zlib.crc32(plain)
    _, _, size, offset = end_record(data)
    name_len, extra_len = struct.unpack_from('<HH', out, 26)
    headers = [(14, 30 + name_len, extra_len)]
    for at in central_entries(data, offset, size):
        name_len, extra_len = struct.unpack_from('<HH', out, at + 28)
        headers.append((at + 16, at + 46 + name_len, extra_len))
    for crc_at, extra_at, extra_len in headers:
        struct.pack_into('<I', out, crc_at, crc)
        at = extra_at
        while at < extra_at + extra_len:
            kind, length = struct.unpack_from('<HH', out, at)
            if kind == 0x9901:
                struct.pack_into('<H', out, at + 4, 1)
            at += 4 + length
    return bytes(out)


def bad_code(data):
    out = bytearray(data)
    start, stored = first_data(data)
    out[start + stored - 1] ^= 0x01
    return bytes(out)


def gap(data):
    at, count, size, offset = end_record(data)
    return (data[:offset] + bytes(64) + data[offset:at] +
            end_bytes(count, size, offset + 64))


def comment_record(data):
    at, count, size, offset = end_record(data)
    return data[:at] + end_bytes(count, size, offset, b'note ' + END + b' end')


def nested():
    plain = b'inner image bytes ' * 4000
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    inner_data = packer.compress(plain) + packer.flush()

    def local(name, method, crc, stored, size):
        return struct.pack('<IHHHHHIIIHH', 0x04034b50, 20, 0, method, 0, 0x21, crc, stored,
                           size, len(name), 0) + name

    def central(name, method, crc, stored, size, offset):
        return struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 20, 20, 0, method, 0, 0x21, crc,
                           stored, size, len(name), 0, 0, 0, 0, 0, offset) + name

    inner = local(b'inner.dcm', 8, zlib.crc32(plain), len(inner_data), len(plain)) + inner_data
    outer = local(b'outer.dcm', 0, zlib.crc32(inner), len(inner), len(inner)) + inner
    directory = (central(b'outer.dcm', 0, zlib.crc32(inner), len(inner), len(inner), 0) +
                 central(b'inner.dcm', 8, zlib.crc32(plain), len(inner_data), len(plain),
                         30 + len(b'outer.dcm')))
    return outer + directory + end_bytes(2, len(directory), len(outer))


def main():
    mode, source, target = sys.argv[1:4]
    data = b'' if mode == 'nested' else open(source, 'rb').read()
    if mode == 'second-directory':
        out = second_directory(data)
    elif mode == 'ae1':
        out = ae1(data, open(sys.argv[4], 'rb').read())
    elif mode == 'bad-code':
        out = bad_code(data)
    elif mode == 'trailing':
        out = data + b'trailing bytes'
    elif mode == 'gap':
        out = gap(data)
    elif mode == 'comment-record':
        out = comment_record(data)
    elif mode == 'nested':
        out = nested()
    else:
        sys.exit('unknown mode ' + mode)
    open(target, 'wb').write(out)


if __name__ == '__main__':
    main()
