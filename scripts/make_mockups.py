#!/usr/bin/python3
"""Renders the default frame photographs into resources/Mock Ups with their mockups.json.

Each picture is an empty frame on a painted wall: the wall, the frame, its mat and the
shadows are drawn front-on in "wall space", then the whole scene is warped with a mild
homography into the camera's view. The insert's corners in mockups.json are the mat
opening's corners sent through that same homography, so they match the picture exactly.
Nothing is photographed: every pixel comes from this script, so the pictures are ours.
Six scenes: two per orientation, one on a light and one on a mid or dark wall; the first
three render byte for byte as before, each scene having its own seed.

Usage: /usr/bin/python3 scripts/make_mockups.py [OUTDIR]
Needs python3-numpy and python3-pil. The output is deterministic.
"""
import json
import math
import os
import sys

import numpy as np
from PIL import Image, ImageFilter

SQRT2 = math.sqrt(2.0)


# --- small helpers ---------------------------------------------------------------------

def smooth_noise(rng, h, w, cell_y, cell_x=None):
    """Zero-mean, unit-ish value noise with features about cell pixels across."""
    cell_x = cell_y if cell_x is None else cell_x
    gh, gw = max(3, int(h / cell_y) + 3), max(3, int(w / cell_x) + 3)
    grid = rng.standard_normal((gh, gw)).astype(np.float32)
    big = Image.fromarray(grid, mode='F').resize(
        (int(gw * cell_x), int(gh * cell_y)), Image.BICUBIC)
    a = np.asarray(big, dtype=np.float32)
    return a[cell_y:cell_y + h, cell_x:cell_x + w] if a.shape[0] >= h + cell_y and \
        a.shape[1] >= w + cell_x else a[:h, :w]


def fbm(rng, h, w, cells, weights):
    out = np.zeros((h, w), np.float32)
    for c, wt in zip(cells, weights):
        out += wt * smooth_noise(rng, h, w, c)
    return out / max(1e-6, float(np.std(out)))


def blur(a, radius):
    """Gaussian blur of a 0..1 float map through an 8-bit image (fine for shadows)."""
    im = Image.fromarray(np.clip(a * 255.0 + 0.5, 0, 255).astype(np.uint8), mode='L')
    return np.asarray(im.filter(ImageFilter.GaussianBlur(radius)), np.float32) / 255.0


def solve_homography(dst, src):
    """Coefficients (a..h) mapping each dst (x, y) onto its src (u, v)."""
    rows, rhs = [], []
    for (x, y), (u, v) in zip(dst, src):
        rows.append([x, y, 1, 0, 0, 0, -u * x, -u * y]); rhs.append(u)
        rows.append([0, 0, 0, x, y, 1, -v * x, -v * y]); rhs.append(v)
    return np.linalg.solve(np.array(rows, float), np.array(rhs, float)).tolist()


def apply_homography(c, x, y):
    d = c[6] * x + c[7] * y + 1.0
    return (c[0] * x + c[1] * y + c[2]) / d, (c[3] * x + c[4] * y + c[5]) / d


def rgb(hex_colour):
    return np.array([int(hex_colour[i:i + 2], 16) / 255.0 for i in (1, 3, 5)], np.float32)


def to_linear(c):
    return np.power(c, 2.2)


def to_srgb(a):
    return np.power(np.clip(a, 0.0, 1.0), 1.0 / 2.2)


def box_mask(h, w, x0, y0, x1, y1):
    """Coverage of the box [x0, x1) x [y0, y1) per pixel, with fractional edges."""
    xs = np.arange(w, dtype=np.float32)
    ys = np.arange(h, dtype=np.float32)
    cx = np.clip(np.minimum(xs + 1, x1) - np.maximum(xs, x0), 0, 1)
    cy = np.clip(np.minimum(ys + 1, y1) - np.maximum(ys, y0), 0, 1)
    return cy[:, None] * cx[None, :]


# --- materials -------------------------------------------------------------------------

