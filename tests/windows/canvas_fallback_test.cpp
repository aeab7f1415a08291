// The canvas as a Wayland client (run on a headless weston by
// tests/with-weston.sh) where it cannot hand the compositor buffers of its
// own: a build without Qt's private interface, which knows no window's
// surface, or a system that gives no memory for the buffers. Qt's backing
// store then shows the whole kept image.

#include "testenv/testmain.h"

#include "canvaswatch.h"
#include "ready.h"

#include "canvas/form1.h"
#include "desktop/wayland/qtwayland.h"
#include "desktop/wayland/waylandpresenter.h"

#include <QBackingStore>
#include <QGuiApplication>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

namespace {

struct Mapping
{
    const uchar *start;
    std::size_t bytes;
};

// This process's mappings of memory files made with memfd_create(name),
// which the kernel names "/memfd:<name>".
std::vector<Mapping> memoryFiles(const char *name)
{
    std::vector<Mapping> found;
    std::FILE *maps = std::fopen("/proc/self/maps", "r");
    if (!maps)
        return found;
    const std::string wanted = std::string("/memfd:") + name + " ";
    char line[512];
    while (std::fgets(line, sizeof line, maps)) {
        unsigned long long start = 0, end = 0;
        std::string text(line);
        if (!text.empty() && text.back() == '\n')
            text.back() = ' ';
        if (text.find(wanted) != std::string::npos && std::sscanf(line, "%llx-%llx", &start, &end) == 2)
            found.push_back({reinterpret_cast<const uchar *>(start), std::size_t(end - start)});
    }
    std::fclose(maps);
    return found;
}

// Whether one of the shared-memory buffers of Qt's Wayland backing store
// (memory files Qt names "wayland-shm") holds exactly image's colours; the
// compositor reads them as XRGB8888 and ignores the top byte.
bool qtBufferHolds(const QImage &image)
{
    const std::size_t pixels = std::size_t(image.width()) * std::size_t(image.height());
    const auto *wanted = reinterpret_cast<const quint32 *>(image.constBits());
    for (const Mapping &m : memoryFiles("wayland-shm")) {
        if (m.bytes < pixels * 4 || image.bytesPerLine() != qsizetype(image.width()) * 4)
            continue;
        const auto *held = reinterpret_cast<const quint32 *>(m.start);
        if (std::equal(held, held + pixels, wanted, [](quint32 a, quint32 b) { return ((a ^ b) & 0xffffff) == 0; }))
            return true;
    }
    return false;
}

} // namespace

class CanvasFallbackTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland")); }

    void theBackingStoreShowsTheWholeImage_data()
    {
        QTest::addColumn<bool>("noMemory");
        QTest::newRow("no memory for the canvas's buffers") << true;
        if (!desktop::wayland::qtSurfacesKnown())
            QTest::newRow("built without Qt's private interface") << false;
    }

    void theBackingStoreShowsTheWholeImage()
    {
        QFETCH(bool, noMemory);
        std::optional<hook::Replacement<int(const char *)>> refused;
        if (noMemory)
            refused.emplace(desktop::makeBufferMemory, [](const char *) {
                errno = ENOMEM;
                return -1;
            });

        Form1 form;
        form.Form_Load();
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        // Frames keep going out: the canvas did not stop at the frame whose
        // buffer could not be made.
        QVERIFY(runRingForFrames(form, 10));
        QVERIFY(form.stepper().stepCount() > 1000);

        bool held = false;
        QImage kept;
        QTimer::singleShot(0, &form, [&] {
            held = waitInModalLoop([&] { return !form.surface().isDirty() && qtBufferHolds(form.surface().image()); });
            kept = form.surface().image().copy();
        });
        QTRY_VERIFY(!kept.isNull());
        QVERIFY2(held, "no buffer of Qt's backing store holds the canvas's whole image");
        // The ring (about 420 pixels round), not only the black background.
        int drawn = 0;
        for (int y = 0; y < kept.height(); ++y)
            for (int x = 0; x < kept.width(); ++x)
                drawn += (kept.pixel(x, y) & 0xffffff) != 0;
        QVERIFY2(drawn > 400, qPrintable(QString::number(drawn)));

        // Qt's backing store, the size of the window, and no buffer of the
        // canvas's own.
        QCOMPARE(form.backingStore()->size(), form.size());
        QVERIFY(memoryFiles("quorlith-canvas").empty());
    }
};

QUORLITH_WINDOW_TEST_MAIN(CanvasFallbackTest)
#include "canvas_fallback_test.moc"
