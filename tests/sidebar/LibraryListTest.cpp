/*
 * Checks the component list of the library sidebar: filtering by text and tags, folding sections,
 * opening components, dragging and adding stories, and the story menu. The tests change a filter
 * or click a widget, let the main loop settle, then compare the list model or the widgets on
 * screen with the expected rows. Model and widgets are checked apart because the list makes
 * widgets only for rows near the visible part and reuses them for other rows. Widgets are
 * therefore looked up again after a change.
 */
#include "document/CanvasNodeAccessors.h"
#include "inspector/SidebarSection.h"
#include "sidebar/ComponentDisplayName.h"
#include "sidebar/ComponentRowView.h"
#include "sidebar/StoryDragContent.h"
#include "sidebar/StoryRowView.h"
#include "sidebar/TagChip.h"
#include "tests/sidebar/SidebarFixture.h"
#include "tests/storybook/StoryIndexFixtures.h"
#include "tests/support/ui/MainLoopWait.h"

#include <cmath>
#include <cstdio>
#include <giomm/memoryoutputstream.h>

namespace morvex::test {
namespace {

// An entry gives id, title, story name, tags, type and file. Only Primary has a file, which the
// menu test needs. The tag primary is on Button and Card, and beta on TextField and Card, so
// including one and excluding the other leaves a single component.
const std::string kListIndex = indexJson({
    {"forms-button--primary", "Forms/Button", "Primary", {"primary"}, "story", "./src/Button.stories.tsx"},
    {"forms-button--ghost", "Forms/Button", "Ghost"},
    {"forms-inputs-textfield--plain", "Forms/Inputs/TextField", "Plain", {"beta"}},
    {"layout-card--basic", "Layout/Card", "Basic", {"primary", "beta"}},
});

// Starts each test with the small catalog above loaded and the components tab on screen.
class LibraryListTest : public SidebarTest {
  protected:
    void SetUp() override {
        SidebarTest::SetUp();
        connectProject();
        store->applyCatalog(kListIndex);
        store->setLibrarySidebarTab(LibrarySidebarTab::components);
        show();
    }

    // The component rows of the list model, by title, in order.
    std::vector<std::string> componentTitles() {
        std::vector<std::string> titles;
        // Read from the model and not from widgets, so rows outside the visible part are counted
        // and spare widgets are not.
        auto rows = sidebar->componentList().rows();
        for (guint index = 0; index < rows->get_n_items(); ++index)
            if (const auto& row = rows->get_item(index)->row(); row.kind == LibraryRow::Kind::component)
                titles.push_back(row.component->component.title);
        return titles;
    }

    // Finds a chip in any of its states: an excluded tag is labelled with a leading minus, so both
    // forms are accepted.
    TagChip& chip(const std::string& tag) {
        auto chips = widgets<TagChip>(sidebar->filterBar().chips(), [&](TagChip& chip) {
            std::string label = chip.get_label();
            return label == tag || label == "-" + tag;
        });
        EXPECT_EQ(chips.size(), 1u) << tag;
        // An EXPECT does not stop the function, and ASSERT cannot be used where a value is
        // returned. With no match, at() throws instead of reading past the end.
        return *chips.at(0);
    }

    // Clicks the toggle of the row with exactly this name. It is a toggle, so calling this for an
    // open component would fold it. The row must have a widget, which holds for the short catalog.
    void expand(const std::string& componentName) {
        auto rows = widgets<ComponentRowView>(*sidebar, [&](ComponentRowView& row) {
            return !widgets<Gtk::Label>(row, [&](Gtk::Label& label) {
                        return std::string(label.get_text()) == componentName;
                    }).empty();
        });
        ASSERT_EQ(rows.size(), 1u) << componentName << " has no row on screen";
        click(rows[0]->toggleButton());
        settle();
    }