def wall(rng, h, w, colour, light_xy, texture):
    """Painted wall and the smooth light falling on it (for whatever else stands there)."""
    base = to_linear(rgb(colour))
    # broad, faint mottling of a hand-painted wall
    mottle = fbm(rng, h, w, [520, 180, 60], [1.0, 0.5, 0.25])
    # fine relief of the plaster under the paint, lit from the light's side
    relief = fbm(rng, h, w, [90, 26, 8, 3], [1.0, 0.55, 0.3, 0.12])
    gy, gx = np.gradient(relief)
    lx, ly = light_xy
    emboss = (gx * lx + gy * ly) * texture
    ys, xs = np.mgrid[0:h, 0:w].astype(np.float32)
    # a window up and to the side: a broad pool of light and a falloff away from it
    px, py = w * (0.5 + 0.75 * lx), h * (0.5 + 0.75 * ly)
    dist = np.sqrt(((xs - px) / w) ** 2 + ((ys - py) / h) ** 2)
    light = 1.12 - 0.5 * np.clip(dist / 1.5, 0, 1) ** 1.2
    light *= 1.0 - 0.08 * (ys / h)
    shade = light * (1.0 + 0.012 * mottle + emboss)
    return base[None, None, :] * shade[..., None], light


def wood_strip(rng, along, across, palette, grain_scale):
    """A strip of wood (across rows x along columns) with its grain running along."""
    dark, mid, light = (to_linear(rgb(c)) for c in palette)
    warp = smooth_noise(rng, across, along, 12, 260) * 2.2 + smooth_noise(rng, across, along, 4, 70) * 0.5
    ys = np.arange(across, dtype=np.float32)[:, None]
    rings = np.sin((ys / grain_scale + warp) * 2 * math.pi)
    rings = 0.5 + 0.5 * np.sign(rings) * np.abs(rings) ** 0.6
    fibres = smooth_noise(rng, across, along, 1, 40)
    pores = np.clip(smooth_noise(rng, across, along, 1, 6) - 1.4, 0, None)
    t = np.clip(0.35 + 0.45 * rings + 0.08 * fibres, 0, 1)[..., None]
    col = np.where(t < 0.5, dark + (mid - dark) * (t / 0.5), mid + (light - mid) * ((t - 0.5) / 0.5))
    col *= (1.0 - 0.25 * pores)[..., None]
    return col.astype(np.float32)


def satin(rng, along, across, colour='#1b1a19'):
    """Satin paint on the moulding: black by default, or the scene's 'paint' colour."""
    n = smooth_noise(rng, across, along, 2, 30) * 0.08 + smooth_noise(rng, across, along, 20, 200) * 0.05
    base = to_linear(rgb(colour))
    return (base[None, None, :] * (1.0 + n)[..., None]).astype(np.float32)


def profile(s):
    """Moulding height across its width, s = 0 at the outer edge to 1 at the lip."""
    outer = np.clip(s / 0.22, 0, 1)
    rounded = np.sin(outer * math.pi / 2)
    lip = np.where(s > 0.84, 0.55 + 0.45 * np.clip((1.0 - s) / 0.16, 0, 1), 1.0)
    return rounded * lip - 0.08 * np.clip((s - 0.3) / 0.5, 0, 1)


# --- the scene -------------------------------------------------------------------------

