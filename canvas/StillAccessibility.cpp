#include "canvas/StillAccessibility.h"

#include "canvas/CanvasThumbnailView.h"

#include <algorithm>
#include <gtk/gtk.h>
#include <gtkmm/widget.h>
#include <numeric>

namespace {

// The stand-in widget of one still. It holds the still only by a pointer
// its owner clears before letting it go, since an assistive technology may
// keep the widget a little longer than the canvas does.
struct MorvexStillStandIn {
    GtkWidget parent_instance;
    morvex::CanvasThumbnailView* still;
};

struct MorvexStillStandInClass {
    GtkWidgetClass parent_class;
    void (*activate)(MorvexStillStandIn* standIn);
};

G_DEFINE_TYPE(MorvexStillStandIn, morvex_still_stand_in, GTK_TYPE_WIDGET)

void pressStillStandIn(MorvexStillStandIn* standIn) {
    if (!standIn->still || !standIn->still->onActivate) return;
    // Selecting reloads the canvas, which installs the still's callbacks
    // anew and may retire this stand-in: both are kept until the call ends.
    auto activate = standIn->still->onActivate;
    g_object_ref(standIn);
    activate();
    g_object_unref(standIn);
}

void morvex_still_stand_in_class_init(MorvexStillStandInClass* standInClass) {
    auto* widgetClass = GTK_WIDGET_CLASS(standInClass);
    standInClass->activate = pressStillStandIn;
    // `gtk_widget_activate` runs the class's activate signal; screen
    // readers run the widget's own actions, so the press is both.
    guint activate = g_signal_new("activate", G_TYPE_FROM_CLASS(standInClass),
                                  static_cast<GSignalFlags>(G_SIGNAL_RUN_FIRST | G_SIGNAL_ACTION),
                                  G_STRUCT_OFFSET(MorvexStillStandInClass, activate), nullptr, nullptr,
                                  nullptr, G_TYPE_NONE, 0);
    gtk_widget_class_set_activate_signal(widgetClass, activate);
    gtk_widget_class_install_action(
        widgetClass, morvex::StillAccessibility::kPressAction, nullptr,
        [](GtkWidget* widget, const char*, GVariant*) { gtk_widget_activate(widget); });
    gtk_widget_class_set_accessible_role(widgetClass, GTK_ACCESSIBLE_ROLE_BUTTON);
}

void morvex_still_stand_in_init(MorvexStillStandIn* standIn) {
    standIn->still = nullptr;
    // Presses land on the still beneath, which the canvas hands them to.
    gtk_widget_set_can_target(GTK_WIDGET(standIn), FALSE);
    gtk_widget_set_focusable(GTK_WIDGET(standIn), FALSE);
    gtk_accessible_update_property(GTK_ACCESSIBLE(standIn), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                   morvex::StillAccessibility::kHelpText, -1);
}

MorvexStillStandIn* asStillStandIn(GtkWidget* widget) {
    return G_TYPE_CHECK_INSTANCE_CAST(widget, morvex_still_stand_in_get_type(), MorvexStillStandIn);
}

} // namespace

