/*
 * Checks how a project document is built, written, read back and repaired, and how the autosave
 * decides to write, clear or offer a recovery. Many tests parse hand-written JSON, hand it with an
 * image decoder to load_project_document through load_ok, and compare the resulting page, images
 * and missing list. PhotoFolder supplies a decoder that logs the files it is asked for, while
 * never_called serves documents that should open no image. The file tests go through
 * write_project_file and read_project_file in a temporary folder. The autosave tests carry the
 * last written text from call to call, because that text decides whether a page counts as changed.
 */
#include "persist/project.h"

#include "readonly_dir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

using namespace tessory;

namespace {

// Stand-in photo files: "WxH" decodes to that size, anything else fails.
struct PhotoFolder {
    // Deleted with its contents when the struct goes, so paths taken from it are good only while
    // the PhotoFolder lives.
    QTemporaryDir tmp;
    // In call order, including files that then fail to decode, because the name is logged before
    // the file is read.
    std::vector<std::string> decoded;  // files the decoder was asked for

    // Builds the path without creating anything, which is also how the tests name images that are
    // missing.
    std::string path(const std::string& name) const {
        return QDir(tmp.path()).filePath(QString::fromStdString(name)).toStdString();
    }
    // Opening for writing truncates, so adding the same name again replaces the content; the
    // damaged-file test reuses cut.tsr this way. The QFile is closed by its destructor on return,
    // so the bytes are on disk before the caller uses the path.
    std::string add(const std::string& name, const std::string& content = "40x30") const {
        QFile f(QString::fromStdString(path(name)));
        f.open(QIODevice::WriteOnly);
        f.write(content.data(), static_cast<qint64>(content.size()));
        return path(name);
    }
    // The lambda holds a pointer to this folder, so the folder must outlive the decoder and stay
    // at the same address.
    ImageDecoder decoder() {
        return [this](const std::string& file) {
            decoded.push_back(file);
            ImageProbeResult r;
            std::string content;
            read_text_file(file, content, nullptr);
            // Both numbers have to convert: "400x300" gives 2 and an image of 400 by 300,
            // "garbage" gives 0 and ends in the error branch.
            if (std::sscanf(content.c_str(), "%dx%d", &r.width, &r.height) == 2) {
                r.ok = true;
                // The payload is the path itself, so a test can tell which file an image was
                // decoded from.
                r.payload = file;
            } else {
                r.error = "not an image";
            }
            return r;
        };
    }
};

// Lays the top-level keys of extra_json over a bare version 2 document; a key present in both
// takes the value from extra_json.
ordered_json doc_with(const char* extra_json) {
    ordered_json d = ordered_json::parse(R"({"version": 2})");
    d.update(ordered_json::parse(extra_json));
    return d;
}

// A refused document is recorded as a failure with the loader's own error text. The empty
// LoadedProject returned then lets the calling test carry on without dereferencing an empty
// optional.
LoadedProject load_ok(const ordered_json& doc, const ImageDecoder& decode) {
    std::string error;
    auto r = load_project_document(doc, decode, &error);
    EXPECT_TRUE(r) << error;
    return r ? *r : LoadedProject{};
}

// For documents without loadable images: being asked for a file at all is the error, so it throws
// instead of returning a failed result.
ImageDecoder never_called() {
    return [](const std::string&) -> ImageProbeResult { throw std::logic_error("no image expected"); };
}

// The values differ from the defaults where a round trip could hide a loss: a divider width of 0
// instead of 30, a null between two assignments, a state that differs in its mode alone, and text
// outside ASCII. They also lie inside the ranges the loader enforces, such as a zoom of 2.5 under
// the limit of 4, so loading must give back an equal page.
PageState full_page() {
    PageState p;
    p.image_count = 3;
    p.layout_idx = 1;
    p.cell_assignments = {1, std::nullopt, 0};
    p.cell_states = {CellState{2.5, -12.25, 7.0, "fill"}, CellState{}, CellState{1.0, 0.0, 0.0, "fit"}};
    p.text_layers = {_init_text_layer("Summer \u2014 2024", {0.25, 0.1}, 200, "#ff8800", "Georgia", {0.6, 0.12}),
                     _init_text_layer()};
    p.divider_color = "#102030";
    p.divider_width_px = 0;
    p.custom_cells = {PhotoZone{{0.1, 0.2, 0.3, 0.4}, 2, CellState{}}, PhotoZone{}};
    return p;
}

}  // namespace