def render_scene(rng, cfg):
    sw, sh = cfg['scene']
    lx, ly = cfg['light']
    img, light = wall(rng, sh, sw, cfg['wall'], (lx, ly), cfg['texture'])

    ox0, oy0 = cfg['opening_xy']
    ow, oh = cfg['opening_wh']
    m_side, m_top, m_bottom = cfg['mat']
    fw = cfg['moulding']
    # mat box (inside the moulding) and frame box (outer edge of the moulding)
    mx0, my0, mx1, my1 = ox0 - m_side, oy0 - m_top, ox0 + ow + m_side, oy0 + oh + m_bottom
    fx0, fy0, fx1, fy1 = mx0 - fw, my0 - fw, mx1 + fw, my1 + fw

    if cfg.get('skirting'):
        ys0, board = cfg['skirting']
        rows = np.arange(sh, dtype=np.float32)
        paint = to_linear(rgb('#eeece6'))
        sk = np.zeros((sh, 3), np.float32) + paint
        t = (rows - ys0) / board
        # a rounded top moulding, a dark joint under it, then the flat board
        sk *= (0.9 + 0.16 * np.clip(1 - np.abs(t - 0.04) / 0.05, 0, 1)
               - 0.22 * np.clip(1 - np.abs(t - 0.12) / 0.02, 0, 1)
               - 0.05 * np.clip(t, 0, 1))[:, None]
        on = (rows >= ys0)[:, None, None]
        lightx = light[..., None]
        img = np.where(on, sk[:, None, :] * (0.75 + 0.25 * lightx), img)
        # a strip of oak floor seen at a grazing angle below the board
        fy = ys0 + board
        if fy < sh:
            floor = wood_strip(rng, sw, sh - fy, ('#6e4d2f', '#8f6a45', '#a8835a'), 2.5)
            floor *= (0.55 + 0.25 * np.clip((rows[fy:] - fy) / 80.0, 0, 1))[:, None, None]
            img[fy:] = floor * (0.8 + 0.2 * lightx[fy:])
        # the wall darkens a little just above the board
        ao = np.clip(1 - (ys0 - rows) / 30.0, 0, 1) * (rows < ys0)
        img *= (1.0 - 0.18 * ao ** 2)[:, None, None]

    # drop shadow of the frame: soft and offset away from the light, plus a contact shadow
    silhouette = box_mask(sh, sw, fx0, fy0, fx1, fy1)
    size = max(fx1 - fx0, fy1 - fy0)
    dx, dy = -lx * size * 0.026, -ly * size * 0.03
    shifted = box_mask(sh, sw, fx0 + dx, fy0 + dy, fx1 + dx, fy1 + dy)
    soft = blur(shifted, size * 0.02)
    contact = blur(box_mask(sh, sw, fx0 + dx * 0.2, fy0 + dy * 0.2, fx1 + dx * 0.2, fy1 + dy * 0.2),
                   size * 0.004)
    img *= (1.0 - 0.5 * soft - 0.3 * contact)[..., None]

    # the moulding: each pixel belongs to the side it is nearest to, which mitres the corners
    ys, xs = np.mgrid[0:sh, 0:sw].astype(np.float32)
    xc, yc = xs + 0.5, ys + 0.5
    d = np.stack([yc - fy0, fy1 - yc, xc - fx0, fx1 - xc])  # top, bottom, left, right
    side = np.argmin(d, axis=0)
    dist = np.min(d, axis=0)
    in_band = (silhouette > 0) & (dist < fw) & (dist >= -1)
    s = np.clip(dist / fw, 0, 1)
    p = profile(s)
    slope = np.gradient(profile(np.linspace(0, 1, 512)))[np.clip((s * 511).astype(int), 0, 511)] * 512
    normals = np.array([[0, -1], [0, 1], [-1, 0], [1, 0]], np.float32)
    facing = normals[side, 0] * lx + normals[side, 1] * ly
    lit = np.clip(0.72 + 0.28 * p + 0.11 * slope * facing, 0.25, 1.45)
    along_len = int(max(fx1 - fx0, fy1 - fy0)) + 4
    mat_tex = []
    for k in range(4):
        if cfg['wood']:
            mat_tex.append(wood_strip(rng, along_len, int(fw) + 4, cfg['wood'], cfg['grain']))
        else:
            mat_tex.append(satin(rng, along_len, int(fw) + 4, cfg.get('paint', '#1b1a19')))
    moulding = np.zeros((sh, sw, 3), np.float32)
    for k in range(4):
        sel = in_band & (side == k)
        yy, xx = np.nonzero(sel)
        across = np.clip(dist[sel].astype(int), 0, int(fw) + 3)
        along = (xx - int(fx0)) if k < 2 else (yy - int(fy0))
        moulding[sel] = mat_tex[k][across, np.clip(along, 0, along_len - 1)]
    if not cfg['wood']:
        # satin paint picks up a soft highlight on the faces turned to the light
        sheen = np.clip(slope * facing, 0, 4) ** 2 * 0.006 + 0.012 * p
        moulding += sheen[..., None]
    moulding *= lit[..., None]
    cover = np.clip(silhouette * (dist < fw), 0, 1)[..., None]
    img = img * (1 - cover) + moulding * cover

    # the mat: white board, shaded where the moulding's lip shades it, with a bevelled cut
    mat_col = to_linear(rgb(cfg.get('mat_colour', '#f2f0ea')))
    paper = 1.0 + 0.012 * smooth_noise(rng, sh, sw, 2) + 0.01 * smooth_noise(rng, sh, sw, 30)
    dm = np.stack([yc - my0, my1 - yc, xc - mx0, mx1 - xc])
    lip_shadow = (np.exp(-dm[0] / (fw * 0.35)) * (0.22 + 0.18 * max(0, -ly))
                  + np.exp(-dm[2] / (fw * 0.35)) * (0.12 + 0.18 * max(0, -lx))
                  + np.exp(-dm[3] / (fw * 0.35)) * (0.10 + 0.18 * max(0, lx))
                  + np.exp(-dm[1] / (fw * 0.3)) * 0.08)
    mat = mat_col[None, None, :] * (paper * (1.0 - lip_shadow))[..., None]
    inside_mat = (xc >= mx0) & (xc < mx1) & (yc >= my0) & (yc < my1)
    # light falls across the mat the way it falls across the wall
    wall_light = cfg['mat_light']
    mat *= (1.0 + wall_light * (0.5 - (xc - mx0) / (mx1 - mx0)) * (-lx)
            + wall_light * (0.5 - (yc - my0) / (my1 - my0)) * (-ly))[..., None]
    bevel = cfg['bevel']
    do = np.stack([oy0 - yc, yc - (oy0 + oh), ox0 - xc, xc - (ox0 + ow)])  # outside the opening
    ring = inside_mat & (np.max(do, axis=0) < bevel) & (np.max(do, axis=0) >= 0)
    bside = np.argmax(do, axis=0)
    # a bevel at the bottom faces up towards the light, the top one faces away
    bevel_faces = np.array([[0, 1], [0, -1], [1, 0], [-1, 0]], np.float32)
    bf = bevel_faces[bside, 0] * -lx + bevel_faces[bside, 1] * -ly
    core = to_linear(rgb('#fbfaf6'))[None, None, :] * (0.93 + 0.12 * bf)[..., None]
    mat = np.where(ring[..., None], core, mat)
    img = np.where(inside_mat[..., None], mat, img)

    # the backing board inside the opening (the poster covers it)
    opening = (xc >= ox0) & (xc < ox0 + ow) & (yc >= oy0) & (yc < oy0 + oh)
    back = to_linear(rgb('#d9d6cf')) * (1.0 - 0.25 * np.exp(-(yc - oy0) / 10.0)
                                        - 0.15 * np.exp(-(xc - ox0) / 10.0))[..., None]
    img = np.where(opening[..., None], back, img)
    return img, [(ox0, oy0), (ox0 + ow, oy0), (ox0 + ow, oy0 + oh), (ox0, oy0 + oh)]


