#!/usr/bin/python3
"""Draws the game's pictures into assets/sprites (128 picture pixels a world
unit). Everything is drawn four times larger and scaled down, for smooth edges.
Run by scripts/assets/make-assets.sh; the output is committed."""

import math
import os
import random
import sys

from PIL import Image, ImageDraw, ImageFilter

OUT = sys.argv[1] if len(sys.argv) > 1 else "assets/sprites"
SS = 4  # supersampling factor
slices = {}


def canvas(w, h):
    img = Image.new("RGBA", (w * SS, h * SS), (0, 0, 0, 0))
    return img, ImageDraw.Draw(img)


def save(img, name, slice_border=0, colours=0):
    w, h = img.size[0] // SS, img.size[1] // SS
    small = img.resize((w, h), Image.LANCZOS)
    if colours:
        # Large pictures keep a palette, which keeps the files small.
        small = small.quantize(colours, method=Image.Quantize.FASTOCTREE)
    small.save(os.path.join(OUT, name + ".png"), optimize=True)
    if slice_border:
        slices[name] = slice_border


def s(v):
    return int(round(v * SS))


def box(x0, y0, x1, y1):
    return [s(x0), s(y0), s(x1), s(y1)]


def lerp(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(len(a)))


def vgradient(w, h, top, bottom):
    g = Image.new("RGBA", (w, h))
    d = ImageDraw.Draw(g)
    for y in range(h):
        d.line([(0, y), (w, y)], fill=lerp(top, bottom, y / max(1, h - 1)))
    return g


def rounded_panel(w, h, r, fill_top, fill_bottom, outline, width, shadow=True, gloss=False):
    img, d = canvas(w, h)
    inset = 3 if shadow else 0
    if shadow:
        sh, sd = canvas(w, h)
        sd.rounded_rectangle(box(inset, inset + 3, w - inset, h - 0.5), s(r), fill=(0, 0, 0, 90))
        img.alpha_composite(sh.filter(ImageFilter.GaussianBlur(s(2))))
    mask = Image.new("L", img.size, 0)
    ImageDraw.Draw(mask).rounded_rectangle(box(inset, inset, w - inset, h - inset - 3), s(r), fill=255)
    grad = vgradient(img.size[0], img.size[1], fill_top, fill_bottom)
    img.paste(grad, (0, 0), mask)
    d = ImageDraw.Draw(img)
    if gloss:
        gl, gd = canvas(w, h)
        gd.rounded_rectangle(box(inset + width + 2, inset + width + 1, w - inset - width - 2, (h - 3) * 0.45),
                             s(max(2, r - width - 2)), fill=(255, 255, 255, 70))
        img.alpha_composite(gl)
    d.rounded_rectangle(box(inset, inset, w - inset, h - inset - 3), s(r), outline=outline, width=s(width))
    return img


# ------------------------------------------------------------------ UI frames

