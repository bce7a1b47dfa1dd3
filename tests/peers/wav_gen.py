#!/usr/bin/env python3
"""Writes the WAVE and region fixtures of the sound tests, straight from the RIFF byte layout
(little-endian chunk id, 32-bit size, data, a pad byte after odd sizes). Usage: wav_gen.py DIR;
wav_gen.py --voice DIR writes the voice capture fixtures instead."""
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
    # A well-formed file whose data is less than one 16-bit frame: nothing to play.
    yield 'half_frame.wav', riff(chunk(b'fmt ', fmt16(1, 1, 22050, 16)) + chunk(b'data', b'\x01'))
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


def samples(values, bits, channels):
    """Interleaved frames: each mono value on every channel (channel k scaled by 1 - k/16)."""
    out = bytearray()
    for v in values:
        for k in range(channels):
            x = v * (1.0 - k / 16.0)
            if bits == 16:
                out += struct.pack('<h', max(-32768, min(32767, int(x * 32767))))
            else:
                out += struct.pack('<f', x)
    return bytes(out)


def voice_signal(kind, rate, seconds, freq=440.0, amp=0.5, seed=7):
    n = int(rate * seconds)
    if kind == 'tone':
        return [amp * math.sin(2 * math.pi * freq * i / rate) for i in range(n)]
    if kind == 'chirp':  # 200 Hz to 4 kHz
        return [amp * math.sin(2 * math.pi * (200 * i / rate + 1900 * (i / rate) ** 2 / seconds)) for i in range(n)]
    if kind == 'silence':
        return [0.0] * n
    state = seed  # noise bursts: 50 ms of noise every 200 ms, from a fixed linear congruence
    out = []
    for i in range(n):
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        out.append(amp * (state / 0x3FFFFFFF - 1.0) if (i * 1000 // rate) % 200 < 50 else 0.0)
    return out


def voice_files():
    for rate in (22050, 44100, 48000):
        for channels in range(1, 10):
            for bits, tag in ((16, 1), (32, 3)):
                for kind in ('tone', 'chirp', 'noise', 'silence'):
                    data = samples(voice_signal(kind, rate, 0.2), bits, channels)
                    yield 'voice/%s_%d_%dch_%s.wav' % (kind, rate, channels, 'f32' if bits == 32 else 's16'), \
                        riff(chunk(b'fmt ', fmt16(tag, channels, rate, bits)) + chunk(b'data', data))
    # A speaker track and a microphone track holding its echo (half as loud, 12 ms later) over a
    # quiet voice of its own; 48 kHz mono 16-bit, 3 s.
    rate, seconds, delay = 48000, 3.0, 576
    speaker = voice_signal('chirp', rate, seconds, amp=0.5)
    speaker = [v + 0.2 * n for v, n in zip(speaker, voice_signal('noise', rate, seconds, amp=1.0, seed=11))]
    own = voice_signal('tone', rate, seconds, freq=300.0, amp=0.02)
    mic = [own[i] + (0.5 * speaker[i - delay] if i >= delay else 0.0) for i in range(len(speaker))]
    yield 'voice/echo_speaker.wav', riff(chunk(b'fmt ', fmt16(1, 1, rate, 16)) + chunk(b'data', samples(speaker, 16, 1)))
    yield 'voice/echo_mic.wav', riff(chunk(b'fmt ', fmt16(1, 1, rate, 16)) + chunk(b'data', samples(mic, 16, 1)))
    yield 'voice/echo_alone.wav', riff(chunk(b'fmt ', fmt16(1, 1, rate, 16)) + chunk(b'data', samples(own, 16, 1)))


def main():
    voice = sys.argv[1] == '--voice'
    out = sys.argv[2] if voice else sys.argv[1]
    for name, data in (voice_files() if voice else files()):
        path = os.path.join(out, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'wb') as f:
            f.write(data)


if __name__ == '__main__':
    main()
