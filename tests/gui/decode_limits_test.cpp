// Hostile and extreme photo files through "+ Select Images": each is either refused
// with its own line in the error box or loads and renders; nothing brings the window down.
#include <QBuffer>
#include <QFile>
#include <QImage>

#include <zlib.h>

#include "editor/canvas_widget.h"
#include "support/app_fixture.h"
#include "support/wait_until.h"

namespace tessory::test {

namespace {

// Stores v most significant byte first, the byte order PNG uses for its integers. The shift runs
// 24, 16, 8, 0, so 20000 (0x4e20) is stored as 00 00 4e 20. The four bytes overwrite what is
// there, so b must already reach at + 4.
void put_be32(QByteArray& b, int at, quint32 v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xff);
}

// A small valid PNG whose header then claims w x h (CRC fixed), with the real data behind.
QByteArray png_claiming(quint32 w, quint32 h) {
    QImage img(8, 8, QImage::Format_RGB888);
    img.fill(Qt::red);
    QByteArray b;
    {
        QBuffer buf(&b);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "PNG");
    }
    // Signature (8), length (4), "IHDR" (4), then width and height; CRC over type + 13 bytes.
    put_be32(b, 16, w);
    put_be32(b, 20, h);
    // Has to follow both size writes, since they lie inside the summed range. That range starts at
    // 12 and is 4 + 13 = 17 bytes long, so the checksum itself sits at 12 + 17 = 29. With the old
    // sum a decoder could refuse the file as damaged before it looked at the claimed size.
    const quint32 crc = static_cast<quint32>(
        crc32(0, reinterpret_cast<const Bytef*>(b.constData() + 12), 17));
    put_be32(b, 29, crc);
    return b;
}

// A failed ASSERT here leaves just this helper, not the calling test. The file is flushed and
// closed when f goes out of scope, so it can be loaded as soon as the call returns.
void write_file(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

}  // namespace

class DecodeLimitsTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        start_app();
    }

    QString error_text() const {
        const auto boxes = prompter.of("error");
        return boxes.empty() ? QString() : boxes.back().text;
    }
};

TEST_F(DecodeLimitsTest, BadFilesEachGetTheirOwnLineAndTheGoodOneLoads) {
    const QString dir = photos_dir();
    write_file(dir + "/bomb.png", png_claiming(20000, 20000));  // 400 million pixels declared
    // The largest signed 32-bit width: times 2 it gives 4294967294 pixels, more than a signed
    // 32-bit count can hold.
    write_file(dir + "/wide_bomb.png", png_claiming(0x7fffffff, 2));
    write_file(dir + "/empty.jpg", QByteArray());
    write_file(dir + "/letter.jpg", "Dear Sir,\nthis is not a photograph.\n");
    {
        // Varied pixels compress badly, which keeps the image data long. Half of the file then
        // still has its whole header and breaks off inside the pixels.
        QImage noise(64, 64, QImage::Format_RGB888);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) noise.setPixelColor(x, y, QColor((x * 37) % 256, (y * 91) % 256, (x * y) % 256));
        ASSERT_TRUE(noise.save(dir + "/full.png"));
        QFile f(dir + "/full.png");
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray whole = f.readAll();
        write_file(dir + "/cut.png", whole.left(whole.size() / 2));
    }
    const QString good = make_photo("good.png", 30, 20);
    const QStringList bad = {"bomb.png", "wide_bomb.png", "empty.jpg", "letter.jpg", "cut.png"};
    QStringList files;
    for (const QString& n : bad) files << dir + "/" + n;
    files << good;

    load_photos(files);

    ASSERT_EQ(prompter.of("error").size(), 1u);
    EXPECT_EQ(prompter.of("error")[0].title, "Could not load image(s)");
    const QString text = error_text();
    for (const QString& n : bad) EXPECT_TRUE(text.contains(n + ": ")) << n.toStdString() << " in " << text.toStdString();
    // The search above would find "bomb.png: " inside "wide_bomb.png: " as well, so this check is
    // the one that proves the first file has a line of its own.
    EXPECT_TRUE(text.startsWith("bomb.png: ")) << text.toStdString();
    EXPECT_TRUE(text.contains("too large")) << text.toStdString();
    EXPECT_FALSE(text.contains("good.png")) << text.toStdString();
    ASSERT_EQ(app->images.size(), 1u);
    EXPECT_EQ(QString::fromStdString(app->images[0].path), good);
}

TEST_F(DecodeLimitsTest, OnePixelAndOnePixelWidePhotosLoadRenderAndPrint) {
    const QString dot = make_photo("dot.png", 1, 1, "#ff0000");
    const QString thin = make_photo("thin.png", 1, 100, "#0000ff");  // a one-pixel-wide thumbnail
    // So narrow that its thumbnail would have no width: refused with its own line.
    const QString needle = make_photo("needle.png", 1, 30000, "#00ff00");
    const QString wire = make_photo("wire.png", 30000, 1, "#00ff00");
    load_photos({dot, needle, thin, wire});
    ASSERT_EQ(prompter.of("error").size(), 1u);
    const QStringList lines = error_text().split('\n');
    ASSERT_EQ(lines.size(), 2) << error_text().toStdString();
    EXPECT_EQ(lines[0], QString::fromUtf8("needle.png: thumbnail of a 1 \u00d7 30000 image would be 0 \u00d7 110 pixels"));
    EXPECT_EQ(lines[1], QString::fromUtf8("wire.png: thumbnail of a 30000 \u00d7 1 image would be 162 \u00d7 0 pixels"));
    ASSERT_EQ(app->images.size(), 2u);
    EXPECT_EQ(app->images[1].orig_w, 1);
    EXPECT_EQ(app->images[1].orig_h, 100);
    // The thumbnail is 110 high, a scale of 110 / 100 = 1.1, and the width of 1.1 becomes 1. For
    // the needle, 110 / 30000 leaves far less than half a pixel, hence the 0 in its line.
    EXPECT_EQ(app->images[1].tk_thumb.size(), QSize(1, 110));
    // Drops the box about the two refused files, so the empty error list checked after the poster
    // is written speaks for that job alone.
    prompter.calls.clear();

    // Every framing of both in a wide and a tall cell draws.
    app->size_var.set("Landscape A4");
    app->_last_known_size = "Landscape A4";
    app->image_count = 2;
    app->current_layout_idx = 0;
    app->_refresh_cell_assignments(true);
    for (const char* mode : {"fill", "fit"})
        for (int zoom : {1, 4}) {
            app->cell_assignments = {0, 1};
            app->cell_states = {CellState{double(zoom), 1.0, -1.0, mode}, CellState{double(zoom), -1.0, 1.0, mode}};
            app->_preview_cache.clear();
            app->_draw_canvas();
            int pictures = 0;
            for (const CanvasItem& it : app->canvas->items) pictures += it.kind == CanvasItem::Kind::Image;
            EXPECT_GE(pictures, 2) << mode << " zoom " << zoom;
        }

    // And the full-size page is written.
    app->cell_states = {CellState{}, CellState{}};
    // Queued before the job starts, because the closing "Poster saved!" question takes its answer
    // from this list.
    prompter.yes_no_answers.push_back(false);
    app->_generate();
    ASSERT_TRUE(wait_until([&] { return !app->_generating; }));
    EXPECT_TRUE(prompter.of("error").empty()) << error_text().toStdString();
    ASSERT_FALSE(prompter.of("yes_no").empty());
    EXPECT_EQ(prompter.of("yes_no").back().title, "Poster saved!");
}

}  // namespace tessory::test