// The result has at least one layer whatever the input, so code that uses the page can count on a
// first layer. A text_layers list wins; without one, the single-text keys are read, and without
// those a default layer is returned.
TEST(CoerceTextLayers, ListFormSingleTextFormAndWrongTypes) {
    const TextLayer def = _init_text_layer();
    struct Case {
        const char* doc;
        std::vector<TextLayer> expected;
    };
    // Wrong types fall back field by field, and an entry that is no object, like the 7, becomes a
    // default layer instead of being dropped, which keeps the positions of the others. A pair is
    // taken whole or not at all: [0.5, "x"] gives the default position. Sizes are truncated and
    // capped, 33.9 to 33 and 1e30 to 2147483647. Positions are held to -1..2 and boxes to 0..2, so
    // [1e300, -2] becomes {2, -1} while 1.0178 passes unchanged.
    const Case cases[] = {
        {R"({"text_layers": []})", {def}},
        {R"({"text_layers": [{"text": "Hi", "pos_frac": [0, 1], "size_pt": 90}]})",
         {_init_text_layer("Hi", {0.0, 1.0}, 90)}},
        // Stored without a box, and a box of the wrong shape: the default box.
        {R"({"text_layers": [{"text": "A"}, {"text": "B", "box_frac": [0.3]}]})",
         {_init_text_layer("A"), _init_text_layer("B")}},
        {R"({"text": "Old", "text_size_pt": 200})", {_init_text_layer("Old", {0.5, 0.93}, 200)}},
        {R"({"text_layers": "nope", "text": "Old", "text_pos_frac": [0.1, 0.2], "text_color": "#000000",
             "text_font_family": "Verdana", "box_frac": [0.9, 0.9]})",
         {_init_text_layer("Old", {0.1, 0.2}, 120, "#000000", "Verdana", {0.4, 0.08})}},
        {R"({})", {def}},
        {R"([1, 2])", {def}},
        {R"({"text_layers": [{"text": 5, "pos_frac": "centre", "size_pt": "big", "color": null,
             "font_family": [], "box_frac": {"w": 1}}, 7]})",
         {def, def}},
        {R"({"text": "Old", "text_size_pt": true, "text_pos_frac": [0.5, "x"]})", {_init_text_layer("Old")}},
        {R"({"text_layers": [{"size_pt": 33.9}, {"size_pt": 1e30}]})",
         {_init_text_layer("", {0.5, 0.93}, 33), _init_text_layer("", {0.5, 0.93}, 2147483647)}},
        // Hand-edited positions far off the page are kept on it.
        // A box the editor left sticking out past the page keeps its centre; numbers no
        // edit can give are kept near the page.
        {R"({"text_layers": [{"pos_frac": [1e300, -2], "box_frac": [1e9, -0.5]},
                             {"pos_frac": [1.0178, -0.25], "box_frac": [1.5, 0.08]}]})",
         {_init_text_layer("", {2, -1}, 120, "#ffffff", "Arial", {2, 0}),
          _init_text_layer("", {1.0178, -0.25}, 120, "#ffffff", "Arial", {1.5, 0.08})}},
        {R"({"text": "Old", "text_pos_frac": [-7, 0.25]})", {_init_text_layer("Old", {-1, 0.25})}},
    };
    // The document text is streamed on failure because the cases have no other label.
    for (const auto& c : cases) EXPECT_EQ(_coerce_text_layers(ordered_json::parse(c.doc)), c.expected) << c.doc;
}