def ui_frames():
    # Panels are opaque: nothing of the map shows through their rows.
    save(rounded_panel(96, 96, 22, (255, 249, 232, 255), (246, 228, 196, 255), (140, 88, 44, 255), 4), "panel", 30)
    save(rounded_panel(96, 96, 22, (255, 252, 240, 255), (236, 246, 226, 255), (76, 128, 60, 255), 4),
         "tutorial_panel", 30)
    save(rounded_panel(96, 96, 22, (250, 246, 255, 255), (228, 220, 246, 255), (96, 72, 150, 255), 4),
         "panel_ranking", 30)
    save(rounded_panel(80, 80, 20, (255, 196, 84, 255), (243, 132, 32, 255), (150, 70, 16, 255), 3, gloss=True),
         "button", 26)
    save(rounded_panel(80, 64, 14, (255, 255, 255, 255), (238, 238, 236, 255), (150, 130, 110, 255), 3),
         "inputfield", 20)
    # The dropdown's arrow is its own picture, drawn at its own shape over the box.
    save(rounded_panel(96, 80, 14, (255, 255, 255, 255), (236, 236, 232, 255), (150, 130, 110, 255), 3), "dropdown", 38)
    img, d = canvas(24, 24)
    d.polygon([(s(2), s(4)), (s(22), s(4)), (s(12), s(21.5))], fill=(140, 88, 44, 255))
    save(img, "dropdown_arrow")
    save(rounded_panel(64, 64, 10, (255, 255, 255, 255), (244, 240, 232, 255), (150, 130, 110, 255), 3, shadow=False),
         "dropdown_list", 14)
    img, d = canvas(64, 32)
    d.rounded_rectangle(box(4, 3, 60, 29), s(8), fill=(255, 196, 84, 200))
    save(img, "dropdown_chosen", 10)
    save(rounded_panel(96, 72, 26, (38, 48, 92, 225), (22, 28, 60, 225), (250, 206, 92, 255), 4),
         "panel_population", 30)
    save(rounded_panel(64, 40, 14, (255, 255, 255, 235), (236, 232, 220, 235), (200, 160, 80, 255), 2, shadow=False),
         "frame", 16)
    save(rounded_panel(64, 32, 14, (30, 30, 46, 220), (50, 50, 70, 220), (250, 206, 92, 255), 3, shadow=False),
         "gauge_back", 14)
    for name, top, bottom in (("meter_blue", (120, 220, 255, 255), (30, 110, 230, 255)),
                              ("meter_red", (255, 150, 120, 255), (220, 30, 40, 255)),
                              # A full gauge turns gold.
                              ("meter_full", (255, 236, 130, 255), (240, 170, 20, 255))):
        img, d = canvas(128, 24)
        mask = Image.new("L", img.size, 0)
        ImageDraw.Draw(mask).rounded_rectangle(box(0, 0, 128, 24), s(10), fill=255)
        img.paste(vgradient(img.size[0], img.size[1], top, bottom), (0, 0), mask)
        ImageDraw.Draw(img).rounded_rectangle(box(4, 3, 124, 9), s(4), fill=(255, 255, 255, 90))
        save(img, name)
    save(rounded_panel(96, 96, 22, (20, 30, 40, 170), (10, 16, 24, 190), (255, 255, 255, 120), 2, shadow=False),
         "chat_back", 26)
    save(rounded_panel(64, 64, 12, (255, 255, 255, 40), (255, 255, 255, 30), (255, 255, 255, 60), 1, shadow=False),
         "chat_log", 14)
    save(rounded_panel(96, 96, 22, (20, 30, 40, 170), (10, 16, 24, 190), (255, 255, 255, 120), 2, shadow=False),
         "chat_panel", 26)


# ------------------------------------------------------------------ icons

def icon_share(color):
    img, d = canvas(64, 64)
    pts = [(46, 14), (18, 32), (46, 50)]
    d.line([(s(46), s(14)), (s(18), s(32)), (s(46), s(50))], fill=color, width=s(5))
    for x, y in pts:
        d.ellipse(box(x - 9, y - 9, x + 9, y + 9), fill=color)
    return img


def crown(fill, dark):
    img, d = canvas(64, 56)
    body = [(8, 44), (4, 14), (20, 28), (32, 6), (44, 28), (60, 14), (56, 44)]
    d.polygon([(s(x), s(y)) for x, y in body], fill=fill, outline=dark)
    d.line([(s(x), s(y)) for x, y in body + [body[0]]], fill=dark, width=s(3))
    d.rounded_rectangle(box(8, 42, 56, 52), s(3), fill=dark)
    for x, y in ((4, 14), (32, 6), (60, 14)):
        d.ellipse(box(x - 5, y - 5, x + 5, y + 5), fill=(255, 250, 230, 255), outline=dark, width=s(2))
    d.ellipse(box(27, 26, 37, 36), fill=(230, 40, 60, 255))
    return img