    // Only mapped headers count, as a header kept for later use could still carry an old name.
    SidebarSectionHeader& section(const std::string& name) {
        auto headers = widgets<SidebarSectionHeader>(*sidebar, [&](SidebarSectionHeader& header) {
            return header.get_mapped() && shows(header, name);
        });
        EXPECT_EQ(headers.size(), 1u) << name << " has no section on screen";
        return *headers.at(0);
    }

    // Story rows exist only under an open component, so expand() has to come first. The name must
    // be unique among the open ones.
    StoryRowView& storyRow(const std::string& name) {
        auto rows = widgets<StoryRowView>(*sidebar, [&](StoryRowView& row) {
            return !widgets<Gtk::Label>(row, [&](Gtk::Label& label) {
                        return std::string(label.get_text()) == name;
                    }).empty();
        });
        EXPECT_EQ(rows.size(), 1u) << name << " has no row on screen";
        return *rows.at(0);
    }
};

TEST(ComponentDisplayNameTest, ShowsTheLastNonEmptySegment) {
    struct Case {
        std::string title;
        std::string shown;
    };
    // Empty segments at the end are skipped, so Forms/ gives Forms. A lone slash has no segment to
    // show, so the title is returned as it is.
    for (const auto& [title, shown] : std::vector<Case>{
             {"Forms/Inputs/TextField", "TextField"},
             {"Forms/", "Forms"},
             {"/", "/"},
             {"Button", "Button"},
             {"", ""},
         }) {
        SCOPED_TRACE(title);
        EXPECT_EQ(componentDisplayName(title), shown);
    }
}

TEST_F(LibraryListTest, SearchTextAndTagsNarrowTheRows) {
    EXPECT_EQ(componentTitles(),
              (std::vector<std::string>{"Forms/Button", "Forms/Inputs/TextField", "Layout/Card"}));

    struct Case {
        std::string typed;
        std::vector<std::string> rows;
    };
    // Letter case is ignored, and GHOST finds Button through the name of one of its stories. The
    // word beta matches tags only, and a search of nothing but spaces filters nothing.
    for (const auto& [typed, rows] : std::vector<Case>{
             {"GHOST", {"Forms/Button"}},
             {"beta", {"Forms/Inputs/TextField", "Layout/Card"}},
             {"   ", {"Forms/Button", "Forms/Inputs/TextField", "Layout/Card"}},
             {"nothing like it", {}},
             {"", {"Forms/Button", "Forms/Inputs/TextField", "Layout/Card"}},
         }) {
        SCOPED_TRACE("typed \"" + typed + "\"");
        sidebar->filterBar().searchField().entry().set_text(typed);
        // Read before settle(): the store has the text at once, while the rows follow only when
        // the main loop has run.
        EXPECT_EQ(store->searchText(), typed) << "every keystroke reaches the store";
        settle();
        EXPECT_EQ(componentTitles(), rows);
    }

    // The last search typed was empty, so from here only the tags filter.
    click(chip("primary"));
    settle();
    EXPECT_EQ(componentTitles(), (std::vector<std::string>{"Forms/Button", "Layout/Card"}));
    // The first click includes beta and the second excludes it. The chip is looked up again for
    // the second, when its state has changed.
    click(chip("beta"));
    settle();
    click(chip("beta"));
    settle();
    EXPECT_EQ(store->excludedTags(), std::set<std::string>{"beta"});
    // Including primary leaves Button and Card; Card also carries beta and drops out.
    EXPECT_EQ(componentTitles(), std::vector<std::string>{"Forms/Button"})
        << "an excluded tag hides its stories";

    auto* clear = shownButton(*sidebar, "Clear");
    ASSERT_NE(clear, nullptr);
    click(*clear);
    settle();
    EXPECT_EQ(componentTitles().size(), 3u);
    EXPECT_EQ(shownButton(*sidebar, "Clear"), nullptr) << "no filters, no Clear";
}

// The list view keeps places for rows to come past the last row: hidden, they
// add no height to the list and no row to what it shows.
TEST_F(LibraryListTest, AFilterLeavesTheListNoTallerThanItsRows) {
    // The list shrinks, grows back, empties and fills in part, so spare places are left over in
    // different numbers.
    for (const std::string typed : {"card", "", "nothing like it", "beta"}) {
        SCOPED_TRACE("typed \"" + typed + "\"");
        store->setSearchText(typed);
        settle();
        auto& list = sidebar->componentList();
        auto* view = list.get_child();
        ASSERT_NE(view, nullptr);
        guint shown = 0;
        int rowsHeight = 0;
        // Walks the direct children of the list view. The hidden ones are the spare places, and
        // only visible ones are counted.
        for (auto* row = view->get_first_child(); row; row = row->get_next_sibling())
            if (row->get_visible()) {
                ++shown;
                rowsHeight += row->get_height();
            }
        EXPECT_EQ(shown, list.rows()->get_n_items());
        int minimum = 0, natural = 0, baseline = 0;
        // Asks the view how tall it wants to be at its present width. If a spare place still took
        // up room, this would exceed the sum of the visible rows.
        view->measure(Gtk::Orientation::VERTICAL, view->get_width(), minimum, natural, baseline, baseline);
        EXPECT_EQ(natural, rowsHeight);
    }
}

// Row widgets pass from row to row as the filters change: each must show the
// row it is given now, never one it showed before.
TEST_F(LibraryListTest, RowWidgetsShowTheRowsOfTheFiltersNow) {
    // Opened once for all the cases: Button must show its stories again after a filter has hidden
    // it and let it back in.
    expand("Button");
    struct Case {
        std::string typed;
        std::vector<std::string> texts;
    };
    // The number after a section is how many of its components pass the filter, so Forms goes from
    // 2 to 1. For prim, Card appears because of its tag primary, and an open component lists only
    // the stories that match.
    for (const auto& [typed, texts] : std::vector<Case>{
             {"card", {"Layout", "1", "Card"}},
             {"", {"Forms", "2", "Button", "Ghost", "Primary", "TextField", "Layout", "1", "Card"}},
             {"prim", {"Forms", "1", "Button", "Primary", "Layout", "1", "Card"}},
             {"ghost", {"Forms", "1", "Button", "Ghost"}},
         }) {
        SCOPED_TRACE("typed \"" + typed + "\"");
        store->setSearchText(typed);
        settle();
        EXPECT_EQ(shownTexts(sidebar->componentList()), texts);
    }
}

// Only the rows on screen and a few around them have widgets: wherever the
// list is scrolled, and after the filter changes under it, every line of the
// screen shows the row that is there.
TEST_F(LibraryListTest, AScrolledLongListShowsTheRowsScrolledTo) {
    constexpr int kComponents = 400;
    // Replaces the small catalog of SetUp with one far longer than the screen.
    store->applyCatalog(manyComponentsIndex(kComponents));
    settle();
    auto& list = sidebar->componentList();
    auto& view = *list.get_child();

    struct ShownRow {
        std::string name;
        double top;
        double bottom;
    };
    // Collects name and vertical place of each mapped component row. The places are relative to
    // the view, so they move as the list scrolls.
    auto rowsOnScreen = [&] {
        std::vector<ShownRow> shown;
        for (auto* row :
             widgets<ComponentRowView>(view, [](ComponentRowView& row) { return row.get_mapped(); })) {
            graphene_rect_t bounds;
            EXPECT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(row->gobj()), GTK_WIDGET(view.gobj()), &bounds));
            auto names = widgets<Gtk::Label>(
                *row, [](Gtk::Label& label) { return label.has_css_class("library-component-name"); });
            EXPECT_EQ(names.size(), 1u);
            shown.push_back({names.at(0)->get_text(), bounds.origin.y, bounds.origin.y + bounds.size.height});
        }
        return shown;
    };
    // Pads to three digits, so 7 becomes C007, as in the catalog.
    auto name = [](int index) {
        char text[16];
        std::snprintf(text, sizeof text, "C%03d", index);
        return std::string(text);
    };

