/*
 * Keeps figures in the order they arrive and carries them between processes through a
 * tab-separated text file. appendTo writes after whatever the file already holds, and loadFrom
 * adds to what is in memory, so several runs can end up in one list. The order matters, because
 * find returns the first match.
 */
#include "bench/results.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace bench {
namespace {

// Tabs and line breaks would break the file's format.
std::string flatten(std::string text)
{
    std::replace_if(text.begin(), text.end(), [](char c) { return c == '\t' || c == '\n'; }, ' ');
    return text;
}

} // namespace

void Results::add(std::string id, std::string platform, double value, std::string text)
{
    m_figures.push_back({std::move(id), std::move(platform), value, std::move(text)});
}

const Figure *Results::find(const std::string &id, const std::string &platform) const
{
    const auto it = std::find_if(m_figures.begin(), m_figures.end(), [&](const Figure &f) {
        return f.id == id && (platform.empty() || f.platform == platform);
    });
    // Points into the vector, so a later add or loadFrom may leave it dangling.
    return it == m_figures.end() ? nullptr : &*it;
}

std::vector<std::string> Results::platforms() const
{
    std::vector<std::string> out;
    for (const Figure &f : m_figures) {
        if (std::find(out.begin(), out.end(), f.platform) == out.end())
            out.push_back(f.platform);
    }
    return out;
}

bool Results::appendTo(const std::string &path) const
{
    std::ofstream file(path, std::ios::app);
    if (!file)
        return false;
    for (const Figure &f : m_figures) {
        char value[64];
        // Seventeen significant digits let strtod restore exactly the same double.
        std::snprintf(value, sizeof value, "%.17g", f.value);
        file << flatten(f.id) << '\t' << flatten(f.platform) << '\t' << value << '\t' << flatten(f.text)
             << '\n';
    }
    return bool(file);
}

bool Results::loadFrom(const std::string &path)
{
    std::ifstream file(path);
    if (!file)
        return false;
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        Figure f;
        std::string value;
        // A line with fewer than three fields is skipped and loading goes on. The text may be
        // empty, so its read below is not checked.
        if (!std::getline(fields, f.id, '\t') || !std::getline(fields, f.platform, '\t')
            || !std::getline(fields, value, '\t'))
            continue;
        std::getline(fields, f.text);
        f.value = std::strtod(value.c_str(), nullptr);
        m_figures.push_back(std::move(f));
    }
    return true;
}

} // namespace bench