def icons():
    save(icon_share((255, 255, 255, 255)), "share")
    ios, d = canvas(64, 64)
    d.rounded_rectangle(box(16, 24, 48, 58), s(5), outline=(255, 255, 255, 255), width=s(5))
    d.rectangle(box(26, 20, 38, 30), fill=(0, 0, 0, 0))
    d.line([(s(32), s(6)), (s(32), s(40))], fill=(255, 255, 255, 255), width=s(5))
    d.polygon([(s(22), s(16)), (s(32), s(4)), (s(42), s(16))], fill=(255, 255, 255, 255))
    save(ios, "share_ios")
    save(icon_share((255, 255, 255, 255)), "share_android")
    save(crown((255, 214, 64, 255), (170, 110, 10, 255)), "crown1")
    save(crown((224, 228, 236, 255), (120, 126, 140, 255)), "crown2")
    save(crown((226, 150, 90, 255), (130, 70, 30, 255)), "crown3")
    save(crown((255, 240, 200, 255), (150, 70, 16, 255)), "icon_ranking")
    g, d = canvas(64, 64)
    d.ellipse(box(6, 6, 58, 58), fill=(90, 170, 255, 255), outline=(255, 255, 255, 255), width=s(4))
    d.polygon([(s(x), s(y)) for x, y in ((16, 20), (30, 14), (34, 26), (24, 36), (18, 30))], fill=(120, 210, 90, 255))
    d.polygon([(s(x), s(y)) for x, y in ((36, 34), (48, 30), (52, 42), (40, 50))], fill=(120, 210, 90, 255))
    d.arc(box(6, 20, 58, 44), 0, 360, fill=(255, 255, 255, 160), width=s(2))
    save(g, "icon_country")
    p, d = canvas(64, 64)
    d.ellipse(box(14, 4, 50, 40), fill=(240, 60, 70, 255), outline=(255, 255, 255, 255), width=s(4))
    d.polygon([(s(18), s(30)), (s(32), s(60)), (s(46), s(30))], fill=(240, 60, 70, 255))
    d.ellipse(box(25, 15, 39, 29), fill=(255, 255, 255, 255))
    save(p, "icon_prefecture")
    c, d = canvas(64, 64)
    d.rounded_rectangle(box(6, 8, 58, 44), s(12), fill=(255, 255, 255, 255))
    d.polygon([(s(16), s(40)), (s(14), s(56)), (s(30), s(42))], fill=(255, 255, 255, 255))
    for x in (20, 32, 44):
        d.ellipse(box(x - 4, 22, x + 4, 30), fill=(243, 132, 32, 255))
    save(c, "icon_chat")
    b, d = canvas(120, 120)
    d.ellipse(box(4, 6, 116, 118), fill=(0, 0, 0, 80))
    mask = Image.new("L", b.size, 0)
    ImageDraw.Draw(mask).ellipse(box(4, 2, 116, 114), fill=255)
    b.paste(vgradient(b.size[0], b.size[1], (190, 120, 255, 255), (90, 30, 170, 255)), (0, 0), mask)
    d = ImageDraw.Draw(b)
    d.ellipse(box(4, 2, 116, 114), outline=(255, 230, 120, 255), width=s(5))
    bolt = [(66, 14), (36, 62), (56, 62), (46, 104), (84, 50), (62, 50), (76, 14)]
    d.polygon([(s(x), s(y)) for x, y in bolt], fill=(255, 236, 90, 255), outline=(200, 120, 0, 255))
    save(b, "god_button")
    l, d = canvas(128, 128)
    for i in range(12):
        a = i / 12 * 2 * math.pi
        x, y = 64 + 44 * math.cos(a), 64 + 44 * math.sin(a)
        alpha = int(60 + 195 * i / 11)
        d.ellipse(box(x - 9, y - 9, x + 9, y + 9), fill=(255, 196, 84, alpha))
    save(l, "loading")
    a, d = canvas(64, 96)
    d.polygon([(s(x), s(y)) for x, y in ((20, 4), (44, 4), (44, 56), (60, 56), (32, 92), (4, 56), (20, 56))],
              fill=(255, 90, 60, 255), outline=(255, 255, 255, 255))
    save(a, "tutorial_arrow")
    # The same arrow pointing up, for what lies above a tutorial panel.
    save(a.transpose(Image.FLIP_TOP_BOTTOM), "tutorial_arrow_up")
    h, d = canvas(160, 100)
    h = rounded_panel(160, 100, 18, (120, 220, 120, 255), (40, 150, 70, 255), (255, 255, 255, 255), 4, gloss=True)
    save(h, "housead")