// Covers the readers for one cell state, one photo zone and one image reference, where a bad field
// costs that field and leaves its neighbours as stored.
TEST(RecordsJson, StatesAndZonesAreLaidOverDefaults) {
    EXPECT_EQ(cell_state_from_json(ordered_json::parse(R"({"pan_x": 3})")), (CellState{1.0, 3.0, 0.0, "fill"}));
    // Zoom is capped at 4, so 9 becomes 4, while the valid mode beside it is kept.
    EXPECT_EQ(cell_state_from_json(ordered_json::parse(R"({"zoom": 9, "mode": "fit"})")),
              (CellState{4.0, 0.0, 0.0, "fit"}));
    // A zoom of 0 ends at 1, and the string "2" is not converted to a number, so the whole state
    // equals the default.
    EXPECT_EQ(cell_state_from_json(ordered_json::parse(R"({"zoom": 0, "mode": 1, "pan_y": "2"})")), CellState{});
    EXPECT_EQ(cell_state_from_json(ordered_json::parse("[]")), CellState{});

    EXPECT_EQ(photo_zone_from_json(ordered_json::parse(R"({"assignment": 1})")),
              (PhotoZone{{0, 0, 0.5, 0.5}, 1, CellState{}}));
    // Three numbers are not a rectangle, so the default one is used whole; the negative assignment
    // means no image, and the state is still read.
    EXPECT_EQ(photo_zone_from_json(ordered_json::parse(R"({"rect_frac": [0.1, 0.1, 0.2], "assignment": -1,
                                                          "state": {"zoom": 2}})")),
              (PhotoZone{{0, 0, 0.5, 0.5}, std::nullopt, CellState{2.0, 0, 0, "fill"}}));
    // Position and size are limited separately: 1 + 0.01 reaches past the page edge, yet the
    // rectangle stays as stored.
    EXPECT_EQ(photo_zone_from_json(ordered_json::parse(R"({"rect_frac": [1, 0.99, 0.01, 0.01]})")).rect_frac,
              (std::array<double, 4>{1, 0.99, 0.01, 0.01}));
    // Positions are held to 0..1 and sizes to 0.01..1, so a zone cannot shrink to nothing: the
    // height of 0 becomes 0.01.
    EXPECT_EQ(photo_zone_from_json(ordered_json::parse(R"({"rect_frac": [-1e12, 1e300, 2e12, 0]})")).rect_frac,
              (std::array<double, 4>{0, 1, 1, 0.01}));
    // A reference has to be a whole, non-negative number of a usable size. Strings and booleans
    // are not converted, so "1" and true do not turn into image 1.
    for (const char* ref : {"null", "\"1\"", "true", "1.5", "-3", "1e300"})
        EXPECT_EQ(image_ref_from_json(ordered_json::parse(ref)), std::nullopt) << ref;
    // A float without a fraction still counts as an index.
    EXPECT_EQ(image_ref_from_json(ordered_json::parse("2.0")), 2);
}

// Pins the key order and the exact form of the records, so a reordered, renamed or added key shows
// up here. The single-text keys are read from documents but not written.
TEST(ProjectDocument, KeysInFileOrder) {
    const auto doc = project_to_json("Square", full_page(), {{"/p/a.jpg", std::nullopt, 4, 3}});
    std::vector<std::string> keys;
    for (auto it = doc.begin(); it != doc.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"version", "size", "layout_idx", "image_count", "images",
                                              "cell_assignments", "cell_states", "text_layers",
                                              "divider_color", "divider_width_px", "custom_cells"}));
    EXPECT_EQ(doc["version"], 2);
    // An absent upscaled file is written as null, so the key stays in the record.
    EXPECT_EQ(doc["images"][0].dump(), R"({"path":"/p/a.jpg","upscaled_path":null,"orig_w":4,"orig_h":3})");
    EXPECT_EQ(doc["cell_states"][0].dump(), R"({"zoom":2.5,"pan_x":-12.25,"pan_y":7.0,"mode":"fill"})");
    EXPECT_EQ(doc["text_layers"][1].dump(),
              R"({"text":"","pos_frac":[0.5,0.93],"size_pt":120,"color":"#ffffff","font_family":"Arial","box_frac":[0.4,0.08]})");
    EXPECT_EQ(doc["custom_cells"][0].dump(),
              R"({"rect_frac":[0.1,0.2,0.3,0.4],"assignment":2,"state":{"zoom":1.0,"pan_x":0.0,"pan_y":0.0,"mode":"fill"}})");
}