    auto atTop = rowsOnScreen();
    ASSERT_GE(atTop.size(), 2u);
    ASSERT_EQ(atTop[0].name, "C000");
    // Measured before any scrolling: origin is where the first row starts, below the section
    // header, and pitch is the distance from one row to the next. Both hold for the whole test
    // because no component is opened and the rows share one height.
    double origin = atTop[0].top;
    double pitch = atTop[1].top - atTop[0].top;
    // `names` are the components of the list in order.
    auto expectScreenShows = [&](const std::vector<std::string>& names) {
        auto adjustment = list.get_vadjustment();
        double value = adjustment->get_value();
        auto shown = rowsOnScreen();
        ASSERT_FALSE(shown.empty());
        // The first row on screen fixes where in the list the screen starts. From there on, each
        // further row must be the next name, so a skipped, repeated or outdated row fails.
        auto first = std::ranges::find(names, shown[0].name);
        ASSERT_NE(first, names.end()) << shown[0].name;
        auto index = static_cast<double>(first - names.begin());
        for (std::size_t at = 0; at < shown.size(); ++at, ++index) {
            SCOPED_TRACE(shown[at].name);
            ASSERT_LT(index, static_cast<double>(names.size()));
            EXPECT_EQ(shown[at].name, names[static_cast<std::size_t>(index)])
                << "rows in order, none left out";
            // With an origin of 40, a pitch of 30 and the list scrolled by 3000, row 100 belongs
            // at 40 + 100 * 30 - 3000 = 40. The half pixel allows for rounding.
            EXPECT_NEAR(shown[at].top, origin + index * pitch - value, 0.5) << "each row in its own line";
        }
        // The first row must touch or cross the upper edge unless it is the first of the list,
        // where the section header may stand above it.
        EXPECT_TRUE(shown.front().top <= 0 || shown.front().name == names.front()) << "no blank at the top";
        EXPECT_TRUE(shown.back().bottom >= view.get_height() || shown.back().name == names.back())
            << "no blank at the bottom";
    };

