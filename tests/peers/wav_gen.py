#!/usr/bin/env python3
"""Writes the WAVE and region fixtures of the sound tests, straight from the RIFF byte layout
(little-endian chunk id, 32-bit size, data, a pad byte after odd sizes). Usage: wav_gen.py DIR"""
import math
import os
import struct
import sys


def chunk(cid, data, size=None, pad=True):
    size = len(data) if size is None else size
    out = cid + struct.pack('<I', size) + data
    if pad and len(data) % 2:
        out += b'\0'
    return out


def riff(body, form=b'WAVE', size=None, cid=b'RIFF'):
    payload = form + body
    return cid + struct.pack('<I', len(payload) if size is None else size) + payload


def fmt16(tag, channels, rate, bits):
    align = channels * bits // 8
    return struct.pack('<HHIIHH', tag, channels, rate, rate * align, align, bits)


def tone(rate, seconds, bits, channels=1, freq=440.0, amp=0.5):
    n = int(rate * seconds)
    out = bytearray()
    for i in range(n):
        v = amp * math.sin(2 * math.pi * freq * i / rate)
        for _ in range(channels):
            if bits == 8:
                out += struct.pack('<B', int(128 + v * 127))
            elif bits == 16:
                out += struct.pack('<h', int(v * 32767))
            else:
                out += struct.pack('<f', v)
    return bytes(out)


def files():
    pcm = tone(22050, 0.05, 16)
    yield 'pcm16.wav', riff(chunk(b'fmt ', fmt16(1, 1, 22050, 16)) + chunk(b'data', pcm))
    # A PCM "fmt " of 18 bytes (extra size 0) and one of 20 with junk after: both read as 18.
    yield 'pcm16_fmt18.wav', riff(chunk(b'fmt ', fmt16(1, 1, 22050, 16) + b'\0\0') + chunk(b'data', pcm))
    yield 'pcm16_fmt20.wav', riff(chunk(b'fmt ', fmt16(1, 1, 22050, 16) + b'\x07\x00\xAA\xBB') + chunk(b'data', pcm))
    yield 'pcm8_stereo.wav', riff(chunk(b'fmt ', fmt16(1, 2, 11025, 8)) + chunk(b'data', tone(11025, 0.05, 8, 2)))
    flt = tone(44100, 0.05, 32)
    yield 'float_extra.wav', riff(chunk(b'fmt ', fmt16(3, 1, 44100, 32) + struct.pack('<H', 4) + b'\x01\x02\x03\x04')
                                  + chunk(b'data', flt))
    # A float "fmt " without the extra-size field.
    yield 'float_fmt16.wav', riff(chunk(b'fmt ', fmt16(3, 1, 44100, 32)) + chunk(b'data', flt))
    # "LIST" of odd size (pad byte) between "fmt " and "data"; a "junk" chunk before "fmt ".
    yield 'list_data.wav', riff(chunk(b'junk', b'xyz') + chunk(b'fmt ', fmt16(1, 1, 22050, 16))
                                + chunk(b'LIST', b'INFOISFT\x05\x00\x00\x00abcd\0') + chunk(b'data', pcm))
    yield 'odd_data.wav', riff(chunk(b'fmt ', fmt16(1, 1, 8000, 8)) + chunk(b'data', b'\x80\x90\xa0'))
    yield 'fmt14.wav', riff(chunk(b'fmt ', fmt16(1, 1, 22050, 16)[:14]) + chunk(b'data', pcm))
    yield 'not_riff.wav', riff(chunk(b'fmt ', fmt16(1, 1, 22050, 16)) + chunk(b'data', pcm), cid=b'RIFX')
    yield 'not_wave.wav', riff(chunk(b'fmt ', fmt16(1, 1, 22050, 16)) + chunk(b'data', pcm), form=b'AVI ')
    yield 'no_data.wav', riff(chunk(b'fmt ', fmt16(1, 1, 22050, 16)) + chunk(b'LIST', b'INFO'))
    # The data chunk claims 100000 bytes, the file holds 200.
    yield 'data_lies.wav', riff(chunk(b'fmt ', fmt16(1, 1, 22050, 16)) + chunk(b'data', pcm[:200], size=100000))
    # The RIFF size claims far more than the file, the data chunk is honest.
    yield 'riff_lies.wav', riff(chunk(b'fmt ', fmt16(1, 1, 22050, 16)) + chunk(b'data', pcm[:64]), size=0x7FFFFFF0)
    # Cut inside the "fmt " chunk.
    whole = riff(chunk(b'fmt ', fmt16(1, 1, 22050, 16)) + chunk(b'data', pcm))
    yield 'cut_fmt.wav', whole[:30]
    yield 'empty.wav', b''
    # An "fmt " whose extra size runs past its chunk.
    yield 'extra_lies.wav', riff(chunk(b'fmt ', fmt16(3, 1, 44100, 32) + struct.pack('<H', 60)) + chunk(b'data', flt))
    # Unplayable: 12-bit samples.
    yield 'bits12.wav', riff(chunk(b'fmt ', struct.pack('<HHIIHH', 1, 1, 22050, 44100, 2, 12)) + chunk(b'data', pcm))

    # Sounds the device tests play: a one-shot, a loop with its trail, a long loud tone.
    yield 'sounds/shot.wav', riff(chunk(b'fmt ', fmt16(1, 1, 48000, 16)) + chunk(b'data', tone(48000, 0.3, 16, amp=0.8)))
    yield 'sounds/engine.wav', riff(chunk(b'fmt ', fmt16(1, 1, 48000, 16)) + chunk(b'data', tone(48000, 0.1, 16, freq=200)))
    yield 'sounds/engine_trail.wav', riff(chunk(b'fmt ', fmt16(1, 1, 48000, 16))
                                          + chunk(b'data', tone(48000, 0.4, 16, freq=1000, amp=0.8)))
    yield 'sounds/v1.5/gun.wav', riff(chunk(b'fmt ', fmt16(1, 1, 22050, 16)) + chunk(b'data', pcm))
    yield 'sounds/v1.5/gun_trail.wav', riff(chunk(b'fmt ', fmt16(1, 1, 22050, 16)) + chunk(b'data', pcm))
    for name in ('gust1', 'gust2', 'bird1', 'bird2', 'bird3', 'bird4', 'bird5', 'bird6', 'bird7', 'bird8', 'bird9',
                 'fly1', 'fly2', 'cricket1', 'cricket2', 'owl1', 'owl2', 'frog1', 'ocean', 'dog1', 'dog2'):
        yield 'sounds/ambience/%s.wav' % name, riff(chunk(b'fmt ', fmt16(1, 1, 22050, 16)) + chunk(b'data', pcm))

    # Region rectangles "x1 y1 x2 y2" per line; a line that doesn't parse is an empty rectangle.
    yield 'sounds/ambience/city_region.txt', b'100 100 200 200\r\nnonsense\n-50 -50 -10 -10\n'
    yield 'sounds/ambience/river_region.txt', b'1000 0 1100 50\n'
    yield 'sounds/ambience/coast_region.txt', b''


def main():
    out = sys.argv[1]
    for name, data in files():
        path = os.path.join(out, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
