#pragma once

#include <string>
#include <vector>

// Raster speed of the canvas surface: nanoseconds per drawn pixel for bound
// lines, free lines and circles, next to a loop that only stores the same
// pixels into an image of the same size and format. The store loop is what
// memory allows for that pattern of pixels; the ratio is drawing / storing.
//
// Each workload is a fixed set of primitives (the same on every run), drawn
// on the benchmark canvas. The pixels each primitive lights are found once
// beforehand by drawing it alone on black; the store loop then writes
// exactly those pixels, primitive by primitive. Both are timed in chunks of
// a few primitives, each chunk at the fastest of `passes`, so a pass that
// the machine interrupts does not count against drawing more than against
// storing.
namespace bench {

struct RasterSpeed
{
    std::string workload;  // "line bound", "circle, pen 5", ...
    double pixelsEach = 0; // pixels a primitive lights, on average
    double drawnNs = 0;    // per pixel, drawn by the canvas surface
    double storedNs = 0;   // per pixel, stored by the plain loop

    double ratio() const { return drawnNs / storedNs; }
};

std::vector<RasterSpeed> measureRasterSpeed(int passes);

} // namespace bench