    std::vector<std::string> all;
    for (int index = 0; index < kComponents; ++index)
        all.push_back(name(index));
    auto adjustment = list.get_vadjustment();
    // Jumps back and forth in large steps instead of scrolling steadily, so widgets are handed to
    // rows far from their last ones. It ends at 0.8, which the filter below depends on.
    for (double fraction : {0.5, 1.0, 0.37, 0.0, 0.8}) {
        SCOPED_TRACE("scrolled to " + std::to_string(fraction));
        // The upper value less one page is the furthest the list can scroll, so a fraction of 1 is
        // the very end. Rounding keeps the rows on whole pixels.
        adjustment->set_value(std::round(fraction * (adjustment->get_upper() - adjustment->get_page_size())));
        settle();
        expectScreenShows(all);
    }
    // Far below the 400 components, with ample room for the rows kept around the screen.
    EXPECT_LT(widgets<ComponentRowView>(view).size(), 100u) << "rows off screen have no widgets";

    // Scrolled near the end, a filter leaves fewer rows than there were above.
    std::vector<std::string> second;
    // The search C2 matches C200 to C299 and nothing else: C020 and C002 do not contain it.
    for (int index = 200; index < 300; ++index)
        second.push_back(name(index));
    // At 0.8 the screen starts around row 300 of 400, but only 100 rows remain, so the old scroll
    // position lies past the new end and must be pulled back.
    store->setSearchText("C2");
    settle();
    expectScreenShows(second);
    // The adjustment limits this to the upper value less one page, so it scrolls to the end.
    adjustment->set_value(adjustment->get_upper());
    settle();
    expectScreenShows(second);
    EXPECT_EQ(shownTexts(view).back(), "C299");
    // The list grows again while it stands at the end of the short one, and the rows on screen
    // must still follow each other without gaps.
    store->setSearchText("");
    settle();
    expectScreenShows(all);
}

