"""A short stereo test input for the tests that run the scripts or the command on a file."""
import math
import struct
import wave


def write_short_mix(path, seconds=0.5, rate=48000):
    """A 16-bit stereo WAV: a decaying 60 Hz kick every quarter second over a quiet chord."""
    frames = []
    for i in range(int(seconds * rate)):
        t = i / rate
        beat = t % 0.25
        kick = 0.6 * math.exp(-beat * 18) * math.sin(2 * math.pi * 60 * beat)
        chord = 0.08 * sum(math.sin(2 * math.pi * f * t) for f in (220, 277.2, 329.6))
        frames.append(struct.pack("<hh", int(32767 * (kick + chord)), int(32767 * (kick - chord))))
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(b"".join(frames))