# ------------------------------------------------------------------ goblin

SKIN = (112, 190, 72, 255)
SKIN_DARK = (64, 128, 44, 255)
CLOTH = (150, 94, 52, 255)
OUTLINE = (40, 60, 30, 255)


def goblin_frame(bob=0.0, squash=0.0, step=0.0, tilt=0.0, eyes="open", lying=0.0, stars=0):
    W, H = 112, 128
    img, d = canvas(W, H)
    cx = 56
    base = 118
    # shadow
    d.ellipse(box(cx - 30, base - 6, cx + 30, base + 6), fill=(0, 0, 0, 70))
    body, bd = canvas(W, H)
    by = base - 8 - bob
    # legs
    for side, phase in ((-1, step), (1, -step)):
        lx = cx + side * 12 + phase * 8
        bd.rounded_rectangle(box(lx - 7, by - 22, lx + 7, by + 2), s(6), fill=SKIN_DARK, outline=OUTLINE, width=s(2))
        bd.ellipse(box(lx - 10, by - 4, lx + 10, by + 6), fill=(90, 60, 40, 255), outline=OUTLINE, width=s(2))
    # torso
    tw, th = 34 + squash * 6, 36 - squash * 6
    ty = by - 18
    bd.ellipse(box(cx - tw, ty - th, cx + tw, ty + 6), fill=SKIN, outline=OUTLINE, width=s(3))
    bd.ellipse(box(cx - tw * 0.55, ty - th * 0.7, cx + tw * 0.55, ty), fill=(150, 215, 110, 255))
    # loincloth
    bd.polygon([(s(cx - tw * 0.8), s(ty - 8)), (s(cx + tw * 0.8), s(ty - 8)), (s(cx + 14), s(ty + 6)),
                (s(cx), s(ty + 2)), (s(cx - 14), s(ty + 6))], fill=CLOTH, outline=OUTLINE)
    # arms
    for side, phase in ((-1, -step), (1, step)):
        ax = cx + side * (tw - 2)
        ay = ty - th * 0.55
        ex, ey = ax + side * 10, ay + 14 + phase * 6
        bd.line([(s(ax), s(ay)), (s(ex), s(ey))], fill=OUTLINE, width=s(11))
        bd.line([(s(ax), s(ay)), (s(ex), s(ey))], fill=SKIN, width=s(7))
        bd.ellipse(box(ex - 6, ey - 6, ex + 6, ey + 6), fill=SKIN, outline=OUTLINE, width=s(2))
    # head
    hy = ty - th - 14 + squash * 4
    hw = 30
    for side in (-1, 1):
        ear = [(cx + side * 18, hy - 6), (cx + side * 50, hy - 22), (cx + side * 24, hy + 8)]
        bd.polygon([(s(x), s(y)) for x, y in ear], fill=SKIN, outline=OUTLINE)
        bd.line([(s(x), s(y)) for x, y in ear + [ear[0]]], fill=OUTLINE, width=s(3))
        inner = [(cx + side * 22, hy - 4), (cx + side * 42, hy - 16), (cx + side * 25, hy + 3)]
        bd.polygon([(s(x), s(y)) for x, y in inner], fill=(230, 150, 150, 255))
    bd.ellipse(box(cx - hw, hy - 26, cx + hw, hy + 24), fill=SKIN, outline=OUTLINE, width=s(3))
    # face
    if eyes == "open":
        for side in (-1, 1):
            ex = cx + side * 11
            bd.ellipse(box(ex - 8, hy - 10, ex + 8, hy + 8), fill=(255, 255, 255, 255), outline=OUTLINE, width=s(2))
            bd.ellipse(box(ex - 3 + side, hy - 4, ex + 5 + side, hy + 5), fill=(30, 20, 20, 255))
            bd.ellipse(box(ex + side, hy - 3, ex + 3 + side, hy), fill=(255, 255, 255, 255))
        bd.arc(box(cx - 10, hy + 4, cx + 10, hy + 18), 20, 160, fill=OUTLINE, width=s(3))
        bd.polygon([(s(cx - 6), s(hy + 10)), (s(cx - 3), s(hy + 15)), (s(cx), s(hy + 10))], fill=(255, 255, 255, 255))
    elif eyes == "blink":
        for side in (-1, 1):
            ex = cx + side * 11
            bd.line([(s(ex - 7), s(hy)), (s(ex + 7), s(hy))], fill=OUTLINE, width=s(3))
        bd.arc(box(cx - 10, hy + 4, cx + 10, hy + 18), 20, 160, fill=OUTLINE, width=s(3))
    else:  # hit: crossed eyes, open mouth
        for side in (-1, 1):
            ex = cx + side * 11
            bd.line([(s(ex - 6), s(hy - 6)), (s(ex + 6), s(hy + 6))], fill=OUTLINE, width=s(3))
            bd.line([(s(ex - 6), s(hy + 6)), (s(ex + 6), s(hy - 6))], fill=OUTLINE, width=s(3))
        bd.ellipse(box(cx - 7, hy + 8, cx + 7, hy + 20), fill=(120, 30, 30, 255), outline=OUTLINE, width=s(2))
    # nose
    bd.ellipse(box(cx - 5, hy - 2, cx + 5, hy + 8), fill=SKIN_DARK)
    if lying:
        # A goblin lying down is as long as one standing is tall: shrink it to fit the frame.
        k = 1.0 - 0.34 * lying
        c = (s(cx), s(76))
        body = body.transform(body.size, Image.AFFINE, (1 / k, 0, c[0] - c[0] / k, 0, 1 / k, c[1] - c[1] / k),
                              resample=Image.BICUBIC)
    if tilt or lying:
        # Turned about the body's middle, then let down onto the ground.
        body = body.rotate(tilt + lying * 90, resample=Image.BICUBIC, center=(s(cx), s(76)))
        if lying:
            body = body.transform(body.size, Image.AFFINE, (1, 0, s(4 * lying), 0, 1, -s(34 * lying)), resample=Image.BICUBIC)
    img.alpha_composite(body)
    d = ImageDraw.Draw(img)
    for i in range(stars):
        a = i / max(1, stars) * 2 * math.pi + lying
        x, y = cx + 26 * math.cos(a) - 6, 70 + 8 * math.sin(a)
        star = [(x + 7 * math.cos(t * math.pi / 5) * (1 if t % 2 == 0 else 0.45),
                 y + 7 * math.sin(t * math.pi / 5) * (1 if t % 2 == 0 else 0.45)) for t in range(10)]
        d.polygon([(s(px), s(py)) for px, py in star], fill=(255, 230, 60, 255), outline=(200, 120, 0, 255))
    return img


