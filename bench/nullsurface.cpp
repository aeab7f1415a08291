/*
 * Every drawing call ignores its arguments and adds one to the same count, whatever the
 * primitive's size.
 */
#include "bench/nullsurface.h"

namespace bench {

void NullSurface::clear(engine::Colour)
{
    ++m_primitives;
}

void NullSurface::setPoint(float, float, engine::Colour)
{
    ++m_primitives;
}

void NullSurface::drawLine(float, float, float, float, engine::Colour)
{
    ++m_primitives;
}

void NullSurface::drawCircle(float, float, float, engine::Colour)
{
    ++m_primitives;
}

} // namespace bench
