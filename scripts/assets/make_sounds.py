#!/usr/bin/python3
"""Synthesises the game's sounds and music as WAV, then sox adds the room
and writes small Ogg Vorbis files into assets/sound. Run by
scripts/assets/make-assets.sh; the output is committed."""

import math
import os
import random
import struct
import subprocess
import sys
import tempfile
import wave

OUT = sys.argv[1] if len(sys.argv) > 1 else "assets/sound"
RATE = 22050


def write_wav(path, samples):
    peak = max(1e-6, max(abs(x) for x in samples))
    gain = 0.89 / peak
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", int(x * gain * 32767)) for x in samples))


def encode(samples, name, effects=(), quality="2"):
    with tempfile.TemporaryDirectory() as tmp:
        raw = os.path.join(tmp, "in.wav")
        write_wav(raw, samples)
        out = os.path.join(OUT, name + ".ogg")
        # An argument list, no shell.
        subprocess.run(["sox", raw, "-C", quality, out, "gain", "-6"] + list(effects) + ["norm", "-1"], check=True)


def env(t, attack, decay):
    if t < attack:
        return t / attack
    return math.exp(-(t - attack) / decay)


def tone(freq_at, seconds, wave_shape=math.sin, attack=0.005, decay=0.1):
    out, phase = [], 0.0
    for i in range(int(seconds * RATE)):
        t = i / RATE
        phase += 2 * math.pi * freq_at(t) / RATE
        out.append(wave_shape(phase) * env(t, attack, decay))
    return out


def square(p):
    return 0.6 if math.sin(p) >= 0 else -0.6


def tri(p):
    return 2 / math.pi * math.asin(math.sin(p))


def mix(*tracks):
    n = max(len(t) for t in tracks)
    return [sum(t[i] for t in tracks if i < len(t)) for i in range(n)]


def noise(seconds, decay, seed=1, smooth=0.0):
    rnd = random.Random(seed)
    out, last = [], 0.0
    for i in range(int(seconds * RATE)):
        last = last * smooth + rnd.uniform(-1, 1) * (1 - smooth)
        out.append(last * env(i / RATE, 0.002, decay))
    return out


def effects():
    encode(mix(tone(lambda t: 880, 0.09, tri, decay=0.05),
               [0] * int(0.06 * RATE) + tone(lambda t: 1320, 0.14, tri, decay=0.07)), "decision1",
           ["reverb", "20"])
    encode(mix(noise(0.25, 0.08, 2, 0.6), tone(lambda t: 600 + 900 * t, 0.2, tri, decay=0.05)), "decision2",
           ["highpass", "400", "reverb", "15"])
    encode(mix(tone(lambda t: 990, 0.08, tri, decay=0.04),
               [0] * int(0.07 * RATE) + tone(lambda t: 660, 0.16, tri, decay=0.07)), "menu_out", ["reverb", "20"])
    encode(mix([x * 1.4 for x in tone(lambda t: 140 * math.exp(-t * 9), 0.3, decay=0.09)],
               noise(0.12, 0.03, 3, 0.3)), "smash", ["lowpass", "2500"])
    chord = [523.25, 659.25, 783.99, 1046.5]
    god = mix(*[tone(lambda t, f=f: f * (1 + 0.004 * math.sin(t * 30)), 1.6, math.sin, attack=0.25, decay=0.6)
                for f in chord])
    encode(god, "god", ["reverb", "70", "chorus", "0.6", "0.9", "50", "0.4", "0.25", "2", "-t"])
    crack = noise(0.08, 0.02, 4, 0.0)
    rumble = noise(1.8, 0.6, 5, 0.97)
    encode(mix(crack, [x * 3 for x in rumble]), "thunder_hit", ["lowpass", "3000", "reverb", "50"])


def cry(base, seed, length=0.45):
    rnd = random.Random(seed)
    wob = rnd.uniform(14, 22)
    bend = rnd.uniform(-0.5, 0.6)

    def f(t):
        return base * (1 + bend * t / length) * (1 + 0.08 * math.sin(2 * math.pi * wob * t))

    voice = tone(f, length, lambda p: 0.7 * math.sin(p) + 0.3 * square(p), attack=0.02, decay=length * 0.6)
    return voice


def cries():
    for i, (base, seed, length) in enumerate(((520, 1, 0.45), (660, 2, 0.35), (430, 3, 0.55), (760, 4, 0.3),
                                              (580, 5, 0.5))):
        encode(cry(base, seed, length), "goblin_cry_%d" % (i + 1), ["highpass", "250", "overdrive", "6",
                                                                    "reverb", "10"])


NOTE = {n: i for i, n in enumerate(["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"])}


def freq(name):
    return 440.0 * 2 ** ((NOTE[name[:-1]] + 12 * (int(name[-1]) + 1) - 69) / 12)


def sequence(notes, beat, shape, decay, gain=1.0):
    out = []
    for n, beats in notes:
        length = int(beats * beat * RATE)
        if n == "-":
            out += [0.0] * length
            continue
        f = freq(n)
        out += [x * gain for x in tone(lambda t, f=f: f, beats * beat, shape, attack=0.01, decay=decay)][:length]
    return out


def drums(bars, beat):
    out = []
    for _ in range(bars * 4):
        kick = tone(lambda t: 110 * math.exp(-t * 20) + 40, beat * 0.5, decay=0.08)
        hat = [x * 0.25 for x in noise(beat * 0.5, 0.02, len(out))]
        out += kick + hat
    return out


def music():
    beat = 60 / 132
    melody = [("E5", 1), ("G5", 0.5), ("A5", 0.5), ("G5", 1), ("E5", 1), ("C5", 1), ("D5", 0.5), ("E5", 0.5),
              ("D5", 2), ("E5", 1), ("G5", 0.5), ("A5", 0.5), ("C6", 1), ("A5", 1), ("G5", 1), ("E5", 0.5),
              ("D5", 0.5), ("C5", 2)] * 2
    bass = [("C3", 1), ("G3", 1)] * 4 + [("F3", 1), ("C3", 1)] * 2 + [("G3", 1), ("D3", 1)] * 2
    bass = bass * 2
    bgm1 = mix(sequence(melody, beat, tri, 0.35, 0.5), sequence(bass, beat, square, 0.2, 0.35),
               [x * 0.3 for x in drums(16, beat)])
    encode(bgm1, "bgm1", ["reverb", "25"], quality="1")
    beat2 = 60 / 160
    melody2 = [("A4", 0.5), ("C5", 0.5), ("E5", 0.5), ("A5", 0.5), ("G5", 1), ("E5", 1),
               ("F5", 0.5), ("E5", 0.5), ("D5", 0.5), ("C5", 0.5), ("B4", 2)] * 4
    bass2 = [("A2", 0.5)] * 8 + [("F2", 0.5)] * 4 + [("E2", 0.5)] * 4
    bass2 = bass2 * 4
    bgm2 = mix(sequence(melody2, beat2, square, 0.25, 0.35), sequence(bass2, beat2, square, 0.12, 0.4),
               [x * 0.35 for x in drums(16, beat2)])
    encode(bgm2, "bgm2", ["reverb", "30"], quality="1")


def main():
    os.makedirs(OUT, exist_ok=True)
    effects()
    cries()
    music()


main()
