#pragma once

#include "engine/surface.h"

#include <cstdint>

namespace bench {

// A surface that draws nothing, so the engine's own cost can be measured.
// It counts the primitives it is handed (the clear included).
class NullSurface : public engine::Surface
{
public:
    void clear(engine::Colour background) override;
    void setPoint(float x, float y, engine::Colour colour) override;
    void drawLine(float x1, float y1, float x2, float y2, engine::Colour colour) override;
    void drawCircle(float x, float y, float radius, engine::Colour colour) override;

    std::uint64_t primitives() const { return m_primitives; }

private:
    std::uint64_t m_primitives = 0;
};

} // namespace bench
