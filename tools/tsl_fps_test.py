#!/usr/bin/env python3
"""The sample first-person boxes: every box laid along a line has right-angled unit axes, so its
faces wind outward (the back-face cull keeps them), and each strip of a model's texture holds its
own material's colour."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tsl_character as tc  # noqa: E402
import tsl_fps as fps  # noqa: E402


def sub(a, b):
    return [x - y for x, y in zip(a, b)]


def dot(a, b):
    return sum(x * y for x, y in zip(a, b))


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


# Forearms, stock, bolt and sling run every way: level, sloping, nearly and exactly upright.
LINES = [((0, 0, 0), (0, 1, 0)), ((0.09, 0.56, -0.14), (0.34, 0.3, -0.3)), ((0, 0.5, -0.036), (0, -0.33, -0.104)),
         ((0.018, 0.19, 0.018), (0.058, 0.165, -0.008)), ((0, 0, 0), (0.1, 0.05, 0.9)), ((0, 0, 0), (0, 0, -1))]


class SampleBoxTest(unittest.TestCase):
    def test_boxes_along_lines_are_right_handed_and_wind_outward(self):
        for a, b in LINES:
            with self.subTest(a=a, b=b):
                centre, axes, half, _cell = fps.limb(a, b, 0.07, 0.05, 0)
                side, along, up = axes
                for u in axes:
                    self.assertAlmostEqual(dot(u, u), 1.0, places=5)
                for u, v in ((side, along), (along, up), (up, side)):
                    self.assertAlmostEqual(dot(u, v), 0.0, places=5)
                self.assertAlmostEqual(dot(cross(side, along), up), 1.0, places=5)
                self.assertAlmostEqual(half[1] * 2, dot(sub(b, a), sub(b, a)) ** 0.5, places=5)
                vertices, indices = tc.cuboid_vertices(centre, axes, half)
                for k in range(0, len(indices), 3):
                    p, q, r = (vertices[i]['Position'] for i in indices[k:k + 3])
                    facing = cross(sub(q, p), sub(r, p))
                    self.assertGreater(dot(facing, sub(p, centre)), 0)
                    self.assertGreater(dot(facing, vertices[indices[k]]['Normal']), 0)

    def test_each_texture_strip_holds_its_material(self):
        class Writer:
            def obj(self, kind, value, **kw):
                return {'value': value, **kw}
        T = {'texture_mip_level': 'level', 'UInt8': 'byte', 'texture_image': 'image', 'texture': 'texture'}
        cells = [(fps.wool, fps.WOOL_RGB), (fps.skin, fps.SKIN_RGB), (fps.wood, fps.WOOD_RGB),
                 (fps.steel, fps.STEEL_RGB)]
        tex = fps.atlas(Writer(), T, 'probe', cells)['value']
        self.assertEqual((tex['Width'], tex['Height']), (fps.TEX_SIZE, fps.TEX_SIZE))
        level = tex['Images'][1]['value']['MIPLevels'][1]['values'][0]
        data = bytes(v['UInt8'] for v in level['PixelBytes'][1]['values'])
        self.assertEqual(level['Stride'] * fps.TEX_SIZE, len(data))
        strip = fps.TEX_SIZE // fps.CELLS
        for k, (_look, rgb) in enumerate(cells):
            texels = [data[y * level['Stride'] + 3 * x:y * level['Stride'] + 3 * x + 3]
                      for y in range(fps.TEX_SIZE) for x in range(k * strip, (k + 1) * strip)]
            mean = [sum(t[c] for t in texels) / len(texels) for c in range(3)]
            for c in range(3):
                self.assertLess(abs(mean[c] - rgb[c]), 0.12 * rgb[c] + 4, (k, mean, rgb))
            self.assertGreater(len(set(texels)), 4, k)  # woven, grained: not one flat colour


if __name__ == '__main__':
    unittest.main()
