/*
 * Follows a page template from its creation, through upkeep of the list and storage on disk, to
 * its use on another page. A template comes from a page or from literal JSON, and apply_template
 * combines it with a size and a page into a new size and page. Text typed into a layer is dropped
 * both when a template is made and when a list is loaded. The comparisons are exact, so key order,
 * list order and fallback values are all pinned.
 */
#include "persist/templates.h"

#include "readonly_dir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace tessory;

namespace {

// Fills in cell assignments, cell views and custom cells next to the divider and text style, so
// the tests can tell what a template carries from what stays with the page.
PageState styled_page() {
    PageState p;
    p.image_count = 4;
    p.layout_idx = 0;
    // Deliberately not 0, 1, 2, 3: a cut to two cells must give {2, 0}, which renumbering from
    // zero would not.
    p.cell_assignments = {2, 0, 1, 3};
    p.cell_states = {CellState{2.0, 5, 5, "fill"}, CellState{1.5, 0, 0, "fit"}, CellState{}, CellState{3, 1, 1, "fill"}};
    p.text_layers = {_init_text_layer("Holiday", {0.3, 0.2}, 150, "#ff0000", "Georgia", {0.5, 0.1})};
    p.divider_color = "#222222";
    p.divider_width_px = 12;
    p.custom_cells = {PhotoZone{{0.1, 0.1, 0.2, 0.2}, 1, CellState{}}};
    return p;
}

// The parse throws on malformed text, so the literals must be valid JSON. Missing keys and wrong
// types are for template_from_json to handle.
LayoutTemplate tpl_from(const char* json) { return template_from_json(ordered_json::parse(json)); }

// Uses the display name because name may be absent; such an entry shows up as "?".
std::vector<std::string> names(const std::vector<LayoutTemplate>& list) {
    std::vector<std::string> out;
    for (const auto& t : list) out.push_back(template_display_name(t));
    return out;
}

}  // namespace