namespace morvex {
namespace {

// How much of a still the canvas shows: the part of its placement inside the canvas.
double shownArea(const CanvasRect& placement, double width, double height) {
    double shownWidth = std::min(placement.x + placement.width, width) - std::max(placement.x, 0.0);
    double shownHeight = std::min(placement.y + placement.height, height) - std::max(placement.y, 0.0);
    return std::max(shownWidth, 0.0) * std::max(shownHeight, 0.0);
}

// The `limit` stills the canvas shows most of, in their given order. Ties go
// to the one in front, so the choice does not flicker between passes.
std::vector<StillAccessibility::OnScreen> largestShown(std::vector<StillAccessibility::OnScreen> stills,
                                                       std::size_t limit, double width, double height) {
    std::vector<std::size_t> order(stills.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::vector<double> areas(stills.size());
    for (std::size_t index = 0; index < stills.size(); ++index)
        areas[index] = shownArea(stills[index].placement, width, height);
    std::nth_element(
        order.begin(), order.begin() + static_cast<std::ptrdiff_t>(limit), order.end(),
        [&](std::size_t a, std::size_t b) { return areas[a] != areas[b] ? areas[a] > areas[b] : a > b; });
    order.resize(limit);
    std::sort(order.begin(), order.end());
    std::vector<StillAccessibility::OnScreen> kept;
    kept.reserve(limit);
    for (auto index : order)
        kept.push_back(stills[index]);
    return kept;
}

} // namespace

StillAccessibility::StillAccessibility(Gtk::Widget& canvas) : m_canvas(canvas) {}

StillAccessibility::~StillAccessibility() {
    clear();
}

void StillAccessibility::update(std::vector<OnScreen> stills,
                                const std::function<void(GtkWidget*, const CanvasRect&)>& place) {
    if (stills.size() > kMaximumCount)
        stills = largestShown(std::move(stills), kMaximumCount, m_canvas.get_width(), m_canvas.get_height());

    // Stand-ins of stills that left go spare first, so the newcomers take them over.
    m_gone.clear();
    for (const auto& [still, standIn] : m_standIns)
        m_gone.push_back(still);
    for (const auto& entry : stills)
        if (auto found = std::find(m_gone.begin(), m_gone.end(), entry.still); found != m_gone.end()) {
            *found = m_gone.back();
            m_gone.pop_back();
        }
    for (const auto* still : m_gone)
        retire(m_standIns.find(still));

    for (const auto& [still, placement] : stills) {
        auto found = m_standIns.find(still);
        if (found == m_standIns.end())
            found = m_standIns.emplace(still, takeStandIn(*still)).first;
        else
            relabel(found->second, *still);
        place(found->second.widget, placement);
    }
}

void StillAccessibility::stillChanged(const CanvasThumbnailView& still) {
    if (auto found = m_standIns.find(&still); found != m_standIns.end()) relabel(found->second, still);
}

void StillAccessibility::forget(const CanvasThumbnailView& still) {
    if (auto found = m_standIns.find(&still); found != m_standIns.end()) retire(found);
}

void StillAccessibility::clear() {
    while (!m_standIns.empty())
        retire(m_standIns.begin());
    // The canvas held the only reference, unless a screen reader keeps one.
    for (GtkWidget* widget : m_spares)
        if (gtk_widget_get_parent(widget)) gtk_widget_unparent(widget);
    m_spares.clear();
}

bool StillAccessibility::isStandIn(const Gtk::Widget& widget) {
    return G_TYPE_CHECK_INSTANCE_TYPE(widget.gobj(), morvex_still_stand_in_get_type());
}

StillAccessibility::StandIn StillAccessibility::takeStandIn(CanvasThumbnailView& still) {
    GtkWidget* widget = nullptr;
    if (!m_spares.empty()) {
        widget = m_spares.back();
        m_spares.pop_back();
        gtk_accessible_update_state(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_STATE_HIDDEN, FALSE, -1);
    } else {
        widget = GTK_WIDGET(g_object_new(morvex_still_stand_in_get_type(), nullptr));
        // Stand-ins lead the canvas's children.
        gtk_widget_insert_after(widget, m_canvas.gobj(), nullptr);
    }
    asStillStandIn(widget)->still = &still;
    StandIn standIn{widget, still.title()};
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   standIn.label.c_str(), -1);
    return standIn;
}

void StillAccessibility::relabel(StandIn& standIn, const CanvasThumbnailView& still) {
    if (standIn.label == still.title()) return;
    standIn.label = still.title();
    gtk_accessible_update_property(GTK_ACCESSIBLE(standIn.widget), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   standIn.label.c_str(), -1);
}

void StillAccessibility::retire(StandIns::iterator entry) {
    GtkWidget* widget = entry->second.widget;
    m_standIns.erase(entry);
    asStillStandIn(widget)->still = nullptr;
    // Hidden from screen readers, not from GTK: a child that hides lays the window out again.
    gtk_accessible_update_state(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    m_spares.push_back(widget);
}

} // namespace morvex
