"""At a fractional scale (GNOME at 125 %), the canvas covers the output and is
crisp: the ring that "Ready!" draws is one ring of one-pixel points round
the output's centre in device pixels, at the radius its twips make at that
scale, and nothing else is lit. The window learns its scale only after it
is made, so a canvas that kept the scale it guessed first would draw the
ring elsewhere, larger, or blurred."""

import pytest

from harness import matrix
from harness.program import RING_TWIPS, type_ring_and_ready, wait_dialog_over_canvas
from harness.screen import SCREEN_HEIGHT, SCREEN_WIDTH, Rect, ring_only
from harness.waits import wait_until

pytestmark = pytest.mark.parametrize("desktop", matrix.desktops_running(__file__), indirect=True)

# Twips per logical pixel at the 96 DPI of every Wayland output.
TWIPS_PER_PIXEL = 15


def test_ring_is_crisp_and_centred(desktop, quorlith):
    scale = desktop.row.scale
    program = quorlith()
    shot, face = wait_dialog_over_canvas(desktop, program, active=False)
    width, height = round(SCREEN_WIDTH * scale), round(SCREEN_HEIGHT * scale)
    # The canvas, in its face colour, reaches every corner of the output.
    for x, y in ((0, 0), (width - 20, 0), (0, height - 20), (width - 20, height - 20)):
        corner = Rect(x, y, 20, 20)
        assert shot.count(face, 0, corner) == 400, \
            f"at a scale of {scale} the canvas should cover the output, but the corner {corner} is not all its " \
            f"face colour {face} ({shot.path})"
    # The compositor gives the new dialog the keyboard (its policy).
    type_ring_and_ready(desktop)

    centre = (width // 2, height // 2)
    radius = RING_TWIPS / TWIPS_PER_PIXEL * scale
    # Pixel centres of a one-pixel ring lie within two pixels of its radius.
    least, most = radius - 2, radius + 2

    def ring(name):
        return ring_only(desktop.screenshot(name), centre, least, most, 100, away=desktop.pointer_area())

    assert wait_until(lambda: ring("ring")[0], 10, interval=0.2), \
        f"at a scale of {scale} the canvas should show the ring {least:.1f} to {most:.1f} px round the output's " \
        f"centre {centre} and nothing else; {ring('ring-checked')[1]}"
    assert program.running(), f"the program {program.state()}"