TEST(MakeTemplate, TrimsTheNameEmptiesTextsAndWritesKeysInOrder) {
    // A name that is blank after trimming gives no template, so the unchecked dereferences in
    // later tests need a real name.
    EXPECT_FALSE(make_template("", "Square", styled_page()));
    EXPECT_FALSE(make_template(" \t  ", "Square", styled_page()));

    const auto t = make_template("  Summer  sale ", "Landscape A4", styled_page());
    ASSERT_TRUE(t);
    EXPECT_EQ(*t->name, "Summer  sale");
    // Comparing the whole dump also proves what is left out: cell assignments, cell states and
    // custom cells. "Holiday" becomes an empty text while the layer's position, size, colour, font
    // and box stay.
    EXPECT_EQ(template_to_json(*t).dump(),
              R"({"name":"Summer  sale","size":"Landscape A4","image_count":4,"layout_idx":0,)"
              R"("divider_color":"#222222","divider_width_px":12,"text_layers":[{"text":"","pos_frac":[0.3,0.2],)"
              R"("size_pt":150,"color":"#ff0000","font_family":"Georgia","box_frac":[0.5,0.1]}]})");
}

TEST(UpsertTemplate, ExactNameReplacesAndMovesToTheEnd) {
    std::vector<LayoutTemplate> list;
    for (const char* n : {"Poster", "Calendar", "Wide"}) upsert_template(list, *make_template(n, "Square", PageState{}));
    // Letter case counts when matching, so "poster" becomes a fourth entry and "Poster" stays.
    upsert_template(list, *make_template("poster", "Square", PageState{}));
    EXPECT_EQ(names(list), (std::vector<std::string>{"Poster", "Calendar", "Wide", "poster"}));
    // The exact match goes from first place to last, and the new size shows that its content was
    // replaced, not just moved.
    upsert_template(list, *make_template("Poster", "Portrait A3", PageState{}));
    EXPECT_EQ(names(list), (std::vector<std::string>{"Calendar", "Wide", "poster", "Poster"}));
    EXPECT_EQ(*list.back().size, "Portrait A3");
}

TEST(TemplateFile, RoundTripAndDamagedFiles) {
    QTemporaryDir tmp;
    // This test does not create the TessoryV2 folder, so the first write succeeds only if the
    // called code does.
    const std::string path = QDir(tmp.path()).filePath("TessoryV2/templates.json").toStdString();
    EXPECT_TRUE(_load_templates(path).empty());

    // ASSERT_TRUE returns from the lambda only; after a failed write the test itself carries on.
    auto write = [&](const char* text) { ASSERT_TRUE(write_text_file_safely(path, text, nullptr)); };
    // Filled in beforehand so that a load which leaves the string untouched is noticed.
    std::string problem = "not cleared";
    EXPECT_TRUE(_load_templates(path, &problem).empty());
    EXPECT_EQ(problem, "");  // no file yet: nothing lost
    // The first text is ten characters long, so column 11 is where the input ends. An empty file
    // counts as an empty list, with no problem reported; coming last, it also shows that the
    // previous reason is cleared.
    const std::pair<const char*, const char*> damaged_files[] = {
        {"[{\"name\": ", "is damaged at line 1, column 11"},
        {"{\"name\": \"A\"}", "is not a Tessory template list"},
        {"7", "is not a Tessory template list"},
        {"", ""},
    };
    for (const auto& [damaged, reason] : damaged_files) {
        write(damaged);
        EXPECT_TRUE(_load_templates(path).empty()) << damaged;
        EXPECT_TRUE(_load_templates(path, &problem).empty()) << damaged;
        EXPECT_EQ(problem, reason) << damaged;
    }
    // Of the four elements, 1 and "x" are dropped because they are not objects. The object without
    // a name is kept, so two entries remain.
    write(R"([1, {"name": "Kept", "mood": "calm", "text_layers": [{"text": "typed by hand"}]}, "x", {"size": "Square"}])");
    auto list = _load_templates(path);
    EXPECT_EQ(names(list), (std::vector<std::string>{"Kept", "?"}));
    EXPECT_EQ(list[0].text_layers->at(0).text, "");

    list.push_back(*make_template("Caf\u00e9", "Square", styled_page()));
    std::string error;
    ASSERT_TRUE(_save_templates(path, list, &error)) << error;
    std::string text;
    ASSERT_TRUE(read_text_file(path, text, nullptr));
    // The file holds the accented letter as a six-character ASCII escape, not as UTF-8 bytes.
    EXPECT_NE(text.find("\"name\": \"Caf\\u00e9\""), std::string::npos);
    EXPECT_NE(text.find("\"mood\": \"calm\""), std::string::npos);  // unknown keys survive
    EXPECT_EQ(text.substr(0, 6), "[\n  {\n");
    // Equality depends on the texts being empty already: loading cleared the one in "Kept", and
    // make_template cleared "Holiday".
    EXPECT_EQ(_load_templates(path), list);
}

TEST(TemplateFile, ReadOnlyFolderFailsAndKeepsTheOldFile) {
    ReadOnlyDir dir;
    REQUIRE_READ_ONLY_DIR(dir);
    const std::string path = dir.file("templates.json");
    // Has to come before the folder turns read-only, so that there is an old file to keep.
    ASSERT_TRUE(_save_templates(path, {*make_template("A", "Square", PageState{})}, nullptr));
    if (!dir.make_read_only()) GTEST_SKIP() << dir.skip_reason();
    std::string error;
    // Saving an empty list makes damage visible: had the file been replaced or truncated, the load
    // below would find no "A".
    EXPECT_FALSE(_save_templates(path, {}, &error));
    EXPECT_NE(error.find("Read-only file system"), std::string::npos) << error;
    EXPECT_EQ(names(_load_templates(path)), std::vector<std::string>{"A"});
}

TEST(ApplyTemplate, TwoImageLayoutOnAFourImagePageKeepsTheFirstTwoCells) {
    const PageState page = styled_page();
    // Each layer leaves out different keys. The second has only a colour, so its position {0.5,
    // 0.93} and size 120 must come from the defaults.
    const auto tpl = tpl_from(R"({"name": "Duo", "size": "Landscape A4", "image_count": 2, "layout_idx": 1,
        "divider_color": "#abcdef", "divider_width_px": 0,
        "text_layers": [{"text": "", "pos_frac": [0.5, 0.5], "size_pt": 60}, {"color": "#000000"}]})");
    const auto r = apply_template("Portrait A4", page, tpl);
    EXPECT_EQ(r.size, "Landscape A4");
    EXPECT_EQ(r.page.image_count, 2);
    EXPECT_EQ(r.page.layout_idx, 1);
    EXPECT_EQ(r.page.cell_assignments, (std::vector<ImageRef>{2, 0}));
    EXPECT_EQ(r.page.cell_states, (std::vector<CellState>{page.cell_states[0], page.cell_states[1]}));
    EXPECT_EQ(r.page.divider_color, "#abcdef");
    // Zero is a real width, not a missing one, so it replaces the page's 12.
    EXPECT_EQ(r.page.divider_width_px, 0);
    EXPECT_EQ(r.page.text_layers, (std::vector<TextLayer>{_init_text_layer("", {0.5, 0.5}, 60),
                                                           _init_text_layer("", {0.5, 0.93}, 120, "#000000")}));
    EXPECT_EQ(r.page.custom_cells, page.custom_cells);

    // Back to four cells: the kept two stay, the new ones are empty with the default view.
    const auto back = apply_template(r.size, r.page, tpl_from(R"({"image_count": 4})"));
    // Images 1 and 3 do not return, because the second call sees only the page already cut to two
    // cells.
    EXPECT_EQ(back.page.cell_assignments, (std::vector<ImageRef>{2, 0, std::nullopt, std::nullopt}));
    EXPECT_EQ(back.page.cell_states[3], CellState{});
}

