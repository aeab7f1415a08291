#pragma once

#include <string>
#include <vector>

namespace bench {

// One measured figure. `id` names what was measured ("c/point", ...),
// `platform` where (the Qt platform plugin: "offscreen" or "xcb"); `text`
// carries figures that are words, such as the CPU model.
struct Figure
{
    std::string id;
    std::string platform;
    double value = 0;
    std::string text;
};

// The figures of one or more benchmark processes. Each process appends its
// own to a file, so the offscreen and the X11 run end up in one table.
class Results
{
public:
    void add(std::string id, std::string platform, double value, std::string text = {});

    // The figure measured on `platform`, or, with an empty platform, the
    // first one of that id; nullptr when there is none.
    const Figure *find(const std::string &id, const std::string &platform = {}) const;
    const std::vector<Figure> &figures() const { return m_figures; }
    // The platforms in the order their first figure came.
    std::vector<std::string> platforms() const;

    // One figure a line, tab-separated. Both return false when the file
    // cannot be used.
    bool appendTo(const std::string &path) const;
    bool loadFrom(const std::string &path);

private:
    std::vector<Figure> m_figures;
};

} // namespace bench