def goblin():
    save(goblin_frame(), "goblin")
    # A slow breath, and a blink in one frame of six.
    idle = [dict(bob=0, squash=0), dict(bob=1, squash=0.3), dict(bob=2, squash=0.5), dict(bob=2, squash=0.5),
            dict(bob=1, squash=0.3, eyes="blink"), dict(bob=0, squash=0)]
    for i, f in enumerate(idle):
        save(goblin_frame(**f), "goblin_idle_%d" % i)
    walk = [dict(step=1, bob=2), dict(step=0, bob=0), dict(step=-1, bob=2), dict(step=0, bob=0)]
    for i, f in enumerate(walk):
        save(goblin_frame(**f), "goblin_walk_%d" % i)
    down = [dict(eyes="hit", squash=0.8, tilt=0), dict(eyes="hit", tilt=-25, bob=4),
            dict(eyes="hit", lying=0.7, stars=3), dict(eyes="hit", lying=1.0, stars=3)]
    for i, f in enumerate(down):
        save(goblin_frame(**f), "goblin_down_%d" % i)


# ------------------------------------------------------------------ world

def tree(d, x, y, r):
    d.ellipse(box(x - r * 0.9, y + r * 0.55, x + r * 0.9, y + r * 0.95), fill=(0, 0, 0, 50))
    d.rectangle(box(x - r * 0.15, y, x + r * 0.15, y + r * 0.8), fill=(110, 72, 40, 255))
    for dx, dy, k, c in ((-0.45, -0.1, 0.62, (50, 130, 60)), (0.45, -0.1, 0.62, (50, 130, 60)),
                         (0, -0.5, 0.7, (62, 150, 70)), (0, -0.2, 0.6, (76, 168, 80))):
        d.ellipse(box(x + dx * r - k * r, y + dy * r - k * r, x + dx * r + k * r, y + dy * r + k * r),
                  fill=c + (255,))
    d.ellipse(box(x - r * 0.3, y - r * 0.85, x + r * 0.05, y - r * 0.55), fill=(130, 200, 120, 200))