// Writes a page and three images, checks the bytes on disk, then loads the file and expects the
// same page and records.
TEST(ProjectDocument, FullRoundTripThroughTheFile) {
    PhotoFolder photos;
    // The upscaled b file is 40x80 while its record says 10x20. The sizes compared below therefore
    // show that stored original sizes win over the decoded ones.
    const std::vector<ImageRecord> images = {
        {photos.add("a.jpg", "400x300"), std::nullopt, 400, 300},
        {photos.add("b.png", "10x20"), photos.add("b_upscaled_x4.png", "40x80"), 10, 20},
        {photos.add("\u00e9t\u00e9 \u65e5.jpg", "5x5"), std::nullopt, 5, 5},
    };
    const PageState page = full_page();
    const std::string file = photos.path("my project.tsr");
    std::string error;
    ASSERT_TRUE(write_project_file(file, project_to_json("Landscape A3", page, images), &error)) << error;

    std::string text;
    ASSERT_TRUE(read_text_file(file, text, nullptr));
    EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
    EXPECT_NE(text.find("\\u00e9t\\u00e9 \\u65e5.jpg"), std::string::npos);
    // The first 18 characters fix the two-space indent and the version as the first key.
    EXPECT_EQ(text.substr(0, 18), "{\n  \"version\": 2,\n");

    auto doc = read_project_file(file, &error);
    ASSERT_TRUE(doc) << error;
    const LoadedProject loaded = load_ok(*doc, photos.decoder());
    EXPECT_EQ(loaded.size, "Landscape A3");
    EXPECT_EQ(loaded.page, page);
    EXPECT_TRUE(loaded.missing.empty());
    ASSERT_EQ(loaded.images.size(), 3u);
    // The cast compares the stored record alone; the decoded payload is checked separately below.
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(static_cast<const ImageRecord&>(loaded.images[i]), images[i]);
    // The upscaled file is the one decoded; the payload is what the decoder returned.
    EXPECT_EQ(photos.decoded[1], *images[1].upscaled_path);
    EXPECT_EQ(std::any_cast<std::string>(loaded.images[1].payload), *images[1].upscaled_path);
}

// Numbers out of range are limited, while wrong types and unknown size names take the default. For
// the divider width, 500 becomes 120, -5 becomes 0, 44.7 becomes 44 and "wide" becomes 30.
TEST(ProjectDocument, StoredValuesAreReadBackWithTheirFallbacks) {
    struct Case {
        const char* doc;
        std::string size;
        int width;
    };
    const Case cases[] = {
        {R"({"divider_width_px": 500})", "Portrait A4", 120},
        {R"({"divider_width_px": -5, "size": "Square"})", "Square", 0},
        {R"({})", "Portrait A4", 30},
        {R"({"divider_width_px": "wide", "size": "Poster XXL"})", "Portrait A4", 30},
        {R"({"divider_width_px": 44.7, "size": 3})", "Portrait A4", 44},
    };
    for (const auto& c : cases) {
        const auto loaded = load_ok(ordered_json::parse(c.doc), never_called());
        EXPECT_EQ(loaded.size, c.size) << c.doc;
        EXPECT_EQ(loaded.page.divider_width_px, c.width) << c.doc;
    }
    // An empty object is a loadable project: one image slot, one empty cell and one default text
    // layer, with no version needed.
    const auto bare = load_ok(ordered_json::parse("{}"), never_called());
    EXPECT_EQ(bare.page.image_count, 1);
    EXPECT_EQ(bare.page.layout_idx, 0);
    EXPECT_EQ(bare.page.cell_assignments, std::vector<ImageRef>{std::nullopt});
    EXPECT_EQ(bare.page.cell_states, std::vector<CellState>{CellState{}});
    EXPECT_EQ(bare.page.divider_color, "#ffffff");
    EXPECT_EQ(bare.page.text_layers, std::vector<TextLayer>{_init_text_layer()});
    EXPECT_TRUE(bare.page.custom_cells.empty());

    // Lists are taken as stored, not fitted to the layout.
    const auto stored = load_ok(doc_with(R"({"image_count": 9, "layout_idx": 5, "cell_assignments": [3, null, 1, 0],
                                             "cell_states": [{"mode": "fit"}], "text_layers": []})"),
                                never_called());
    // Nine images are claimed beside four assignments and a single state, and no image record
    // exists. The loader leaves these mismatches in place, so later code has to cope with lists of
    // different lengths.
    EXPECT_EQ(stored.page.image_count, 9);
    EXPECT_EQ(stored.page.layout_idx, 5);
    EXPECT_EQ(stored.page.cell_assignments, (std::vector<ImageRef>{3, std::nullopt, 1, 0}));
    EXPECT_EQ(stored.page.cell_states.front().mode, "fit");
    // An empty list still gives one default layer, as in the reader of the layers itself.
    EXPECT_EQ(stored.page.text_layers, std::vector<TextLayer>{_init_text_layer()});
}

