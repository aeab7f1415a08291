"""At a fractional scale (GNOME at 125 %), the canvas covers the output and is
crisp. The window learns its scale only after it is made; a canvas that kept
the scale it guessed first (the output's whole-number scale, 2) drew its
image for that scale, larger than the output and off its centre.

What the user sees: the canvas in its face colour reaching every corner,
and after "Ready!" the ring round the output's centre, nothing else lit.
Nested, mutter shows its output at its logical size, so the screenshot
cannot show single device pixels; what makes them crisp is read from the
program's own protocol log: every buffer of the canvas is the output's
size in device pixels, which the compositor shows one to one."""

import pytest

from harness import matrix
from harness.program import RING_LEAST, RING_MOST, type_ring_and_ready, wait_dialog_over_canvas
from harness.screen import SCREEN_HEIGHT, SCREEN_WIDTH, Rect, ring_only, without
from harness.waits import wait_until

pytestmark = pytest.mark.parametrize("desktop", matrix.desktops_running(__file__), indirect=True)


def test_canvas_covers_and_is_crisp(desktop, quorlith):
    scale = desktop.row.scale
    program = quorlith()
    shot, face = wait_dialog_over_canvas(desktop, program, active=False)
    pointer = desktop.pointer_area()
    for x, y in ((0, 0), (SCREEN_WIDTH - 20, 0), (0, SCREEN_HEIGHT - 20), (SCREEN_WIDTH - 20, SCREEN_HEIGHT - 20)):
        corner = Rect(x, y, 20, 20)
        xs, ys, _ = shot.lit(face, 0, corner)
        assert not without(pointer, xs, ys).any(), \
            f"at a scale of {scale} the canvas should cover the output, but the corner {corner} is not all its " \
            f"face colour {face} ({shot.path})"

    # The compositor gives the new dialog the keyboard (its policy).
    type_ring_and_ready(desktop)
    centre = (SCREEN_WIDTH // 2, SCREEN_HEIGHT // 2)

    def ring(name):
        # Shown at the logical size, a one-pixel ring may light a pixel more
        # on either side.
        return ring_only(desktop.screenshot(name), centre, RING_LEAST - 1, RING_MOST + 1, 100,
                         away=desktop.pointer_area())

    assert wait_until(lambda: ring("ring")[0], 10, interval=0.2), \
        f"at a scale of {scale} the canvas should show the ring round the output's centre {centre} and nothing " \
        f"else; {ring('ring-checked')[1]}"

    device = (round(SCREEN_WIDTH * scale), round(SCREEN_HEIGHT * scale))
    sizes = program.buffer_sizes()
    # The canvas's buffers are the large ones; the dialog's are smaller.
    canvas = [size for size in sizes if size[0] >= SCREEN_WIDTH or size[1] >= SCREEN_HEIGHT]
    assert canvas and all(size == device for size in canvas), \
        f"at a scale of {scale} every buffer of the canvas should be the output's {device[0]} x {device[1]} device " \
        f"pixels; the program made buffers of {sorted(set(canvas))} ({program.log})"
    assert program.running(), f"the program {program.state()}"