def photograph(cfg, seed):
    rng = np.random.default_rng(seed)
    W, H = cfg['size']
    margin = cfg['margin']
    sw, sh = W + 2 * margin, H + 2 * margin
    cfg = dict(cfg, scene=(sw, sh))
    scene, opening = render_scene(rng, cfg)

    # the camera: a little off to one side (yaw) and a little low (pitch)
    yaw, pitch = cfg['yaw'] * H, cfg['pitch'] * W
    view = [(-margin + pitch, -margin - yaw), (W + margin - pitch, -margin + yaw),
            (W + margin, H + margin - yaw), (-margin, H + margin + yaw)]
    scene_corners = [(0, 0), (sw, 0), (sw, sh), (0, sh)]
    out_to_scene = solve_homography(view, scene_corners)
    scene_to_out = solve_homography(scene_corners, view)

    srgb = Image.fromarray((to_srgb(scene) * 255.0 + 0.5).astype(np.uint8), 'RGB')
    shot = srgb.transform((W, H), Image.PERSPECTIVE, out_to_scene, Image.BICUBIC)
    shot = shot.filter(ImageFilter.GaussianBlur(0.55))

    a = np.asarray(shot, np.float32) / 255.0
    ys, xs = np.mgrid[0:H, 0:W].astype(np.float32)
    r2 = ((xs - W / 2) / (W / 2)) ** 2 + ((ys - H / 2) / (H / 2)) ** 2
    a *= (1.0 - 0.13 * r2)[..., None]
    a = a + (a - a * a) * 0.12  # a gentle tone curve lifts the mid-tones
    grain = rng.standard_normal((H, W)).astype(np.float32) * 0.006
    a += grain[..., None] + rng.standard_normal((H, W, 3)).astype(np.float32) * 0.003
    a *= cfg.get('grade', np.ones(3, np.float32))
    out = Image.fromarray(np.clip(a * 255.0 + 0.5, 0, 255).astype(np.uint8), 'RGB')

    corners = []
    for x, y in opening:
        u, v = apply_homography(scene_to_out, x, y)
        corners.append([u / W, v / H])
    return out, corners