// The same fallback as in the layer tests, here through the whole loader and with each of the five
// single-text keys set.
TEST(ProjectDocument, SingleTextKeysOnlyLoadAsOneLayer) {
    const auto loaded = load_ok(doc_with(R"({"text": "Hello", "text_pos_frac": [0.2, 0.3], "text_size_pt": 80,
                                             "text_color": "#00ff00", "text_font_family": "Courier New"})"),
                                never_called());
    EXPECT_EQ(loaded.page.text_layers,
              std::vector<TextLayer>{_init_text_layer("Hello", {0.2, 0.3}, 80, "#00ff00", "Courier New")});
}

// The four records cover a lost upscaled file, a lost original, both lost, and an empty upscaled
// path. A record loads while one of its files exists, and an upscaled path that cannot be used is
// cleared.
TEST(ProjectDocument, UpscaledFilePreferredOnlyWhileItExists) {
    PhotoFolder photos;
    const std::string a = photos.add("a.jpg", "100x50");
    const std::string gone_up = photos.path("a_up.png");
    const std::string b_up = photos.add("b_up.png", "400x200");
    const std::string b_gone = photos.path("b.jpg");
    const std::string c_gone = photos.path("c.jpg");
    ordered_json doc = ordered_json::object();
    doc["images"] = ordered_json::array({
        {{"path", a}, {"upscaled_path", gone_up}, {"orig_w", 100}, {"orig_h", 50}},
        {{"path", b_gone}, {"upscaled_path", b_up}},
        {{"path", c_gone}, {"upscaled_path", photos.path("c_up.png")}},
        {{"path", a}, {"upscaled_path", ""}},
    });
    const auto loaded = load_ok(doc, photos.decoder());
    // The third record is skipped, so the fourth one is found at index 2.
    ASSERT_EQ(loaded.images.size(), 3u);
    EXPECT_EQ(static_cast<const ImageRecord&>(loaded.images[0]), (ImageRecord{a, std::nullopt, 100, 50}));
    // Sizes come from the decoded file when the record has none.
    EXPECT_EQ(static_cast<const ImageRecord&>(loaded.images[1]), (ImageRecord{b_gone, b_up, 400, 200}));
    EXPECT_EQ(static_cast<const ImageRecord&>(loaded.images[2]), (ImageRecord{a, std::nullopt, 100, 50}));
    // The original's name is reported without its folder, even though the upscaled file is gone as
    // well.
    EXPECT_EQ(loaded.missing, std::vector<std::string>{"c.jpg"});
    // Files that do not exist are not passed to the decoder, and a path used by two records is
    // decoded twice.
    EXPECT_EQ(photos.decoded, (std::vector<std::string>{a, b_up, a}));
}

// Assignments are indexes into the image list, so skipping a record moves the later ones. With
// record 1 missing, [0, 1, 2] must become [0, null, 1], or the last cell would point past the two
// images left.
TEST(ProjectDocument, DroppedImagesRenumberCellsAndZones) {
    PhotoFolder photos;
    ordered_json doc = doc_with(R"({"image_count": 3, "cell_assignments": [0, 1, 2],
        "cell_states": [{"zoom": 2}, {"zoom": 3, "pan_x": 9}, {"mode": "fit"}],
        "custom_cells": [{"assignment": 1, "state": {"pan_y": 4}}, {"assignment": 2}, {"assignment": 7}]})");
    doc["images"] = ordered_json::array({{{"path", photos.add("one.jpg")}, {"orig_w", 1}, {"orig_h", 1}},
                                         {{"path", photos.path("two.jpg")}, {"orig_w", 2}, {"orig_h", 2}},
                                         {{"path", photos.add("three.jpg")}, {"orig_w", 3}, {"orig_h", 3}}});
    const auto loaded = load_ok(doc, photos.decoder());
    ASSERT_EQ(loaded.images.size(), 2u);
    // The width of 3 comes from the record, as the file itself decodes to 40x30, so this is the
    // third record moved to index 1.
    EXPECT_EQ(loaded.images[1].orig_w, 3);
    EXPECT_EQ(loaded.page.cell_assignments, (std::vector<ImageRef>{0, std::nullopt, 1}));
    // The cell that lost its image also loses its zoom of 3 and pan of 9, which belonged to that
    // picture; its neighbours keep theirs.
    EXPECT_EQ(loaded.page.cell_states,
              (std::vector<CellState>{CellState{2.0, 0, 0, "fill"}, CellState{}, CellState{1.0, 0, 0, "fit"}}));
    ASSERT_EQ(loaded.page.custom_cells.size(), 3u);
    // Zones follow the same rule as cells: the reference to the missing image is emptied and its
    // state reset, and 2 becomes 1.
    EXPECT_EQ(loaded.page.custom_cells[0].assignment, std::nullopt);
    EXPECT_EQ(loaded.page.custom_cells[0].state, CellState{});
    EXPECT_EQ(loaded.page.custom_cells[1].assignment, 1);
    // Past the end (drawn empty): lowered by the one skipped record before it.
    EXPECT_EQ(loaded.page.custom_cells[2].assignment, 6);
    EXPECT_EQ(loaded.missing, std::vector<std::string>{"two.jpg"});
    EXPECT_EQ(missing_images_message(loaded.missing), "These files could not be loaded:\ntwo.jpg");
}