TEST(ApplyTemplate, AbsentKeysFallBackAndHandEditedValuesAreHeldSafe) {
    const PageState page = styled_page();
    // The fields after tpl are the expected results; cells is the length of both the assignments
    // and the states, which must follow the image count.
    struct Case {
        const char* tpl;
        std::string size;
        int count, layout, width;
        std::string color;
        size_t cells;
    };
    // An unknown size keeps "Square", and a count of 9 ends at 4 while 0 becomes 1. Widths are
    // held within 0 to 120, so 500 gives 120 and -3 gives 0. Layout 99 with three images comes
    // down to 1. In the last case values of the wrong type act like absent keys.
    const Case cases[] = {
        // Absent: size and count kept, layout 0, divider kept, no text layers.
        {R"({"name": "Bare"})", "Square", 4, 0, 12, "#222222", 4},
        {R"({"size": "Poster XXL", "image_count": 9, "divider_width_px": 500})", "Square", 4, 0, 120, "#222222", 4},
        {R"({"size": "Portrait A3", "image_count": 0, "layout_idx": 7, "divider_width_px": -3})", "Portrait A3", 1, 0,
         0, "#222222", 1},
        {R"({"image_count": 3, "layout_idx": 99, "divider_color": "#010101"})", "Square", 3, 1, 12, "#010101", 3},
        {R"({"size": 4, "image_count": "two", "layout_idx": null, "divider_width_px": [1],
             "divider_color": 0, "text_layers": "none"})", "Square", 4, 0, 12, "#222222", 4},
    };
    for (const auto& c : cases) {
        const auto r = apply_template("Square", page, tpl_from(c.tpl));
        EXPECT_EQ(r.size, c.size) << c.tpl;
        EXPECT_EQ(r.page.image_count, c.count) << c.tpl;
        EXPECT_EQ(r.page.layout_idx, c.layout) << c.tpl;
        EXPECT_EQ(r.page.divider_width_px, c.width) << c.tpl;
        EXPECT_EQ(r.page.divider_color, c.color) << c.tpl;
        EXPECT_EQ(r.page.cell_assignments.size(), c.cells) << c.tpl;
        EXPECT_EQ(r.page.cell_states.size(), c.cells) << c.tpl;
        // The page starts with one layer, so this shows that a template without usable layers
        // removes the page's own.
        EXPECT_TRUE(r.page.text_layers.empty()) << c.tpl;
        EXPECT_EQ(r.page.custom_cells, page.custom_cells) << c.tpl;
    }
}