def world_map():
    rnd = random.Random(7)
    W, H = 720, 1280
    img = vgradient(W * SS, H * SS, (150, 205, 100, 255), (110, 180, 80, 255))
    d = ImageDraw.Draw(img)
    for _ in range(900):
        x, y = rnd.uniform(0, W), rnd.uniform(0, H)
        c = rnd.choice([(130, 190, 90), (170, 220, 120), (120, 176, 76)])
        d.line([(s(x), s(y)), (s(x + rnd.uniform(-2, 2)), s(y - rnd.uniform(4, 9)))], fill=c + (255,), width=s(1.2))
    # winding dirt paths
    for y0, amp, width in ((520, 70, 54), (860, 50, 40)):
        pts = [(x, y0 + amp * math.sin(x / 110.0 + y0)) for x in range(-20, W + 40, 10)]
        d.line([(s(x), s(y)) for x, y in pts], fill=(196, 160, 110, 255), width=s(width))
        d.line([(s(x), s(y)) for x, y in pts], fill=(214, 182, 130, 255), width=s(width - 14))
    # a pond
    d.ellipse(box(420, 980, 660, 1110), fill=(80, 150, 190, 255), outline=(220, 210, 170, 255), width=s(6))
    d.ellipse(box(460, 1000, 560, 1040), fill=(150, 210, 240, 180))
    for _ in range(120):
        x, y = rnd.uniform(10, W - 10), rnd.uniform(10, H - 10)
        c = rnd.choice([(255, 255, 255), (255, 220, 90), (255, 150, 180), (190, 160, 255)])
        d.ellipse(box(x - 3, y - 3, x + 3, y + 3), fill=c + (255,))
        d.ellipse(box(x - 1, y - 1, x + 1, y + 1), fill=(255, 200, 60, 255))
    for _ in range(14):
        x, y, r = rnd.uniform(20, W - 20), rnd.uniform(20, H - 20), rnd.uniform(10, 22)
        d.ellipse(box(x - r, y - r * 0.6, x + r, y + r * 0.6), fill=(150, 150, 150, 255), outline=(100, 100, 100, 255),
                  width=s(2))
        d.ellipse(box(x - r * 0.6, y - r * 0.5, x, y - r * 0.1), fill=(200, 200, 200, 255))
    # a ring of trees along the edges
    spots = [(rnd.uniform(0, W), rnd.choice([rnd.uniform(0, 120), rnd.uniform(H - 130, H)])) for _ in range(16)]
    spots += [(rnd.choice([rnd.uniform(-10, 50), rnd.uniform(W - 50, W + 10)]), rnd.uniform(0, H)) for _ in range(14)]
    for x, y in sorted(spots, key=lambda p: p[1]):
        tree(d, x, y, rnd.uniform(34, 52))
    save(img, "map", colours=256)


def god_back():
    W, H = 720, 1280
    img, d = canvas(W, H)
    cx, cy = W / 2, H * 0.32
    for i in range(24):
        a0 = i / 24 * 2 * math.pi
        a1 = a0 + math.pi / 24
        r = 1600
        d.polygon([(s(cx), s(cy)), (s(cx + r * math.cos(a0)), s(cy + r * math.sin(a0))),
                   (s(cx + r * math.cos(a1)), s(cy + r * math.sin(a1)))], fill=(255, 236, 150, 90))
    glow, gd = canvas(W, H)
    for k in range(10, 0, -1):
        rr = 40 * k
        gd.ellipse(box(cx - rr, cy - rr, cx + rr, cy + rr), fill=(255, 250, 210, 26))
    img.alpha_composite(glow)
    rnd = random.Random(3)
    for _ in range(10):
        x, y = rnd.uniform(0, W), rnd.uniform(H * 0.05, H * 0.6)
        for j in range(5):
            r = rnd.uniform(30, 60)
            d.ellipse(box(x + j * 30 - r, y - r * 0.6, x + j * 30 + r, y + r * 0.6), fill=(255, 255, 255, 120))
    tint = Image.new("RGBA", img.size, (120, 60, 160, 70))
    out = Image.alpha_composite(tint, img)
    save(out, "god_back", colours=256)