TEST_F(LibraryListTest, ATagChipCyclesNeutralIncludedExcluded) {
    struct Step {
        std::string label;
        std::string tooltip;
        std::string filterTitle;
    };
    // Entry n is the state after n clicks, so the last one shows that the third click leads back
    // to neutral. The count in the filter title covers included and excluded tags alike.
    const std::vector<Step> steps = {
        {"primary", "Click to include; click again to exclude", "Tags"},
        {"primary", "Included tag", "Tags · 1"},
        {"-primary", "Excluded tag", "Tags · 1"},
        {"primary", "Click to include; click again to exclude", "Tags"},
    };
    for (std::size_t clicks = 0; clicks < steps.size(); ++clicks) {
        SCOPED_TRACE("after " + std::to_string(clicks) + " clicks");
        // Looked up in each round, since the chip's label changes with its state.
        auto& shown = chip("primary");
        EXPECT_EQ(std::string(shown.get_label()), steps[clicks].label);
        EXPECT_EQ(std::string(shown.get_tooltip_text()), steps[clicks].tooltip);
        EXPECT_FALSE(widgets<Gtk::Label>(sidebar->filterBar().tagsButton(), [&](Gtk::Label& label) {
                         return std::string(label.get_text()) == steps[clicks].filterTitle;
                     }).empty());
        click(shown);
        settle();
    }
}

TEST_F(LibraryListTest, PlusAddsAnArtboardOfTheStory) {
    expand("Button");
    click(storyRow("Ghost").addButton());
    settle();

    auto items = model.items();
    ASSERT_EQ(items.size(), 1u);
    // The pointer is null unless the item holds a story, so it is checked before it is used.
    ASSERT_NE(storyContent(items[0]), nullptr);
    EXPECT_EQ(storyContent(items[0])->storyID, "forms-button--ghost");
    // The row is looked up again, as adding the artboard changes what it shows.
    EXPECT_TRUE(shows(storyRow("Ghost"), "1 on canvas")) << "the row counts the new artboard";
}

TEST_F(LibraryListTest, AStoryDragCarriesOnlyItsIdUnderTheStoryType) {
    expand("Button");
    auto& source = storyRow("Primary").dragSource();
    GdkContentProvider* provider = nullptr;
    // Emits the signal GTK sends when a drag begins, so no pointer has to be moved. The handler's
    // return value passes to the caller, who must release the provider.
    g_signal_emit_by_name(source->gobj(), "prepare", 4.0, 4.0, &provider);
    ASSERT_NE(provider, nullptr);

    GdkContentFormats* formats = gdk_content_provider_ref_formats(provider);
    gsize mimeCount = 0;
    gsize typeCount = 0;
    const char* const* mimeTypes = gdk_content_formats_get_mime_types(formats, &mimeCount);
    gdk_content_formats_get_gtypes(formats, &typeCount);
    ASSERT_EQ(mimeCount, 1u);
    EXPECT_STREQ(mimeTypes[0], kStoryDragType);
    EXPECT_STREQ(kStoryDragType, "app.morvex.story");
    // A registered value type would let other widgets or programs take the id in some form of
    // their own, so the MIME type must be the only offer.
    EXPECT_EQ(typeCount, 0u) << "nothing offers the id as text to other targets";
    // The array of MIME types belongs to the formats, so they are released only after it has been
    // read.
    gdk_content_formats_unref(formats);

    auto stream = Gio::MemoryOutputStream::create();
    auto written = waitForCallback<bool>([&](auto done) {
        // The write ends after this call has returned, so done is kept on the heap and reaches the
        // C callback as its data pointer. The callback takes it back into a unique_ptr, which
        // frees it once done has run.
        struct Pending {
            std::function<void(bool)> done;
        };
        gdk_content_provider_write_mime_type_async(
            provider, kStoryDragType, G_OUTPUT_STREAM(stream->gobj()), G_PRIORITY_DEFAULT, nullptr,
            [](GObject* object, GAsyncResult* result, gpointer data) {
                std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
                pending->done(gdk_content_provider_write_mime_type_finish(GDK_CONTENT_PROVIDER(object),
                                                                          result, nullptr));
            },
            new Pending{done});
    });
    // Released only after the write has ended, and on the far side of the wait.
    g_object_unref(provider);
    ASSERT_EQ(written, std::optional<bool>(true));
    // The length is passed along because the stream's buffer need not end with a zero byte.
    std::string bytes(static_cast<const char*>(stream->get_data()), stream->get_data_size());
    EXPECT_EQ(bytes, "forms-button--primary");
}