SCENES = [
    # One per orientation, light and mid walls.
    {
        'file': 'Oak frame on a white wall.jpg', 'name': 'Oak frame on a white wall',
        'orientation': 'portrait', 'size': (1500, 2000), 'margin': 60,
        'wall': '#e9e5dc', 'texture': 0.10, 'light': (-0.55, -0.8), 'mat_light': 0.03,
        'opening_xy': (530, 500), 'opening_wh': (560, round(560 * SQRT2)),
        'mat': (112, 112, 128), 'moulding': 58, 'bevel': 5,
        'wood': ('#8a6238', '#b48a57', '#cfa774'), 'grain': 9.0,
        'skirting': (1900, 150), 'yaw': 0.012, 'pitch': 0.006,
        'grade': np.array([1.0, 0.99, 0.965], np.float32),
    },
    {
        'file': 'Black frame on a sage wall.jpg', 'name': 'Black frame on a sage wall',
        'orientation': 'landscape', 'size': (2000, 1500), 'margin': 60,
        'wall': '#a7b19c', 'texture': 0.12, 'light': (0.6, -0.75), 'mat_light': 0.03,
        'opening_xy': (640, 420), 'opening_wh': (840, round(840 / SQRT2)),
        'mat': (104, 104, 118), 'moulding': 34, 'bevel': 5,
        'wood': None, 'grain': 0,
        'skirting': (1440, 140), 'yaw': -0.010, 'pitch': 0.004,
        'grade': np.array([1.0, 1.0, 0.98], np.float32),
    },
    {
        'file': 'Walnut frame on a plaster wall.jpg', 'name': 'Walnut frame on a plaster wall',
        'orientation': 'square', 'size': (1800, 1800), 'margin': 60,
        'wall': '#d6bfae', 'texture': 0.30, 'light': (-0.7, -0.65), 'mat_light': 0.03,
        'opening_xy': (580, 500), 'opening_wh': (760, 760),
        'mat': (124, 124, 136), 'moulding': 52, 'bevel': 5,
        'wood': ('#3e2616', '#5e3c23', '#7a5333'), 'grain': 7.0,
        'skirting': None, 'yaw': 0.007, 'pitch': -0.004,
        'grade': np.array([1.0, 0.985, 0.96], np.float32),
    },
    # The second set: the other wall tone for each orientation.
    {
        'file': 'White frame on a charcoal wall.jpg', 'name': 'White frame on a charcoal wall',
        'orientation': 'portrait', 'size': (1500, 2000), 'margin': 60,
        'wall': '#3b3e42', 'texture': 0.14, 'light': (0.5, -0.85), 'mat_light': 0.04,
        'opening_xy': (560, 560), 'opening_wh': (500, round(500 * SQRT2)),
        'mat': (100, 100, 116), 'moulding': 40, 'bevel': 5,
        'wood': None, 'paint': '#f1efea', 'grain': 0,
        'skirting': None, 'yaw': -0.009, 'pitch': 0.005,
        'grade': np.array([0.99, 1.0, 1.02], np.float32),
    },
    {
        'file': 'Oak frame on a navy wall.jpg', 'name': 'Oak frame on a navy wall',
        'orientation': 'landscape', 'size': (2000, 1500), 'margin': 60,
        'wall': '#27354a', 'texture': 0.12, 'light': (-0.6, -0.7), 'mat_light': 0.04,
        'opening_xy': (620, 400), 'opening_wh': (860, round(860 / SQRT2)),
        'mat': (96, 96, 110), 'moulding': 46, 'bevel': 5,
        'wood': ('#8a6238', '#b48a57', '#cfa774'), 'grain': 8.0,
        'skirting': (1430, 150), 'yaw': 0.011, 'pitch': -0.004,
        'grade': np.array([1.0, 0.99, 0.97], np.float32),
    },
    {
        'file': 'Black frame on a white wall.jpg', 'name': 'Black frame on a white wall',
        'orientation': 'square', 'size': (1800, 1800), 'margin': 60,
        'wall': '#efeee9', 'texture': 0.08, 'light': (0.65, -0.7), 'mat_light': 0.03,
        'opening_xy': (560, 470), 'opening_wh': (800, 800),
        'mat': (110, 110, 124), 'moulding': 30, 'bevel': 5,
        'wood': None, 'grain': 0,
        'skirting': (1700, 130), 'yaw': -0.006, 'pitch': 0.005,
        'grade': np.array([1.0, 1.0, 0.985], np.float32),
    },
]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, '..', 'resources', 'Mock Ups')
    os.makedirs(out_dir, exist_ok=True)
    library = []
    for i, cfg in enumerate(SCENES):
        img, corners = photograph(cfg, seed=1000 + i)
        path = os.path.join(out_dir, cfg['file'])
        img.save(path, 'JPEG', quality=90, optimize=True)
        library.append({'name': cfg['name'], 'file': cfg['file'],
                        'orientation': cfg['orientation'], 'corners_frac': corners})
        print(f"{cfg['file']}: {img.size[0]}x{img.size[1]} {os.path.getsize(path)} bytes corners {corners}")
    with open(os.path.join(out_dir, 'mockups.json'), 'w', encoding='utf-8') as f:
        json.dump(library, f, indent=2, ensure_ascii=True)


if __name__ == '__main__':
    main()