def thunder():
    # The thunder object stands 0.4 units (51 pixels) under the touched point
    # and the picture is drawn centred on it: the bolt comes down from the
    # top and strikes 51 pixels above the middle; the lower half stays clear.
    W, H = 192, 1408
    hit = H / 2 - 51
    img, d = canvas(W, H)
    rnd = random.Random(11)
    pts = [(W / 2 + rnd.uniform(-20, 20), 0)]
    y = 0
    while y < hit - 70:
        y += rnd.uniform(60, 100)
        pts.append((W / 2 + rnd.uniform(-46, 46), min(y, hit - 50)))
    pts.append((W / 2, hit))
    glow, gd = canvas(W, H)
    gd.line([(s(x), s(y)) for x, y in pts], fill=(180, 200, 255, 160), width=s(40))
    glow = glow.filter(ImageFilter.GaussianBlur(s(10)))
    img.alpha_composite(glow)
    d = ImageDraw.Draw(img)
    d.line([(s(x), s(y)) for x, y in pts], fill=(255, 250, 170, 255), width=s(14))
    d.line([(s(x), s(y)) for x, y in pts], fill=(255, 255, 255, 255), width=s(6))
    d.ellipse(box(W / 2 - 80, hit - 40, W / 2 + 80, hit + 40), fill=(255, 250, 200, 150))
    d.ellipse(box(W / 2 - 40, hit - 20, W / 2 + 40, hit + 20), fill=(255, 255, 255, 230))
    for i in range(10):
        a = i / 10 * 2 * math.pi
        d.line([(s(W / 2 + 30 * math.cos(a)), s(hit + 16 * math.sin(a))),
                (s(W / 2 + 90 * math.cos(a)), s(hit + 44 * math.sin(a)))], fill=(255, 240, 150, 220), width=s(4))
    save(img, "thunder", colours=256)


def title_back():
    W, H = 720, 1280
    img = vgradient(W * SS, H * SS, (120, 200, 255, 255), (255, 236, 200, 255))
    d = ImageDraw.Draw(img)
    rnd = random.Random(5)
    for _ in range(7):
        x, y = rnd.uniform(0, W), rnd.uniform(60, 520)
        for j in range(4):
            r = rnd.uniform(26, 50)
            d.ellipse(box(x + j * 34 - r, y - r * 0.6, x + j * 34 + r, y + r * 0.6), fill=(255, 255, 255, 200))
    for k, (base, c) in enumerate(((900, (150, 210, 110)), (1010, (120, 190, 90)), (1120, (96, 170, 76)))):
        pts = [(x, base + 60 * math.sin(x / (140 + 40 * k) + k * 2)) for x in range(-20, W + 40, 10)]
        d.polygon([(s(x), s(y)) for x, y in pts] + [(s(W + 40), s(H)), (s(-20), s(H))], fill=c + (255,))
    for i, x in enumerate((150, 580, 360)):
        g = goblin_frame(step=(i - 1) * 0.8, bob=i)
        g = g.resize((g.size[0] * 3 // 2, g.size[1] * 3 // 2), Image.LANCZOS)
        img.alpha_composite(g, (s(x) - g.size[0] // 2, s(1150 - i * 40) - g.size[1]))
    save(img, "title_back")


def main():
    os.makedirs(OUT, exist_ok=True)
    ui_frames()
    icons()
    goblin()
    world_map()
    god_back()
    thunder()
    title_back()
    with open(os.path.join(OUT, "slices.txt"), "w") as f:
        f.write("# picture  border kept unscaled when stretched (picture pixels)\n")
        for name in sorted(slices):
            f.write("%s %d\n" % (name, slices[name]))


main()
