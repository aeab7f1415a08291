/*
 * Turns a set of measured figures into one Markdown text. markdownReport works out which platforms
 * get columns of their own, then passes one string stream through the section writers, so the
 * order of those calls is the order of the sections. The writers look figures up by ids built from
 * a section prefix, a case name and sometimes a probe name, so these strings must match the ones
 * the figures were stored under. A table cell without a figure reads "n/a", while the latency,
 * step and problem sections are left out when there is nothing to base them on.
 */
#include "bench/report.h"

#include "bench/cases.h"

#include <cstdio>
#include <sstream>

namespace bench {
namespace {

// The pattern must hold exactly one conversion, and it must take a double; anything else is
// undefined behaviour. A result over 63 characters is cut short rather than written past the
// buffer.
std::string format(const char *pattern, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// The value of a figure, formatted, or "n/a" when it was not measured.
std::string cell(const Results &results, const std::string &id, const std::string &platform,
                 std::string (*show)(double))
{
    // The (a), (b) and (e) cells pass an empty platform, so they show the first figure with that
    // id, whichever platform recorded it.
    const Figure *f = results.find(id, platform);
    return f ? show(f->value) : std::string("n/a");
}

std::string ratio(double value)
{
    return format("%.2f", value);
}

std::string ms(double value)
{
    return format("%.2f", value);
}

// Takes a share, not a percentage: 0.25 becomes "25 %".
std::string percent(double value)
{
    return format("%.0f %%", value * 100);
}

std::string us(double value)
{
    return format("%.1f", value);
}

std::string count(double value)
{
    return format("%.0f", value);
}

// The platforms that measured an event loop, in the order they ran.
std::vector<std::string> loopPlatforms(const Results &results)
{
    std::vector<std::string> out;
    for (const std::string &platform : results.platforms()) {
        for (const Figure &f : results.figures()) {
            // rfind with position 0 can match only at the start, so this is a prefix test. One
            // matching figure is enough, and the break keeps a platform from being listed twice.
            if (f.platform == platform && (f.id.rfind("c/", 0) == 0 || f.id.rfind("d/", 0) == 0
                                           || f.id.rfind("f/", 0) == 0)) {
                out.push_back(platform);
                break;
            }
        }
    }
    return out;
}

void machine(std::ostringstream &out, const Results &results)
{
    // Looked up without a platform: when several runs described the machine, the first description
    // stands for all of them. Only the load average is given per run.
    const Figure *cpus = results.find("machine/cpus");
    const Figure *cpu = results.find("machine/cpu");
    const Figure *qt = results.find("machine/qt");
    const Figure *build = results.find("machine/build");
    out << "Measured on " << (cpus ? count(cpus->value) : "?") << " CPUs (nproc), "
        << (cpu ? cpu->text : "unknown CPU") << ", Qt " << (qt ? qt->text : "?") << ", "
        << (build ? build->text : "?") << " build; load average at the start:";
    for (const std::string &platform : results.platforms()) {
        if (const Figure *load = results.find("machine/load", platform))
            out << ' ' << format("%.2f", load->value) << " (" << platformLabel(platform) << " run)";
    }
    out << ".\n\n";
}

// The header, the alignment row and the body must produce the same columns in the same order:
// three fixed ones, then a (c) and c/b pair per platform, then one (f) per platform. Two platforms
// make 3 + 4 + 2 = 9 columns, so a column added in one place must be added in all three.
void throughput(std::ostringstream &out, const Results &results, const std::vector<std::string> &platforms)
{
    out << "Steps per second, 1024 x 768 canvas at 15 twips per pixel, design-time settings:\n\n";
    out << "| Mode | (a) engine, null surface | (b) engine + canvas surface |";
    for (const std::string &p : platforms)
        out << " (c) event loop, " << platformLabel(p) << " | c/b " << platformLabel(p) << " |";
    for (const std::string &p : platforms)
        out << " (f) \"Ready!\", " << platformLabel(p) << " |";
    out << "\n|---|---:|---:|";
    for (std::size_t i = 0; i < platforms.size(); ++i)
        out << "---:|---:|";
    for (std::size_t i = 0; i < platforms.size(); ++i)
        out << "---:|";
    out << '\n';
    for (const Case &c : throughputCases()) {
        out << "| " << c.name << " | " << cell(results, "a/" + c.name, {}, millions) << " | "
            << cell(results, "b/" + c.name, {}, millions) << " |";
        // The ratio is a stored figure of its own, not the quotient of the two cells shown, so it
        // need not equal what a reader would calculate from them.
        for (const std::string &p : platforms)
            out << ' ' << cell(results, "c/" + c.name, p, millions) << " | "
                << cell(results, "ratio/" + c.name, p, ratio) << " |";
        for (const std::string &p : platforms)
            out << ' ' << cell(results, "f/" + c.name, p, millions) << " |";
        out << '\n';
    }
    out << "\nc/b compares the event loop with the engine drawing on the same canvas surface over the same "
           "number of steps, each the better of two runs (target: at least "
        << ratio(loopToSurfaceTarget) << " in point mode under Xvfb).\n\n";
}

void latency(std::ostringstream &out, const Results &results, const std::vector<std::string> &platforms)
{
    // The same "d/" prefix makes loopPlatforms list a figure's platform, so a table that gets past
    // this check has at least one platform's columns.
    bool any = false;
    for (const Figure &f : results.figures())
        any = any || f.id.rfind("d/", 0) == 0;
    if (!any)
        return;
    out << "(d) Input latency while a run draws, in ms (target: under " << ms(latencyTargetMs)
        << "); events posted from another thread 0.5-3 ms apart, timers due every 5 ms. \"calm\": only the "
           "waits during which no thread involved had to wait for a CPU (the kernel's run-queue delay of the GUI "
           "thread from posting, for timers from starting them, to handling, and of the posting thread while "
           "posting), with their share of all waits; on a busy machine few waits are calm:\n\n";
    out << "| Run | Probe |";
    for (const std::string &p : platforms)
        out << ' ' << platformLabel(p) << " median | p99 | max | calm median | calm max | calm share |";
    out << "\n|---|---|";
    for (std::size_t i = 0; i < platforms.size(); ++i)
        out << "---:|---:|---:|---:|---:|---:|";
    out << '\n';
    // The first string is the part of the figure's id, the second the label in the table.
    const std::pair<const char *, const char *> probes[] = {
        {"posted", "posted event"}, {"keys", "key press to the canvas"}, {"timers", "timer lateness"}};
    for (const Case &c : latencyCases()) {
        for (const auto &[key, name] : probes) {
            const std::string id = "d/" + c.name + "/" + key + "/";
            out << "| " << c.name << " | " << name << " |";
            for (const std::string &p : platforms)
                out << ' ' << cell(results, id + "median", p, ms) << " | " << cell(results, id + "p99", p, ms)
                    << " | " << cell(results, id + "max", p, ms) << " | " << cell(results, id + "calmmedian", p, ms)
                    << " | " << cell(results, id + "calmmax", p, ms) << " | "
                    << cell(results, id + "calmshare", p, percent) << " |";
            out << '\n';
        }
    }
    // A repaint has only a median and a maximum. The blank cells stand for p99 and the three calm
    // columns, keeping six cells per platform as in the rows above.
    out << "| whole canvas | one full repaint (paint and hand-over) |";
    for (const std::string &p : platforms)
        out << ' ' << cell(results, "d/repaint/median", p, ms) << " | | " << cell(results, "d/repaint/max", p, ms)
            << " | | | |";
    out << '\n';
    out << '\n';
}

void stepCost(std::ostringstream &out, const Results &results)
{
    // The step count decides whether the section appears at all; a missing pass count or clock
    // cost only shows as "?".
    const Figure *steps = results.find("e/steps");
    if (!steps)
        return;
    const Figure *passes = results.find("e/passes");
    const Figure *clock = results.find("e/clock");
    out << "(e) Single steps on the canvas surface, in µs (target: every step under " << us(stepTargetUs)
        << "); " << count(steps->value) << " steps, each at its fastest of "
        << (passes ? count(passes->value) : "?") << " passes from the same start; measured "
        << platformLabel(steps->platform) << ", a clock read costs " << (clock ? format("%.3f", clock->value) : "?")
        << " µs:\n\n";
    out << "| Settings | median step | slowest step | at step | slowest from step 3 on | at step | slowest "
           "single timing | target |\n";
    out << "|---|---:|---:|---:|---:|---:|---:|---|\n";
    for (const Case &c : extremeCases()) {
        const std::string id = "e/" + c.name + "/";
        // The verdict needs the unrounded value, not the cell's text: 19.96 is printed as "20.0"
        // and still counts as met, while exactly 20 is missed.
        const Figure *worst = results.find(id + "worst");
        out << "| " << c.name << " | " << cell(results, id + "median", {}, us) << " | "
            << cell(results, id + "worst", {}, us) << " | " << cell(results, id + "step", {}, count) << " | "
            << cell(results, id + "settled", {}, us) << " | " << cell(results, id + "settledstep", {}, count)
            << " | " << cell(results, id + "rawmax", {}, us) << " | "
            << (worst ? (worst->value < stepTargetUs ? "met" : "**missed**") : "n/a") << " |\n";
    }
    out << '\n';
}

void problems(std::ostringstream &out, const Results &results)
{
    bool any = false;
    for (const Figure &f : results.figures()) {
        if (f.id.rfind("problem/", 0) != 0)
            continue;
        // The heading waits for the first problem, so a run without any leaves no empty list
        // behind.
        if (!any)
            out << "Problems:\n\n";
        any = true;
        // Drops the eight characters of "problem/", leaving the rest of the id as the name.
        out << "- " << f.id.substr(8) << " (" << platformLabel(f.platform) << "): " << f.text << '\n';
    }
    if (any)
        out << '\n';
}

} // namespace

std::string platformLabel(const std::string &platform)
{
    return platform == "xcb" ? "Xvfb" : platform;
}

// Also serves as a cell formatter in the throughput table. It keeps two decimals: 12345678 gives
// "12.35 M".
std::string millions(double value)
{
    return format("%.2f M", value / 1e6);
}

std::string markdownReport(const Results &results)
{
    std::ostringstream out;
    // Found once and given to both wide tables, so their platforms agree in number and order. A
    // platform with only machine or problem figures gets no columns.
    const std::vector<std::string> platforms = loopPlatforms(results);
    machine(out, results);
    throughput(out, results, platforms);
    latency(out, results, platforms);
    stepCost(out, results);
    problems(out, results);
    return out.str();
}

} // namespace bench
