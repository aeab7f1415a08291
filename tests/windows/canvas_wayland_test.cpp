// The canvas as a Wayland client (run on a headless weston by
// tests/with-weston.sh): it hands the compositor buffers of its own, and the
// one handed over last holds the whole kept image.

#include "testenv/testmain.h"

#include "canvaswatch.h"

#include "canvas/form1.h"
#include "dialog/patternsettings.h"

#include <QBackingStore>
#include <QGuiApplication>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

struct Mapping
{
    const uchar *start;
    std::size_t bytes;
};

// This process's mappings of the canvas's buffers (shared memory made with
// memfd_create, which the kernel names "/memfd:<name>").
std::vector<Mapping> canvasBuffers()
{
    std::vector<Mapping> found;
    std::FILE *maps = std::fopen("/proc/self/maps", "r");
    if (!maps)
        return found;
    char line[512];
    while (std::fgets(line, sizeof line, maps)) {
        unsigned long long start = 0, end = 0;
        if (std::strstr(line, "/memfd:quorlith-canvas") && std::sscanf(line, "%llx-%llx", &start, &end) == 2)
            found.push_back({reinterpret_cast<const uchar *>(start), std::size_t(end - start)});
    }
    std::fclose(maps);
    return found;
}

// Whether one of the buffers holds exactly image's colours. The compositor
// reads them as XRGB8888 and ignores the top byte, which a buffer's new
// memory holds as zero where the image's opaque black has 0xff.
bool aBufferHolds(const QImage &image)
{
    const std::size_t pixels = std::size_t(image.width()) * std::size_t(image.height());
    const auto *wanted = reinterpret_cast<const quint32 *>(image.constBits());
    for (const Mapping &m : canvasBuffers()) {
        if (m.bytes < pixels * 4 || image.bytesPerLine() != image.width() * 4)
            continue;
        const auto *held = reinterpret_cast<const quint32 *>(m.start);
        if (std::equal(held, held + pixels, wanted, [](quint32 a, quint32 b) { return ((a ^ b) & 0xffffff) == 0; }))
            return true;
    }
    return false;
}

} // namespace

class CanvasWaylandTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland")); }

    void theCanvasHandsTheCompositorItsWholeImage()
    {
        Form1 form;
        form.Form_Load();
        form.CenterX = 7680;
        form.CenterY = 5760;
        // The same ring over and over: every step draws on the screen (the
        // design-time settings spiral out of it).
        PatternSettings ring;
        ring.progression = 0;
        applySettings(ring, form);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));

        {
            const PaintCounter paints(&form);
            form.Main();
            // Frames keep going out as the compositor shows them: a presenter
            // that never heard a frame was shown would stop after the first.
            QTRY_VERIFY_WITH_TIMEOUT(paints.count() >= 10, 10000);
        }
        QVERIFY(form.stepper().stepCount() > 1000);

        bool held = false;
        QImage kept;
        QTimer::singleShot(0, &form, [&] {
            held = waitInModalLoop([&] { return !form.surface().isDirty() && aBufferHolds(form.surface().image()); });
            kept = form.surface().image().copy();
        });
        QTRY_VERIFY(!kept.isNull());
        QVERIFY2(held, "no buffer of the canvas holds its whole image");
        // The ring (about 420 pixels round), not only the black background.
        int drawn = 0;
        for (int y = 0; y < kept.height(); ++y)
            for (int x = 0; x < kept.width(); ++x)
                drawn += (kept.pixel(x, y) & 0xffffff) != 0;
        QVERIFY2(drawn > 400, qPrintable(QString::number(drawn)));

        // No second screen-sized copy in a Qt backing store, and at most two
        // buffers of the window's size.
        QVERIFY(form.backingStore()->size().isEmpty());
        const std::vector<Mapping> buffers = canvasBuffers();
        QVERIFY(!buffers.empty() && buffers.size() <= 2);
    }
};

QUORLITH_WINDOW_TEST_MAIN(CanvasWaylandTest)
#include "canvas_wayland_test.moc"