// A decoder may report failure in its result or by throwing; either way the image is listed and
// the rest of the project loads.
TEST(ProjectDocument, UndecodableFilesAreListedWithTheirError) {
    PhotoFolder photos;
    ordered_json doc = ordered_json::object();
    doc["images"] = ordered_json::array({{{"path", photos.add("bad.jpg", "garbage")}},
                                         {{"path", photos.add("ok.jpg", "8x8")}},
                                         {{"path", photos.add("throws.jpg", "8x8")}}});
    auto decode = photos.decoder();
    // Captures decode by reference, so it has to be used while that local is alive.
    ImageDecoder flaky = [&](const std::string& f) {
        if (f.ends_with("throws.jpg")) throw std::runtime_error("VipsJpeg: premature end of file");
        return decode(f);
    };
    const auto loaded = load_ok(doc, flaky);
    ASSERT_EQ(loaded.images.size(), 1u);
    EXPECT_EQ(loaded.images[0].orig_w, 8);
    // A decode failure is listed as the file name, a colon and the reason, whereas a file that
    // does not exist is listed by name alone.
    EXPECT_EQ(loaded.missing, (std::vector<std::string>{"bad.jpg: not an image",
                                                        "throws.jpg: VipsJpeg: premature end of file"}));
}

// A root that is no object, or an image record without a string path, refuses the whole document
// instead of dropping the bad part.
TEST(ProjectDocument, DocumentsThatCannotBeLoadedAreRejected) {
    const char* bad[] = {"[]", "\"project\"", "null", R"({"images": [{"orig_w": 3}]})",
                         R"({"images": [{"path": 12}]})", R"({"images": ["/a.jpg"]})"};
    for (const char* text : bad) {
        std::string error;
        EXPECT_FALSE(load_project_document(ordered_json::parse(text), never_called(), &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
    // Records are counted from one in the message, so the second entry is record 2.
    std::string error;
    load_project_document(ordered_json::parse(R"({"images": [{"path": "/x"}, {"nopath": 1}]})"), never_called(),
                          &error);
    EXPECT_EQ(error, "is not a Tessory project: image record 2 has no path");
}

// The texts have no subject because the caller puts the file name in front; an empty optional
// means the document can be loaded.
TEST(ProjectDocument, ProblemsAreSaidInTheWordsAfterTheFileName) {
    // A higher version number does not refuse a document by itself. It changes the wording once
    // something else is wrong, and it has to be a number: "9" as a string is treated like no
    // version.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"[1, 2]", "is not a Tessory project"},
        {"\"project\"", "is not a Tessory project"},
        {R"({"version": 3, "images": [{"path": "/a.jpg"}, {"size": 1}]})",
         "was written by a newer version of Tessory: image record 2 has no path"},
        {R"({"version": 2, "images": [{"size": 1}]})", "is not a Tessory project: image record 1 has no path"},
        {R"({"images": [{"size": 1}]})", "is not a Tessory project: image record 1 has no path"},
        {R"({"version": "9", "images": [{"size": 1}]})", "is not a Tessory project: image record 1 has no path"},
        // A newer version's file that this one can read loads.
        {R"({"version": 3, "images": [], "glow": true})", std::nullopt},
        {R"({"images": []})", std::nullopt},
    };
    for (const auto& [text, problem] : cases) EXPECT_EQ(project_document_problem(ordered_json::parse(text)), problem) << text;
    // What the program writes it reads back.
    EXPECT_EQ(project_document_problem(project_to_json("Square", PageState{}, {})), std::nullopt);
}

// Puts 9 values under each of 16 keys, 144 documents in all. Any of them may fall back to
// defaults, but none may make the loader throw.
TEST(ProjectDocument, WrongTypesInEveryKeyFallBackWithoutThrowing) {
    const char* values[] = {"null", "true", "-1", "1e308", "\"x\"", "[]", "[null, \"a\", {}]", "{}", "{\"a\": [1]}"};
    const char* keys[] = {"version", "size", "layout_idx", "image_count", "images", "cell_assignments",
                          "cell_states", "text_layers", "divider_color", "divider_width_px", "custom_cells",
                          "text", "text_pos_frac", "text_size_pt", "text_color", "text_font_family"};
    for (const char* key : keys)
        for (const char* value : values) {
            ordered_json doc = ordered_json::object();
            doc[key] = ordered_json::parse(value);
            std::string error;
            // Declared outside the macro so the result can still be examined after the no-throw
            // check.
            std::optional<LoadedProject> r;
            EXPECT_NO_THROW(r = load_project_document(doc, never_called(), &error)) << key << " " << value;
            if (!r) {
                // Only image records without a path are refused.
                EXPECT_EQ(std::string(key), "images") << value;
                continue;
            }
            EXPECT_TRUE(r->images.empty());
            EXPECT_FALSE(r->page.text_layers.empty());
            // The limits must hold for the extremes too: -1 and 1e308 have to end inside 0..120.
            EXPECT_GE(r->page.divider_width_px, 0);
            EXPECT_LE(r->page.divider_width_px, 120);
        }
}

// Presence counts, not content: one text layer with empty text is enough, and so is an image whose
// file is not there. Values that are not lists count as absent.
TEST(ProjectDocument, MeaningfulWhenImagesTextsOrZonesAreThere) {
    const struct {
        const char* doc;
        bool meaningful;
    } cases[] = {{"{}", false},
                 {R"({"images": [], "text_layers": [], "custom_cells": []})", false},
                 {R"({"text_layers": [{"text": ""}]})", true},
                 {R"({"custom_cells": [{}]})", true},
                 {R"({"images": [{"path": "/a"}]})", true},
                 {R"({"images": "many", "text_layers": {"a": 1}})", false},
                 {"[[1]]", false}};
    for (const auto& c : cases) EXPECT_EQ(_project_is_meaningful(ordered_json::parse(c.doc)), c.meaningful) << c.doc;
}

// The order matters: the first version must be written and read while the folder is still
// writable, since it is what the failed save has to leave untouched.
TEST(ProjectFile, ReadOnlyFolderFailsWithTheSystemsTextAndKeepsTheOldFile) {
    ReadOnlyDir dir;
    REQUIRE_READ_ONLY_DIR(dir);
    const std::string path = dir.file("poster.tsr");
    ASSERT_TRUE(write_project_file(path, project_to_json("Square", full_page(), {}), nullptr));
    std::string before;
    ASSERT_TRUE(read_text_file(path, before, nullptr));
    if (!dir.make_read_only()) GTEST_SKIP() << dir.skip_reason();

    std::string error;
    EXPECT_FALSE(write_project_file(path, project_to_json("Portrait A4", PageState{}, {}), &error));
    EXPECT_NE(error.find("Read-only file system"), std::string::npos) << error;
    std::string after;
    ASSERT_TRUE(read_text_file(path, after, nullptr));
    EXPECT_EQ(after, before);
}

// Covers a missing file, damaged JSON and files with nothing in them, each with the exact text
// shown after the file name.
TEST(ProjectFile, UnreadableOrInvalidFilesReportTheirError) {
    PhotoFolder photos;
    std::string error;
    EXPECT_FALSE(read_project_file(photos.path("none.tsr"), &error));
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
    // The whole message is compared as well, to fix the words in front of the system's own text.
    EXPECT_EQ(error, "could not be read: No such file or directory");
    // The parser's position, not its own message.
    const std::pair<const char*, const char*> cases[] = {
        {"{\"version\": 2, \"si", "is damaged at line 1, column 19"},
        {"{\n  \"size\": \"Square\",\n  \"images\": ]\n}", "is damaged at line 3, column 13"},
        {"{\"images\": []} trailing", "is damaged at line 1, column 18"},
        {"", "is empty"},
        {" \n\t", "is empty"},
    };
    // Columns count from one and name the character where parsing stopped. The first text has 18
    // characters, so its end is column 19. In the last damaged one the t at column 16 is taken for
    // the start of true, and the a at column 18 breaks it.
    for (const auto& [text, reason] : cases) {
        EXPECT_FALSE(read_project_file(photos.add("cut.tsr", text), &error)) << text;
        EXPECT_EQ(error, reason) << text;
    }
}

class Autosave : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    // The subfolder does not exist at first, so the first autosave has to create it. This
    // initializer uses tmp, which must stay declared above it.
    std::string path = QDir(tmp.path()).filePath("TessoryV2/autosave.tsr").toStdString();
    // The text of the last autosave, or empty when there is none to compare with.
    std::optional<std::string> last;

    bool on_disk() const { return QFile::exists(QString::fromStdString(path)); }
    // One default text layer, although its text is empty, is the least that makes a page worth
    // saving.
    ordered_json meaningful_doc() const {
        PageState p;
        p.text_layers = {_init_text_layer()};
        return project_to_json("Portrait A4", p, {});
    }
};

// A page without images, texts or zones leaves neither a file nor a remembered text behind.
TEST_F(Autosave, EmptyPageNeverWrites) {
    EXPECT_FALSE(autosave_write_if_changed(path, project_to_json("Portrait A4", PageState{}, {}), last));
    EXPECT_FALSE(on_disk());
    EXPECT_FALSE(last);
}

// The return value tells whether a write took place, so false here means unchanged and not failed.
TEST_F(Autosave, WritesOnlyWhenTheTextChanges) {
    const auto doc = meaningful_doc();
    ASSERT_TRUE(autosave_write_if_changed(path, doc, last));
    std::string text;
    ASSERT_TRUE(read_text_file(path, text, nullptr));
    EXPECT_EQ(text, *last);
    // The autosave has its own form: a single line that begins with cell_assignments, where the
    // project file is indented and begins with version.
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(text.substr(0, 60), "{\"cell_assignments\": [null], \"cell_states\": [{\"mode\": \"fill\"");

    // The document is built afresh, so the match rests on its text and not on the object.
    EXPECT_FALSE(autosave_write_if_changed(path, meaningful_doc(), last));
    auto changed = doc;
    changed["divider_color"] = "#000000";
    EXPECT_TRUE(autosave_write_if_changed(path, changed, last));

    // A saved project clears the autosave; the next meaningful tick writes it again.
    clear_autosave(path, last);
    EXPECT_FALSE(on_disk());
    EXPECT_FALSE(last);
    // The document is the same as in the last write, so it is written again only because clearing
    // also emptied the remembered text.
    EXPECT_TRUE(autosave_write_if_changed(path, changed, last));
    EXPECT_TRUE(on_disk());
}

// Three outcomes: no file means nothing to do, an unusable one is to be cleared, and a good one is
// offered to the user.
TEST_F(Autosave, RecoveryOffersOnlyLoadableMeaningfulDocuments) {
    EXPECT_EQ(check_autosave(path).action, RecoveryAction::Nothing);
    QDir().mkpath(QFileInfo(QString::fromStdString(path)).path());
    // Cut-off JSON, an empty file, a root that is no object, a project with nothing in it, and one
    // that has an image record but cannot be loaded because the path is missing.
    const char* unusable[] = {"{\"cell_assignments\": [null], \"cell_st", "", "[1]",
                              "{\"images\": [], \"text_layers\": []}", "{\"images\": [{\"orig_w\": 1}]}"};
    for (const char* text : unusable) {
        ASSERT_TRUE(write_text_file_safely(path, text, nullptr));
        EXPECT_EQ(check_autosave(path).action, RecoveryAction::Clear) << text;
    }

    ASSERT_TRUE(autosave_write_if_changed(path, meaningful_doc(), last));
    const auto offer = check_autosave(path);
    ASSERT_EQ(offer.action, RecoveryAction::Ask);
    EXPECT_EQ(offer.text, *last);
    // After an accepted recovery, an unchanged page writes nothing.
    std::optional<std::string> recovered = offer.text;
    const auto loaded = load_ok(offer.document, never_called());
    // This holds only if loading and writing again gives exactly the recovered text; a default
    // filled in differently on the way would cause a needless write.
    EXPECT_FALSE(autosave_write_if_changed(path, project_to_json(loaded.size, loaded.page, {}), recovered));
}