TEST_F(LibraryListTest, CtrlTogglingExpandsEveryComponentOfTheUnfilteredCatalog) {
    store->setSearchText("Card");
    settle();
    // The flag extends the toggle to the whole catalog. Card is closed, so this opens all three
    // components, including the two that the search hides.
    sidebar->componentList().toggleComponent("Layout/Card", true);
    settle();
    EXPECT_EQ(sidebar->componentList().state().expandedComponents,
              (std::set<std::string>{"Forms/Button", "Forms/Inputs/TextField", "Layout/Card"}));
    // Now Card is open, so the same call closes them all.
    sidebar->componentList().toggleComponent("Layout/Card", true);
    settle();
    EXPECT_TRUE(sidebar->componentList().state().expandedComponents.empty());
}

// A section's header folds its components away and back, and stays as the
// user left it while the rows around it change.
TEST_F(LibraryListTest, ASectionHeaderFoldsItsComponents) {
    EXPECT_TRUE(section("Forms").isExpanded());
    EXPECT_EQ(section("Layout").get_margin_top(), 14) << "the open section above closes with a gap";
    click(*section("Forms").headerButton());
    settle();
    // Folding takes the rows out of the model itself, not just off the screen.
    EXPECT_EQ(componentTitles(), std::vector<std::string>{"Layout/Card"});
    EXPECT_FALSE(section("Forms").isExpanded());
    EXPECT_TRUE(shows(section("Forms"), "2")) << "a folded section still counts its components";
    // The gap belongs to the open section above, so it goes away when that one is folded.
    EXPECT_EQ(section("Layout").get_margin_top(), 0);

    // The letter a occurs in all three components, through Primary, Plain and Card. The rows are
    // filtered anew with nothing lost, so only the fold can keep the Forms components away.
    store->setSearchText("a");
    settle();
    EXPECT_FALSE(section("Forms").isExpanded());
    EXPECT_TRUE(section("Layout").isExpanded());
    EXPECT_EQ(componentTitles(), std::vector<std::string>{"Layout/Card"});

    // The search is still on, and since it matches all three, opening the section brings them all
    // back.
    click(*section("Forms").headerButton());
    settle();
    EXPECT_EQ(componentTitles(),
              (std::vector<std::string>{"Forms/Button", "Forms/Inputs/TextField", "Layout/Card"}));
    EXPECT_TRUE(section("Forms").isExpanded());
}

TEST_F(LibraryListTest, StoryMenuDisablesWhatTheStoryLacks) {
    expand("Button");
    // Primary has a file in the index, which enables Open Story File, but that does not enable
    // Open Component. Items that do not apply stay in the menu, switched off.
    EXPECT_EQ(storyRow("Primary").contextMenu().items(),
              (std::vector<std::pair<std::string, bool>>{{"Add instance", true},
                                                         {"Open Story File", true},
                                                         {"Open Component", false},
                                                         {"Open in Storybook", true}}));
    // Ghost is listed without a file. Its menu keeps the same order, so position 1 is again Open
    // Story File.
    EXPECT_EQ(storyRow("Ghost").contextMenu().items()[1],
              (std::pair<std::string, bool>{"Open Story File", false}));
}

} // namespace
} // namespace morvex::test
