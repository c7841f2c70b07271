// The navigation preview: each button's links drawn as dashed arrows, one subtitle vector
// drawing per direction, rendered by the typesetter onto a bitmap of the page.
#include <cmath>
#include <cstdio>
#include <string>

#include "dvd/menu/menu_scene_renderer.h"
#include "picture/core/bitmap32.h"
#include "picture/text/ass_track.h"

namespace pelvor {
namespace {

constexpr double kPenHalfWidth = 2.5;
constexpr double kDash = 10, kGap = 5;
constexpr double kDiscRadius = 5;
constexpr double kHeadLength = 10, kHeadHalfWidth = 5;
// A quarter circle as a cubic curve: control points this far along the tangents.
constexpr double kArcControl = 0.5523;
constexpr std::uint8_t kArrowOpacity = 0xC8;
// The style's colour alpha does not reach the menu track's drawing: it sets its own.
constexpr const char* kDrawingTags = "{\\an7\\pos(0,0)\\bord0\\shad0\\1a&H37&\\p1}";
static_assert(0xFF - kArrowOpacity == 0x37);

struct NavPoint {
    double x = 0, y = 0;
    NavPoint operator+(NavPoint o) const { return {x + o.x, y + o.y}; }
    NavPoint operator-(NavPoint o) const { return {x - o.x, y - o.y}; }
    NavPoint operator*(double f) const { return {x * f, y * f}; }
};

// The middles of a button's edges (middle = Left + Width div 2 or Top + Height div 2).
enum class Edge { Left, Top, Right, Bottom };

NavPoint MiddleOf(const TMenuRect& r, Edge edge) {
    const double x = r.Left + r.Width() / 2, y = r.Top + r.Height() / 2;
    switch (edge) {
    case Edge::Left:
        return {double(r.Left), y};
    case Edge::Top:
        return {x, double(r.Top)};
    case Edge::Right:
        return {double(r.Right), y};
    case Edge::Bottom:
        return {x, double(r.Bottom)};
    }
    return {x, y};
}

struct NavDirection {
    TBGRA color;
    // Where the link leaves the button and where it reaches its neighbour.
    Edge from, to;
    TMenu_Button* (TMenu_Button::*neighbour)() const;
};

// By Enav_direction.
const NavDirection kNavDirections[] = {
    {{0xFF, 0x00, 0xFF, kArrowOpacity}, Edge::Left, Edge::Right, &TMenu_Button::btn_left},
    {{0x00, 0xFF, 0x00, kArrowOpacity}, Edge::Top, Edge::Bottom, &TMenu_Button::btn_up},
    {{0x00, 0x00, 0xFF, kArrowOpacity}, Edge::Right, Edge::Left, &TMenu_Button::btn_right},
    {{0xFF, 0x00, 0x00, kArrowOpacity}, Edge::Bottom, Edge::Top, &TMenu_Button::btn_down},
};

void AppendPoint(std::string& drawing, NavPoint p) {
    char text[48];
    std::snprintf(text, sizeof text, " %.1f %.1f", p.x, p.y);
    drawing += text;
}

// Every shape turns the same way, so that overlapping shapes fill as one.
void AppendPolygon(std::string& drawing, std::initializer_list<NavPoint> corners) {
    drawing += " m";
    AppendPoint(drawing, *corners.begin());
    drawing += " l";
    for (auto it = corners.begin() + 1; it != corners.end(); ++it)
        AppendPoint(drawing, *it);
}

void AppendDisc(std::string& drawing, NavPoint centre, double radius) {
    const NavPoint quarters[] = {{radius, 0}, {0, radius}, {-radius, 0}, {0, -radius}};
    drawing += " m";
    AppendPoint(drawing, centre + quarters[0]);
    for (int i = 0; i < 4; ++i) {
        const NavPoint a = quarters[i], b = quarters[(i + 1) % 4];
        drawing += " b";
        AppendPoint(drawing, centre + a + b * kArcControl);
        AppendPoint(drawing, centre + b + a * kArcControl);
        AppendPoint(drawing, centre + b);
    }
}

void AppendArrow(std::string& drawing, NavPoint from, NavPoint to) {
    const NavPoint span = to - from;
    const double length = std::hypot(span.x, span.y);
    if (!(length > 0)) return;
    const NavPoint along = span * (1 / length);
    const NavPoint across{-along.y, along.x};
    const NavPoint side = across * kPenHalfWidth;
    for (double s = 0; s < length; s += kDash + kGap) {
        const NavPoint a = from + along * s, b = from + along * std::min(s + kDash, length);
        AppendPolygon(drawing, {a - side, b - side, b + side, a + side});
    }
    AppendDisc(drawing, from, kDiscRadius);
    const NavPoint base = to - along * kHeadLength, wing = across * kHeadHalfWidth;
    AppendPolygon(drawing, {base - wing, to, base + wing});
}

} // namespace

void TMenu_Scene_Renderer::Render_nav(TBitmap32& Gfx) const {
    if (Gfx.Empty()) return;
    Tass_track track(GlobalAssLib());
    TTypeSettingEntry style;
    style.SetName("nav");
    style.SetRenderResX(Gfx.Width());
    style.SetRenderResY(Gfx.Height());
    style.SetOutlineSize(0);
    style.SetShadowOffset(0);
    for (std::uint8_t d = NAVDIR_LEFT; d <= NAVDIR_DOWN; ++d) {
        if (!(nav_preview & (1u << d))) continue;
        const NavDirection& direction = kNavDirections[d];
        std::string drawing;
        for (const auto& renderer : FButtons) {
            const TMenu_Button& button = renderer->Button();
            if (const TMenu_Button* next = (button.*direction.neighbour)())
                AppendArrow(drawing, MiddleOf(button.BoundRect(), direction.from),
                            MiddleOf(next->BoundRect(), direction.to));
        }
        if (drawing.empty()) continue;
        style.SetTextColor(direction.color);
        track.render_text(kDrawingTags + drawing, style, Gfx);
    }
}

} // namespace pelvor
